// SPDX-License-Identifier: Apache-2.0
#include "ctl/Cli.h"

#include <cstdio>
#include <wx/translation.h>

namespace ctl {

namespace {

// Sorts the words of a command line into options and operands, and writes lines of output and
// errors. ParseArgs goes through the words once and looks each option up with FindSpec; the common
// ones set CommonOptions or the help mark, a command's own go into ParsedArgs, where Has and Value
// find them later. Out, Error and UsageError all write through Write, which ends each text with a
// newline.
const OptionSpec kCommonSpecs[] = {
    {"keychain", 0, true},
    {"passphrase-file", 0, true},
    {"quiet", 'q', false},
    {"help", 'h', false},
};

// A nonzero `shortName` selects the search by letter and `longName` is then ignored. The common
// options are searched first, so a command's own option of the same name or letter would never be
// found.
const OptionSpec* FindSpec(const std::vector<OptionSpec>& options, const wxString& longName, char shortName)
{
    auto matches = [&](const OptionSpec& s) {
        return shortName ? s.shortName == shortName : wxString::FromUTF8(s.name.c_str()) == longName;
    };
    for (const OptionSpec& s : kCommonSpecs)
        if (matches(s))
            return &s;
    for (const OptionSpec& s : options)
        if (matches(s))
            return &s;
    return nullptr;
}

void Write(FILE* stream, const wxString& text)
{
    // The buffer owns the converted bytes and must live until fwrite is done. Its length is passed
    // along, so a NUL inside the text does not cut the line.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::fwrite(utf8.data(), 1, utf8.length(), stream);
    std::fputc('\n', stream);
}

} // namespace

bool ParsedArgs::Has(const std::string& flag) const
{
    for (const std::string& f : flags)
        if (f == flag)
            return true;
    return false;
}

const wxString* ParsedArgs::Value(const std::string& name) const
{
    // The loop runs to the end instead of stopping at the first match: of "--vault a --vault b" it
    // returns b.
    const wxString* found = nullptr;
    for (const auto& v : values)
        if (v.first == name)
            found = &v.second;
    return found;
}

bool ParseArgs(const std::vector<wxString>& words, const std::vector<OptionSpec>& options,
               ParsedArgs* out, CommonOptions* common, wxString* error)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const wxString& word = words[i];
        // A lone "-" is an operand, and after "--" so is a word that starts with a dash.
        if (optionsEnded || word == "-" || !word.StartsWith("-")) {
            out->operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionSpec* opt = nullptr;
        wxString inlineValue;
        bool hasInlineValue = false;
        if (word.StartsWith("--")) {
            wxString name = word.Mid(2);
            const int eq = name.Find('=');
            if (eq != wxNOT_FOUND) {
                inlineValue = name.Mid(eq + 1);
                hasInlineValue = true;
                name = name.Left(eq);
            }
            opt = FindSpec(options, name, 0);
        } else if (word.length() == 2 && word[1].IsAscii()) {
            // Only a dash and one letter is a short option: "-k NAME" works, while "-kNAME" and
            // "-qh" end as unknown options.
            opt = FindSpec(options, wxString(), static_cast<char>(word[1].GetValue()));
        }
        if (!opt) {
            *error = wxString::Format(_("unknown option '%s'"), word);
            return false;
        }

        wxString value;
        if (opt->takesValue) {
            if (hasInlineValue) {
                value = inlineValue;
            } else if (i + 1 < words.size()) {
                // The next word is the value whatever it looks like: in "--vault --null" the
                // directory is "--null". The increment keeps the loop from reading it again.
                value = words[++i];
            } else {
                *error = wxString::Format(_("option '--%s' needs a value"), wxString::FromUTF8(opt->name.c_str()));
                return false;
            }
        } else if (hasInlineValue) {
            *error = wxString::Format(_("option '--%s' takes no value"), wxString::FromUTF8(opt->name.c_str()));
            return false;
        }

        if (opt->name == "keychain") {
            if (value.empty()) {
                *error = _("option '--keychain' needs a path");
                return false;
            }
            common->keychain = value;
        }
        else if (opt->name == "passphrase-file") {
            if (value.empty()) {
                *error = _("option '--passphrase-file' needs a path");
                return false;
            }
            common->passphraseFile = value;
        }
        else if (opt->name == "quiet")
            common->quiet = true;
        else if (opt->name == "help")
            out->help = true;
        else if (opt->takesValue)
            out->values.emplace_back(opt->name, value);
        else
            out->flags.push_back(opt->name);
    }
    return true;
}

void Out(const wxString& line)
{
    Write(stdout, line);
}

void Error(const wxString& message)
{
    // stdout may be buffered; flushing it first keeps earlier output ahead of the message when
    // both streams go to the same place.
    std::fflush(stdout);
    Write(stderr, "ferroxctl: " + message);
}

int UsageError(const wxString& command, const wxString& message)
{
    Error(message);
    const wxString help = command.empty() ? wxString("ferroxctl --help") : "ferroxctl " + command + " --help";
    Write(stderr, wxString::Format(_("Try '%s' for more information."), help));
    return kExitUsage;
}

} // namespace ctl
