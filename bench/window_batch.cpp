// SPDX-License-Identifier: Apache-2.0
// The window's batch: one file, then N files of the same size dropped on
// the main window's file list at once, encrypted with a selected key into
// the Dropbox vault, as a user's drop does it (the progress window, the
// summary box answered at once).  Prints each drop's wall time and the rate
// of the N files against the rate of the one.  Needs a display (Xvfb).
//   window_batch [MiB] [N]      (default 256 MiB, 4 files)
// Everything happens in a temporary HOME in /dev/shm unless TMPDIR is set.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include "core/config/Keychain.h"
#include "core/crypto/Crypto.h"
#include "core/crypto/Random.h"
#include "core/io/File.h"
#include "gui/FileCommands.h"
#include "gui/WarmUp.h"
#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every box the drop shows (the summary) is answered at once with OK.
class AnswerAtOnce : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

bool WriteRandom(const std::string& path, size_t mib)
{
    std::ofstream out(path, std::ios::binary);
    std::string piece(1024 * 1024, '\0');
    for (size_t i = 0; i < mib; ++i) {
        if (!fx::RandomBytes(reinterpret_cast<unsigned char*>(&piece[0]), piece.size()))
            return false;
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    return static_cast<bool>(out);
}

void EmptyVault(const wxString& vault)
{
    if (std::system(("find '" + vault + "' -type f ! -name vault.conf -delete").utf8_str()) != 0)
        std::fprintf(stderr, "could not empty %s\n", static_cast<const char*>(vault.utf8_str()));
}

// The best of three drops of `paths`, in seconds.
double Drop(dropFrame* frame, const wxArrayString& paths, const wxString& vault)
{
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        EmptyVault(vault);
        ::sync();
        wxTheApp->Yield();
        const Clock::time_point start = Clock::now();
        if (!frame->FileList()->Commands()->Drop(paths, "Bench")) {
            std::fprintf(stderr, "the drop was refused\n");
            std::exit(1);
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (round == 0 || took < best)
            best = took;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t mib = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 256;
    const int n = argc > 2 ? std::atoi(argv[2]) : 4;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"))
                          + "/window_batch-XXXXXX";
    const wxString root = ::mkdtemp(&pattern[0]);
    const wxString home = root + "/home", sources = root + "/sources", vault = home + "/Dropbox/Ferrox";
    wxMkdir(home);
    wxMkdir(sources);
    wxMkdir(home + "/Dropbox");
    wxMkdir(vault);
    wxMkdir(home + "/Library");
    wxMkdir(home + "/Library/Application Support");
    std::ofstream(fx::OsPath(home + "/Library/Application Support/Ferrox.conf"))
        << "[KeyManager]\nnumKeys=1\n[KeyManager/Key0]\ntype=0\nname=Bench\npassword=bench password\n";
    ::setenv("HOME", fx::OsPath(home).c_str(), 1);

    fx::RegisterCrypto();
    std::fprintf(stderr, "Making %d files of %zu MiB in %s...\n", n, mib, static_cast<const char*>(root.utf8_str()));
    wxArrayString one, many;
    for (int i = 1; i <= n; ++i) {
        const wxString path = sources + wxString::Format("/f%d.bin", i);
        if (!WriteRandom(fx::OsPath(path), mib)) {
            std::fprintf(stderr, "could not write %s\n", static_cast<const char*>(path.utf8_str()));
            return 1;
        }
        many.Add(path);
    }
    one.Add(many[0]);

    wxApp::SetInstance(new wxApp);
    int toolkitArgc = 1;  // the count is ours, not the toolkit's
    ToolkitWithoutGl withoutGl;  // the toolkit starts as it does for the program
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    withoutGl.Restore();
    {
        fx::InstalledKeychain keychain;
        keychain.Open();
        AnswerAtOnce answers;
        answers.Register();
        auto* frame = new dropFrame(keychain, nullptr, "window_batch", wxDefaultPosition, wxSize(600, 640));
        frame->Show();
        frame->KeyList()->SelectKey("Bench");
        wxTheApp->Yield();

        const double t1 = Drop(frame, one, vault);
        const double tn = Drop(frame, many, vault);
        std::printf("%d x %zu MiB dropped on the window, best of 3; load average: ", n, mib);
        std::ifstream load("/proc/loadavg");
        std::string a, b, c;
        load >> a >> b >> c;
        std::printf("%s %s %s on %u processors\n\n", a.c_str(), b.c_str(), c.c_str(), fx::Processors());
        std::printf("%-28s %8.3f s %9.1f MiB/s\n", "encrypt, 1 file", t1, mib / t1);
        std::printf("%-28s %8.3f s %9.1f MiB/s\n", ("encrypt, " + std::to_string(n) + " files").c_str(), tn,
                    n * mib / tn);
        std::printf("\nencrypt: rate of %d files / rate of 1      %5.2f\n", n, (n / tn) / (1 / t1));
        std::fflush(stdout);
        answers.Unregister();
    }
    if (std::system(("rm -rf '" + root + "'").utf8_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", static_cast<const char*>(root.utf8_str()));
    // The window's teardown is not what is measured: the bench ends here.
    std::_Exit(0);
}
