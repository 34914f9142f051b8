// SPDX-License-Identifier: Apache-2.0
// Time from opening a vault to its file list shown, for an empty vault, a
// vault of N files with their index entries, and one of N files that the
// index lacks (each file's key is read from its 49-byte header).  Needs a
// display (Xvfb).
//   list_bench [N]            (default 10000)
//   list_bench --vault DIR    an empty vault, then DIR (made elsewhere), and
//                             the difference ("difference: S",
//                             "peak-rss-kib: K"); then one file arrives in
//                             DIR and the rows follow the folder as its
//                             watch has them do ("refresh: S",
//                             "peak-rss-after-refresh-kib: K").
// The toolkit starts as it does for the program (without GL).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "core/crypto/Crypto.h"
#include "core/vault/VaultSession.h"
#include "core/vault/VaultIndex.h"
#include "core/vault/VaultListing.h"
#include "gui/FolderWatch.h"
#include "gui/VaultOpening.h"
#include "gui/WarmUp.h"
#include "gui/ferList.h"

namespace {

using Clock = std::chrono::steady_clock;

// A vault folder of `n` small files, each with an index entry, or (`indexed`
// false) each with a vault file header naming the key "Work" and no entry.
wxString MakeVault(const wxString& root, int n, bool indexed = true)
{
    const wxString dir = root + wxString::Format("/vault%d%s", n, indexed ? "" : "-headers");
    wxMkdir(dir, 0700);
    std::ofstream conf((dir + "/vault.conf").utf8_string());
    if (indexed)
        conf << "[FileManager]\n";
    std::string header(49, '\x5a');
    header.replace(0, 17, std::string("Work\0\0\0\0\0\0\0\0\0\0\0\0\0", 17));
    for (int i = 0; i < n; ++i) {
        const std::string name = wxString::Format("file %05d.txt", (i * 7919) % n).utf8_string();
        if (indexed) {
            std::ofstream(dir.utf8_string() + "/" + name) << "x";
            conf << name << "=Work\n";
        } else {
            std::ofstream(dir.utf8_string() + "/" + name) << header << "x";
        }
    }
    return dir;
}

double SecondsToShow(wxFrame* frame, ferList* list, const wxString& dir)
{
    const Clock::time_point start = Clock::now();
    VaultOpening opening;
    opening.path = dir;
    if (openVault(list, opening) != std::optional<wxString>(dir)) {
        std::fprintf(stderr, "could not open %s\n", static_cast<const char*>(dir.utf8_str()));
        std::exit(1);
    }
    const double filled = std::chrono::duration<double>(Clock::now() - start).count();
    frame->Update();
    wxTheApp->Yield();  // the list lays itself out and paints
    const double shown = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  %d rows: filled after %.3f s, shown after %.3f s\n", static_cast<int>(list->RowCount()), filled, shown);
    return shown;
}

// Time for the rows to take in one file more in the folder, as the folder
// watch does it (the folder listed again, the difference applied); the
// file is removed again.
double SecondsToFollow(ferList* list, const wxString& dir)
{
    const wxString arrived = dir + "/arrived by sync.txt";
    std::ofstream(arrived.utf8_string()) << "x";
    const Clock::time_point start = Clock::now();
    const fx::VaultIndex index(dir);
    const std::vector<fx::KeyRecord> none;
    fx::FileListing files;
    if (!fx::ListVault(dir, index, none, &files) || !FolderWatch::Apply(*list, files)) {
        std::fprintf(stderr, "the arrived file was not listed\n");
        std::exit(1);
    }
    files.clear();
    wxTheApp->Yield();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    ::unlink(arrived.utf8_str());
    return took;
}

long PeakRssKib()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    const bool named = argc > 2 && std::string(argv[1]) == "--vault";
    const int n = !named && argc > 1 ? std::atoi(argv[1]) : 10000;
    fx::RegisterCrypto();
    wxApp::SetInstance(new wxApp);
    int toolkitArgc = 1;  // the count is ours, not the toolkit's
    // The toolkit starts as it does for the program.
    ToolkitWithoutGl withoutGl;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    withoutGl.Restore();
    char pattern[] = "/tmp/list_bench-XXXXXX";
    const wxString root = ::mkdtemp(pattern);
    const wxString empty = MakeVault(root, 0);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "list_bench", wxDefaultPosition, wxSize(600, 500));
    fx::VaultSession session;
    auto* list = new ferList(frame, session);
    frame->Show();
    wxTheApp->Yield();

    const double e = SecondsToShow(frame, list, empty);
    if (named) {
        const wxString dir = wxString::FromUTF8(argv[2]);
        const double v = SecondsToShow(frame, list, dir);
        std::printf("empty vault: %.3f s\n%s: %.3f s\ndifference: %.3f\npeak-rss-kib: %ld\n", e, argv[2], v, v - e,
                    PeakRssKib());
        // A file arrives (a sync service at work): the rows follow the folder.
        const double refresh = SecondsToFollow(list, dir);
        std::printf("refresh: %.3f\npeak-rss-after-refresh-kib: %ld\n", refresh, PeakRssKib());
    } else {
        const wxString full = MakeVault(root, n);
        const wxString headers = MakeVault(root, n, false);
        const double f = SecondsToShow(frame, list, full);
        const double again = SecondsToShow(frame, list, full);  // a list already full is replaced
        const double h = SecondsToShow(frame, list, headers);
        std::printf("empty vault: %.3f s\n%d files: %.3f s (%.3f s more than empty)\nreopened: %.3f s\n"
                    "%d files without index entries (keys from headers): %.3f s (%.3f s more than indexed)\nrows: %d\n",
                    e, n, f, f - e, again, n, h, h - again, static_cast<int>(list->RowCount()));
        std::printf("peak RSS: %.1f MiB\n", PeakRssKib() / 1024.0);
    }

    frame->Destroy();
    wxTheApp->Yield();
    wxEntryCleanup();
    if (std::system(("rm -rf '" + root + "'").utf8_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", static_cast<const char*>(root.utf8_str()));
    return 0;
}
