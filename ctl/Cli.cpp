#include "ctl/Cli.h"

#include <cstdio>

namespace ctl {

namespace {

const OptionSpec kCommonSpecs[] = {
    {"keychain", 0, true},
    {"quiet", 'q', false},
    {"help", 'h', false},
};

const OptionSpec* FindSpec(const std::vector<OptionSpec>& specs, const wxString& longName, char shortName)
{
    auto matches = [&](const OptionSpec& s) {
        return shortName ? s.shortName == shortName : wxString::FromUTF8(s.name.c_str()) == longName;
    };
    for (const OptionSpec& s : kCommonSpecs)
        if (matches(s))
            return &s;
    for (const OptionSpec& s : specs)
        if (matches(s))
            return &s;
    return nullptr;
}

void Write(FILE* stream, const wxString& text)
{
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
    const wxString* found = nullptr;
    for (const auto& v : values)
        if (v.first == name)
            found = &v.second;
    return found;
}

bool ParseArgs(const std::vector<wxString>& words, const std::vector<OptionSpec>& specs,
               ParsedArgs* out, CommonOptions* common, wxString* error)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const wxString& word = words[i];
        if (optionsEnded || word == "-" || !word.StartsWith("-")) {
            out->operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionSpec* spec = nullptr;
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
            spec = FindSpec(specs, name, 0);
        } else if (word.length() == 2 && word[1].IsAscii()) {
            spec = FindSpec(specs, wxString(), static_cast<char>(word[1].GetValue()));
        }
        if (!spec) {
            *error = "unknown option '" + word + "'";
            return false;
        }

        wxString value;
        if (spec->takesValue) {
            if (hasInlineValue) {
                value = inlineValue;
            } else if (i + 1 < words.size()) {
                value = words[++i];
            } else {
                *error = "option '--" + wxString::FromUTF8(spec->name.c_str()) + "' needs a value";
                return false;
            }
        } else if (hasInlineValue) {
            *error = "option '--" + wxString::FromUTF8(spec->name.c_str()) + "' takes no value";
            return false;
        }

        if (spec->name == "keychain") {
            if (value.empty()) {
                *error = "option '--keychain' needs a path";
                return false;
            }
            common->keychain = value;
        }
        else if (spec->name == "quiet")
            common->quiet = true;
        else if (spec->name == "help")
            out->help = true;
        else if (spec->takesValue)
            out->values.emplace_back(spec->name, value);
        else
            out->flags.push_back(spec->name);
    }
    return true;
}

void Out(const wxString& line)
{
    Write(stdout, line);
}

void Error(const wxString& message)
{
    std::fflush(stdout);
    Write(stderr, "ferroxctl: " + message);
}

int UsageError(const wxString& command, const wxString& message)
{
    Error(message);
    const wxString help = command.empty() ? wxString("ferroxctl --help") : "ferroxctl " + command + " --help";
    Write(stderr, "Try '" + help + "' for more information.");
    return kExitUsage;
}

} // namespace ctl
