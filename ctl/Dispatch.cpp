// SPDX-License-Identifier: Apache-2.0
// The command table, the help texts and the dispatch from the words of the
// command line to a command.
#include "ctl/Commands.h"

#include "ctl/Support.h"

#include "core/info/About.h"

#include <wx/translation.h>

#ifndef FERROX_VERSION
// Takes the command line from its words to an exit code. Main reads the options before the command
// name, joins the two words of a group command such as "keys list", finds the row in the table of
// Commands(), parses the remaining words against that row's options, and unlocks the keychain if
// the row asks for it before calling the row's function. The same table feeds the help: the
// overviews list its rows through Synopsis, and PrintCommandHelp shows one row's text. Help is
// always settled before unlocking, and usage errors go out through UsageError.
#define FERROX_VERSION "unknown"
#endif

namespace ctl {

namespace {

// TRANSLATORS: %s is the folder the program is installed in.
const char kCommonHelp[] = wxTRANSLATE(
    "Options of every command:\n"
    "  --keychain PATH  the keychain file to use.  Without it: \"Ferrox.conf\" in\n"
    "                   theFerrox's program folder when that is a regular file\n"
    "                   (the folder of ferroxctl itself when theFerrox.app lies\n"
    "                   there, else ../%s beside it), otherwise\n"
    "                   ~/Library/Application Support/Ferrox.conf.  The current\n"
    "                   directory is never looked at.\n"
    "  --passphrase-file FILE\n"
    "                   the passphrase of a protected keychain: the first line\n"
    "                   of FILE (\"-\": standard input).  Without it the login\n"
    "                   keyring's, else it is asked for when standard input is\n"
    "                   a terminal.  Only commands that need the keys' secrets\n"
    "                   or change the keychain ask for it.\n"
    "  -q, --quiet      no progress line (otherwise shown on a terminal for files\n"
    "                   over 1,024,000 bytes, and by verify)\n"
    "  -h, --help       show this help\n"
    "\n"
    "Exit status: 0 on success, 1 when the work failed (for any one file),\n"
    "2 on a usage error.\n");

// The closing part of each help output in this program, the overviews as well as a single
// command's help.
wxString CommonHelp()
{
    // The translated text serves as a format string, so a translation must keep exactly one %s,
    // and a literal "%" in it would have to be doubled.
    return wxString::Format(wxGetTranslation(kCommonHelp), FERROX_INSTALL_FOLDER);
}

// Ends right after "Commands:" and a newline, because PrintOverview goes on with one indented line
// per table row.
const char kOverview[] = wxTRANSLATE(
    "Usage: ferroxctl [--keychain PATH] [--passphrase-file FILE] [--quiet] COMMAND [ARGS...]\n"
    "\n"
    "Encrypts files into theFerrox vaults, decrypts them, checks them and manages\n"
    "the keys of the keychain.  It reads and writes the same keychain, vault files\n"
    "and vault.conf as the window program theFerrox.\n"
    "\n"
    "Commands:\n");

wxString Synopsis(const Command& c)
{
    const wxString args = wxString::FromUTF8(c.synopsis);
    // A command without arguments gets no trailing blank: "keys list" stays as it is, while "keys
    // import" becomes "keys import FILE".
    return wxString::FromUTF8(c.name) + (args.empty() ? wxString() : " " + args);
}

void PrintOverview()
{
    wxString text = wxGetTranslation(kOverview);
    // The rows appear in table order, group commands included, so a command added to the table
    // shows up here without further work.
    for (const Command& c : Commands())
        text += "  " + Synopsis(c) + "\n";
    text += _("\nRun 'ferroxctl COMMAND --help' for the details of a command.\n"
              "  --version        show the version, the copyright notice and the licence\n\n");
    text += CommonHelp();
    // Trim cuts the newlines at the end of the text and Out adds one, so the output ends with a
    // single newline.
    Out(text.Trim());
}

void PrintKeysOverview()
{
    wxString text = _("Usage: ferroxctl keys COMMAND [ARGS...]\n\nManages the keys of the keychain.\n\nCommands:\n");
    // The blank in "keys " makes the prefix a whole word: "keys list" matches, a one-word command
    // that merely starts with "keys" would not.
    for (const Command& c : Commands())
        if (wxString(c.name).StartsWith("keys "))
            text += "  " + Synopsis(c) + "\n";
    text += _("\nRun 'ferroxctl keys COMMAND --help' for the details of a command.\n\n");
    text += CommonHelp();
    Out(text.Trim());
}

void PrintKeychainOverview()
{
    wxString text = _("Usage: ferroxctl keychain COMMAND [ARGS...]\n\nProtects the keychain with a passphrase.\n\n"
                      "Commands:\n");
    // "keychain " and "keys " share only their first three letters, so neither group's overview
    // picks up rows of the other.
    for (const Command& c : Commands())
        if (wxString(c.name).StartsWith("keychain "))
            text += "  " + Synopsis(c) + "\n";
    text += _("\nRun 'ferroxctl keychain COMMAND --help' for the details of a command.\n\n");
    text += CommonHelp();
    Out(text.Trim());
}

// "keys" and "keychain" name groups of commands: the group's word and the next one.
bool IsGroup(const wxString& word)
{
    // Main joins the next word to the name when this is true. A new group therefore needs its word
    // here, table rows named with that word and a blank, and its own branch in PrintGroupOverview.
    return word == "keys" || word == "keychain";
}

void PrintGroupOverview(const wxString& group)
{
    // Expects a word that IsGroup accepted, as Main makes sure; anything but "keys" gets the
    // keychain overview.
    if (group == "keys")
        PrintKeysOverview();
    else
        PrintKeychainOverview();
}

void PrintCommandHelp(const Command& c)
{
    // Only the usage line is formatted. The synopsis goes in as an argument and the help text is
    // appended below as it is, so a "%" in either would be printed unchanged.
    wxString text = wxString::Format(_("Usage: ferroxctl %s"), Synopsis(c)) + "\n\n";
    text += wxGetTranslation(c.help);
    // Each help text already ends with a newline; this second one leaves an empty line before the
    // common options.
    text += "\n";
    text += CommonHelp();
    Out(text.Trim());
}

// Returns a pointer into the static table, valid for the rest of the run, or null when no row has
// that name.
const Command* FindCommand(const wxString& name)
{
    // The whole name must match, case included. For a group command that means both words with one
    // blank between them, which is how Main and "help" put them together.
    for (const Command& c : Commands())
        if (name == c.name)
            return &c;
    return nullptr;
}

} // namespace

// The one list of commands, used for lookup, option parsing, unlocking and help alike. It is built
// on the first call and the same object is returned after that, so references and pointers to its
// rows stay good.
const std::vector<Command>& Commands()
{
    // Each row gives name, synopsis, help, options and function, then `unlocks`. Rows that stop at
    // the function (list, delete, keys list, keychain protect, keychain status) leave `unlocks`
    // false, and Main runs them without calling UnlockForCommand. In an option, 0 means it has no
    // short letter, and the last value says whether it takes a value: {"key", 'k', true} accepts
    // "--key NAME", "--key=NAME" and "-k NAME". wxTRANSLATE only marks a text for the catalogue;
    // PrintCommandHelp does the translating, so the language need not be set when the table is
    // built.
    static const std::vector<Command> commands = {
        {"encrypt", "--vault DIR --key NAME [--overwrite] FILE...",
         wxTRANSLATE("Encrypts each FILE with the key NAME into the vault directory DIR, under\n"
         "the file's own name, and records it in DIR/vault.conf.  A file of that\n"
         "name already in the vault is refused unless --overwrite is given; it is\n"
         "then replaced only once the new one is complete, keeping its mode.\n"
         "A FILE that is a folder is encrypted file by file into the same tree in\n"
         "DIR (Photos gives DIR/Photos/2024/a.jpg), hidden files and empty folders\n"
         "included; links, devices, pipes and sockets in it are left out and\n"
         "named, and a folder inside a vault, or holding one, is refused.  Devices,\n"
         "pipes, files inside the vault, files named vault.conf and names of the\n"
         "form of the vault's temporaries are refused; the other files are still\n"
         "done.  A name vault.conf cannot keep (starting\n"
         "with \"!\", ending with a blank, holding a line break) is encrypted but\n"
         "not recorded there; it is listed with the key its header names.  The\n"
         "files are on disk before the command ends.\n"
         "\n"
         "  --vault DIR       the vault directory (it must exist)\n"
         "  -k, --key NAME    the key, by its name in the keychain\n"
         "  --overwrite       replace vault files of the same name\n"),
         {{"vault", 0, true}, {"key", 'k', true}, {"overwrite", 0, false}},
         RunEncrypt,
         true},
        {"decrypt", "[--vault DIR] --out DIR [--overwrite] [--synced-ok] NAME...",
         wxTRANSLATE("Decrypts each vault file into the directory given by --out, under its own\n"
         "name.  NAME is a file name in the vault given by --vault, a path in it\n"
         "(Photos/2024/a.jpg), a folder of it (every file below it, the tree kept\n"
         "under --out: OUT/Photos/2024/a.jpg), or the path of a vault file\n"
         "(anything else with a \"/\").  The key is the one the vault file\n"
         "names.  The plaintext appears only after the file's tag matched; a file\n"
         "that fails leaves nothing behind.  An existing file of that name is\n"
         "refused unless --overwrite is given; it is then replaced (a link is\n"
         "replaced, not followed) only on success, keeping its mode.  A file's own\n"
         "vault, and any folder at or below a vault registered in the keychain,\n"
         "are refused as --out.  So is a folder inside the Dropbox folder (the one\n"
         "holding the keychain's Dropbox vault, else ~/Dropbox), which is copied to\n"
         "other computers, unless --synced-ok is given.\n"
         "\n"
         "  --vault DIR       the vault directory of the NAMEs\n"
         "  -o, --out DIR     where the plaintext goes (it must exist)\n"
         "  --overwrite       replace existing files of the same name\n"
         "  --synced-ok       allow --out inside the Dropbox folder\n"),
         {{"vault", 0, true}, {"out", 'o', true}, {"overwrite", 0, false}, {"synced-ok", 0, false}},
         RunDecrypt,
         true},
        {"verify", "--vault DIR [NAME...]",
         wxTRANSLATE("Checks the tag of every vault file of DIR and its folders, or of each\n"
         "NAME (a path in the vault), without writing plaintext anywhere.  Prints\n"
         "one line per file, \"NAME: STATE\", the state being one of:\n"
         "  ok            the tag matched\n"
         "  key missing   the keychain holds no key of the name the file stores\n"
         "                (the line says which name the file needs)\n"
         "  does not open with your key named \"X\" (another key of that name?)\n"
         "                the tag does not match the keychain's key of that\n"
         "                name: another key of the same name, or an altered file\n"
         "  damaged       the header was altered\n"
         "  short         shorter than the 49-byte header\n"
         "  missing       no such file\n"
         "  error         it could not be read, or it is not a vault file (the\n"
         "                reason goes to stderr)\n"
         "The exit status is 1 when any file is not ok.  When stderr is a terminal\n"
         "and stdout is not, a progress line on stderr names the file checked\n"
         "next (\"Checking 37 of 200: NAME\"), unless --quiet is given.\n"
         "\n"
         "  --vault DIR   the vault directory\n"),
         {{"vault", 0, true}},
         RunVerify,
         true},
        {"list", "--vault DIR [--null]",
         wxTRANSLATE("Lists the files of the vault DIR and its folders as theFerrox shows them,\n"
         "one line per file: the name (a path for a file in a folder), a tab and the key name recorded in vault.conf, else the\n"
         "one the file's header names (\"Unknown\" when neither says; \"not a vault\n"
         "file\" for a file whose header names no key), and for a sync service's\n"
         "conflict copy a tab and \"conflict copy of NAME\".  vault.conf itself and\n"
         "temporaries are not listed.  Control characters in a name or key are\n"
         "shown as escapes (\\n, \\t, \\x{1b}), a backslash doubled.\n"
         "\n"
         "  --vault DIR   the vault directory\n"
         "  --null        write each file's name, key and the name of the file it is\n"
         "                a conflict copy of (empty when none) as they are, each\n"
         "                ended by a NUL character, instead of lines\n"),
         {{"vault", 0, true}, {"null", 0, false}},
         RunList},
        {"delete", "--vault DIR [--no-trash] NAME...",
         wxTRANSLATE("Deletes each vault file NAME (a path in the vault for a file in a folder)\n"
         "of the vault DIR and its entry in vault.conf; a folder left empty goes too.\n"
         "The files go to the desktop's trash, from where a file manager restores\n"
         "them; on a file system without a trash, or with --no-trash, they are\n"
         "deleted for good.  Nothing is asked.  The exit status is 1 when any NAME\n"
         "could not be deleted (the reason goes to stderr).\n"
         "\n"
         "  --vault DIR   the vault directory\n"
         "  --no-trash    delete for good instead of moving to the trash\n"),
         {{"vault", 0, true}, {"no-trash", 0, false}},
         RunDelete},
        {"keys list", "",
         wxTRANSLATE("Lists the keys of the keychain, one line per key: the name, a tab and\n"
         "\"password\" or \"generated\".  Key texts and passwords are never shown.\n"
         "Control characters in a name are shown as escapes (\\n, \\x{1b}), a\n"
         "backslash doubled.\n"),
         {},
         RunKeysList},
        {"keys export", "[--overwrite] NAME FILE",
         wxTRANSLATE("Writes the key NAME to the key file FILE (owner-only), to be imported by\n"
         "another installation.  The file holds the key's password or key text.\n"
         "An existing FILE is refused unless --overwrite is given.\n"
         "\n"
         "  --overwrite   replace an existing FILE\n"),
         {{"overwrite", 0, false}},
         RunKeysExport,
         true},
        {"keys import", "FILE",
         wxTRANSLATE("Adds every key of the key file (or keychain file) FILE whose name is not\n"
         "yet in the keychain.  Names already present are reported and skipped.\n"
         "The exit status is 1 when no key was added.\n"),
         {},
         RunKeysImport,
         true},
        {"keys create", "NAME (--generated | --password-stdin)",
         wxTRANSLATE("Makes a new key NAME.  Names are not empty, unique, fit in 16 bytes of\n"
         "UTF-8 and differ from every other name in those 16 bytes.\n"
         "\n"
         "  --generated       a generated key: 32 random bytes\n"
         "  --password-stdin  a password-based key; the password is read from\n"
         "                    standard input (UTF-8, one trailing newline removed;\n"
         "                    on a terminal it is asked for without echo).  It is\n"
         "                    never taken from the command line.\n"),
         {{"generated", 0, false}, {"password-stdin", 0, false}},
         RunKeysCreate,
         true},
        {"keychain protect", "[--remember]",
         wxTRANSLATE("Protects the keychain with a passphrase: every key's password or key text\n"
         "is then stored sealed (AES-256-GCM under a key derived from the\n"
         "passphrase with scrypt), and a program that does not know the passphrase\n"
         "sees the keys' names and types only.  The new passphrase is the first\n"
         "line of --passphrase-file FILE, else it is asked for twice on the\n"
         "terminal.  If you forget this passphrase, the keys cannot be recovered.\n"
         "\n"
         "  --remember    also keep the passphrase in the login keyring, so that\n"
         "                later commands need no --passphrase-file\n"),
         {{"remember", 0, false}},
         RunKeychainProtect},
        {"keychain change-passphrase", "[--new-passphrase-file FILE2] [--remember]",
         wxTRANSLATE("Gives the protected keychain a new passphrase: a new salt, and every key\n"
         "sealed again, in one change of the file.  The current passphrase comes\n"
         "from --passphrase-file, the login keyring or the terminal; the new one\n"
         "from --new-passphrase-file, else it is asked for twice on the terminal.\n"
         "A passphrase the login keyring remembers is replaced by the new one.\n"
         "\n"
         "  --new-passphrase-file FILE2  the new passphrase: the first line of FILE2\n"
         "                               (\"-\": standard input)\n"
         "  --remember                   keep the new passphrase in the login keyring\n"),
         {{"new-passphrase-file", 0, true}, {"remember", 0, false}},
         RunKeychainChangePassphrase,
         true},
        {"keychain unprotect", "",
         wxTRANSLATE("Removes the protection: the keys are stored in the clear again, as a\n"
         "keychain nobody protected, and what the login keyring remembers for it is\n"
         "forgotten.  Needs the passphrase (--passphrase-file, the login keyring or\n"
         "the terminal).\n"),
         {},
         RunKeychainUnprotect,
         true},
        {"keychain status", "",
         wxTRANSLATE("Prints \"protected\" or \"not protected\", and on a second line whether the\n"
         "login keyring remembers the passphrase: \"remembered in the login keyring\"\n"
         "or \"not remembered\".  Asks for no passphrase.\n"),
         {},
         RunKeychainStatus},
    };
    return commands;
}

// Returns the exit code for the process. Example: for "-q keys list" the first loop takes "-q",
// `name` becomes "keys" and then "keys list", no words are left over, and RunKeysList is called
// with `quiet` set.
int Main(const std::vector<wxString>& words)
{
    // Options before the command name: the common ones and --version.
    CommonOptions leading;
    // Remembers a help option given before the command name, so that "--help list" shows the help
    // of list just as "list --help" does.
    bool help = false;
    size_t i = 0;
    // Stops at the first word that is no option, which is the command name; `i` then points at it.
    // A lone "-" stops the loop too and is looked up as a command.
    for (; i < words.size() && words[i].StartsWith("-") && words[i] != "-"; ++i) {
        const wxString& w = words[i];
        // Acts as soon as it is reached: the words after it are not looked at, but a wrong option
        // before it is still reported.
        if (w == "--version") {
            // The version is joined to its neighbours as a string literal at compile time, so a
            // build that defines FERROX_VERSION must define it as a quoted string.
            Out(wxString("ferroxctl " FERROX_VERSION "\n") + fx::kCopyrightNotice + "\n" + fx::kLicenceNotice);
            return kExitOk;
        }
        // Steps over the "--" itself, so the word after it is the command name even if it starts
        // with a dash.
        if (w == "--") {
            ++i;
            break;
        }
        // The common options may take a value; parse this word (and its value) alone.
        std::vector<wxString> one{w};
        // Without this the loop would take the value for the command name: in "--keychain a list"
        // the "a" belongs to the option. The form "--keychain=a" is a single word and needs no
        // second one. When nothing follows, ParseArgs reports the absent value.
        if ((w == "--keychain" || w == "--passphrase-file") && i + 1 < words.size())
            one.push_back(words[++i]);
        ParsedArgs parsed;
        wxString error;
        // The empty option list leaves only the common options, so a command's own option such as
        // "--vault" is unknown before the command name. `leading` is the same object in each round
        // and gathers what the rounds set.
        if (!ParseArgs(one, {}, &parsed, &leading, &error))
            return UsageError("", error);
        if (!parsed.operands.empty())
            return UsageError("", wxString::Format(_("unexpected argument '%s'"), parsed.operands.front()));
        // `parsed` is new in each round, so its help mark has to be carried over here.
        help = help || parsed.help;
    }

    // Only options were given: "-h" alone prints the overview and succeeds, "-q" alone is a usage
    // error.
    if (i == words.size()) {
        if (help) {
            PrintOverview();
            return kExitOk;
        }
        return UsageError("", _("missing command"));
    }

    // From here on `i` points at the word after the command name.
    wxString name = words[i++];
    if (name == "help") {
        if (i == words.size()) {
            PrintOverview();
            return kExitOk;
        }
        name = words[i];
        // "help keys list" asks for one command, "help keys" for the group. The second word is
        // joined only when there is one, so the group test below still matches a bare group word.
        if (IsGroup(name) && i + 1 < words.size())
            name += " " + words[i + 1];
        if (IsGroup(name)) {
            PrintGroupOverview(name);
            return kExitOk;
        }
        // Words beyond the name are ignored: "help list x" shows the help of list.
        if (const Command* c = FindCommand(name)) {
            PrintCommandHelp(*c);
            return kExitOk;
        }
        return UsageError("", wxString::Format(_("unknown command '%s'"), name));
    }
    if (IsGroup(name)) {
        // Help for the group is recognised only directly after its word. In "keys list --help" the
        // option belongs to the command and is handled further down.
        if (i == words.size() || words[i] == "--help" || words[i] == "-h") {
            // A bare "keys" is a usage error, yet "--help keys" is not, because help was already
            // asked for before the name.
            if (i == words.size() && !help)
                return UsageError(name, wxString::Format(_("missing %s command"), name));
            PrintGroupOverview(name);
            return kExitOk;
        }
        // Whatever follows the group word counts as the command's second word, even an option:
        // "keys -q list" looks for a command "keys -q" and fails, while "-q keys list" and "keys
        // list -q" work.
        name += " " + words[i++];
    }

    const Command* command = FindCommand(name);
    if (!command) {
        // For a name without a blank this is the whole name, hence the extra test for a blank in
        // the next statement.
        const wxString group = name.BeforeFirst(' ');
        // The group decides which help the message points to: "keys foo" suggests "ferroxctl keys
        // --help", a plain "foo" suggests "ferroxctl --help".
        return UsageError(name.Contains(" ") && IsGroup(group) ? group : wxString(),
                          wxString::Format(_("unknown command '%s'"), name));
    }

    Invocation inv;
    // The leading options are copied before the rest is parsed, so a later one wins: "--keychain a
    // list --keychain b" uses b, and a leading "-q" stays in force.
    inv.common = leading;
    wxString error;
    const std::vector<wxString> rest(words.begin() + i, words.end());
    // ParseArgs stops at the first error, so a help option behind it was never seen. The loop
    // below looks for one: "encrypt --bogus --help" prints the help and returns 0 instead of a
    // usage error.
    if (!ParseArgs(rest, command->options, &inv.args, &inv.common, &error)) {
        // "--help" anywhere among the options still gets the help.
        for (const wxString& w : rest) {
            // Words after "--" are operands, so a "--help" there is a file name and does not ask
            // for help.
            if (w == "--")
                break;
            if (w == "--help" || w == "-h") {
                PrintCommandHelp(*command);
                return kExitOk;
            }
        }
        // The full command name goes along, so the hint for a group command reads "ferroxctl keys
        // create --help".
        return UsageError(command->name, error);
    }
    // Comes before the unlocking, so asking for help never leads to a question for the passphrase.
    if (help || inv.args.help) {
        PrintCommandHelp(*command);
        return kExitOk;
    }
    if (command->unlocks) {
        // A negative result means go on; zero or more is the exit code to end with, and the
        // command is then not run. It gets the merged options, so a "--keychain" or
        // "--passphrase-file" given after the command name counts here too.
        const int refused = UnlockForCommand(inv.common);
        if (refused >= 0)
            return refused;
    }
    // The command's own result becomes the exit code unchanged.
    return command->run(inv);
}

} // namespace ctl
