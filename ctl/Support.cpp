// SPDX-License-Identifier: Apache-2.0
#include "ctl/Support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <wx/translation.h>
#include <wx/filefn.h>

#include "core/config/Keychain.h"
#include "core/keys/LoginKeyring.h"
#include "core/keys/Protection.h"
#include "core/vault/Outcome.h"

namespace ctl {

// ---- keychain --------------------------------------------------------------

namespace {

// The keychain the location rule chooses; a program-folder file it passed
// over is named on stderr, once.
wxString ChosenKeychain(const CommonOptions& options)
{
    wxString passedOver;
    const wxString path = fx::CommandLineKeychainPath(options.keychain, fx::SelfExecutable(), &passedOver);
    if (!passedOver.empty())
        Error(passedOver);
    return path;
}

} // namespace

namespace {

// Set once a command that needs the keys' secrets had the keychain unlocked.
bool gSecretsNeeded = false;

} // namespace

KeychainSession::KeychainSession(const CommonOptions& options)
    : keys_(ChosenKeychain(options))
{
    readable_ = keys_.Load();
    if (!readable_)
        Error(fx::KeychainReadFailure(keys_.LastRead()).text);
    for (const wxString& problem : keys_.TakeProblems())
        Error(problem);
    if (readable_ && gSecretsNeeded && keys_.State() == fx::Protection::Locked) {
        // Its passphrase changed since it was unlocked: no key is there to
        // be used with an empty secret.
        Error(fx::KeychainLockedText());
        keys_.Forget();
        readable_ = false;
    }
}

wxString KeychainPathFor(const CommonOptions& options)
{
    wxString passedOver;
    return Absolute(fx::CommandLineKeychainPath(options.keychain, fx::SelfExecutable(), &passedOver));
}

// ---- passphrases -----------------------------------------------------------

NoEcho::NoEcho(int fd) : fd_(fd)
{
    if (::tcgetattr(fd_, &saved_) == 0) {
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
}

NoEcho::~NoEcho()
{
    if (active_)
        ::tcsetattr(fd_, TCSAFLUSH, &saved_);
}

// The string is wiped here (a short string keeps its bytes inside the
// string object, which a swap leaves as it is), and the buffer given up goes
// with `grown`, which wipes it again.
void AppendSecret(fx::SecretString& secret, char c)
{
    std::string& bytes = secret.bytes;
    if (bytes.size() == bytes.capacity()) {
        fx::SecretString grown;
        grown.bytes.reserve(2 * bytes.capacity() + 64);
        grown.bytes.assign(bytes);
        if (!bytes.empty())
            fx::Wipe(&bytes[0], bytes.size());
        bytes.swap(grown.bytes);
    }
    bytes.push_back(c);
}

namespace {

// One line from `fd`, byte by byte (nothing after it is consumed), without
// its line ending.  False on a read error.
[[nodiscard]] bool ReadLine(int fd, fx::SecretString& line, int* err)
{
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = errno;
            return false;
        }
        if (n == 0 || c == '\n')
            break;
        AppendSecret(line, c);
    }
    c = 0;
    if (!line.bytes.empty() && line.bytes.back() == '\r') {
        line.bytes.back() = 0;
        line.bytes.pop_back();
    }
    return true;
}

} // namespace

bool ReadPassphraseFile(const wxString& path, fx::SecretString& passphrase)
{
    const bool stdinput = path == "-";
    const int fd = stdinput ? STDIN_FILENO : ::open(path.utf8_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Error(fx::Describe(fx::Status::OpenSource, path, fx::SysText(errno)).CommandLine());
        return false;
    }
    int err = 0;
    const bool read = ReadLine(fd, passphrase, &err);
    if (!stdinput)
        ::close(fd);
    if (!read) {
        Error(fx::Describe(fx::Status::OpenSource, path, fx::SysText(err)).CommandLine());
        return false;
    }
    return true;
}

bool AskPassphrase(const wxString& prompt, fx::SecretString& passphrase)
{
    if (::isatty(STDIN_FILENO) != 1)
        return false;
    int err = 0;
    bool read = false;
    {
        // Echo goes off before the prompt shows: nothing typed after it is seen.
        NoEcho noEcho(STDIN_FILENO);
        const wxScopedCharBuffer text = prompt.utf8_str();
        std::fwrite(text.data(), 1, text.length(), stderr);
        std::fflush(stderr);
        read = ReadLine(STDIN_FILENO, passphrase, &err);
    }
    std::fputc('\n', stderr);
    return read;
}

int UnlockForCommand(const CommonOptions& options)
{
    gSecretsNeeded = true;
    const wxString path = KeychainPathFor(options);
    if (fx::KeychainProtection(path) != fx::Protection::Locked)
        return -1;
    fx::SecretString passphrase;
    if (!options.passphraseFile.empty()) {
        if (!ReadPassphraseFile(options.passphraseFile, passphrase))
            return kExitFailed;
    } else if (!fx::LookUpPassphrase(path, passphrase).ok()
               && !AskPassphrase(fx::PassphrasePrompt(path), passphrase)) {
        Error(fx::PassphraseNeededText());
        return kExitFailed;
    }
    const fx::KeyMessage refusal = fx::UnlockKeychain(path, passphrase);
    if (refusal.empty())
        return -1;
    Error(refusal.text == fx::WrongPassphraseText() ? fx::WrongPassphraseShortText() : refusal.text);
    return kExitFailed;
}

fx::KeyLookup KeychainSession::Lookup() const
{
    return [this](const std::string& stored) { return keys_.Candidates(stored); };
}

// ---- interruption ----------------------------------------------------------

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int)
{
    gInterrupted = 1;
}

} // namespace

void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the second signal takes its default course
    // A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) stop the work like
    // Ctrl-C: what is in hand is dropped, not left half written.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
}

bool Interrupted()
{
    return gInterrupted != 0;
}

// ---- progress --------------------------------------------------------------

TerminalProgress::TerminalProgress(bool show, const wxString& label) : show_(show), label_(label) {}

bool TerminalProgress::Wanted(const CommonOptions& options)
{
    return !options.quiet && ::isatty(STDERR_FILENO) == 1;
}

void TerminalProgress::Begin(uint64_t range)
{
    range_ = range;
    if (show_)
        Draw(0);
}

bool TerminalProgress::Update(uint64_t value)
{
    if (show_)
        Draw(value);
    stopped_ = Interrupted();
    return !stopped_;
}

bool TerminalProgress::Cancelled()
{
    stopped_ = stopped_ || Interrupted();
    return stopped_;
}

void TerminalProgress::End()
{
    if (!show_)
        return;
    if (!stopped_)
        Draw(range_);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void TerminalProgress::Draw(uint64_t value) const
{
    if (value > range_)
        value = range_;
    const unsigned percent = range_ ? static_cast<unsigned>(value * 100 / range_) : 100;
    constexpr double kMiB = 1024.0 * 1024.0;
    // "\033[K" clears what a longer earlier line left on the right.
    // TRANSLATORS: the progress of one file: "Encrypting a.jpg:  37% (1.2 of 3.3 MiB)".
    const wxString line = wxString::Format(_("%s: %3u%% (%.1f of %.1f MiB)"), label_, percent, value / kMiB,
                                           range_ / kMiB);
    std::fprintf(stderr, "\r%s\033[K", static_cast<const char*>(line.utf8_str()));
    std::fflush(stderr);
}

CountProgress::~CountProgress()
{
    if (drawn_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

bool CountProgress::Wanted(const CommonOptions& options)
{
    return TerminalProgress::Wanted(options) && ::isatty(STDOUT_FILENO) != 1;
}

void CountProgress::Start(size_t number, const wxString& name)
{
    if (!show_ || total_ == 0)
        return;
    const size_t percent = number * 100 / total_;
    if (!redraw_ && percent == percent_ && number != total_)
        return;
    redraw_ = false;
    percent_ = percent;
    std::fprintf(stderr, "\r%s\033[K", static_cast<const char*>(fx::CheckLine(number, total_, name).utf8_str()));
    std::fflush(stderr);
    drawn_ = true;
}

void CountProgress::Clear()
{
    if (!drawn_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    redraw_ = true;
}

// ---- batches ---------------------------------------------------------------

bool TerminalBatch::StartFile(const fx::BatchStep& step)
{
    if (Interrupted())
        return false;
    // One line per file on the terminal: "Encrypting name: 37% ...".
    progress_.emplace(show_, step.title + " " + step.name);
    return true;
}

void TerminalBatch::Failed(const fx::BatchFailure& failure)
{
    Error(failure.outcome.CommandLine());
}

int TerminalBatch::Status(const fx::BatchResult& result)
{
    if (!result.refusal.ok()) {
        Error(result.refusal.CommandLine());
        return kExitFailed;
    }
    // An interrupt after the last file started still fails the command.
    if (!result.cut.ok())
        Error(result.cut.CommandLine());
    else if (Interrupted())
        Error(fx::Text(fx::Label::Interrupted));
    return result.failed.empty() && result.cut.ok() && !Interrupted() ? kExitOk : kExitFailed;
}

int Finish(const fx::KeyChange& change)
{
    if (change.saved)
        return kExitOk;
    if (!change.message.empty())
        Error(change.message.text);
    return kExitFailed;
}

} // namespace ctl
