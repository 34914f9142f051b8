// SPDX-License-Identifier: Apache-2.0
// The file list follows the open vault's folder: ferroxctl runs as a real
// process and the test writes files as a sync service would, while the
// window's events are pumped; the rows follow within a bounded wait.
//
// The program starts as it does from its OnInit, before any event loop runs;
// each test then makes an event loop active, as the application's main loop
// is once it runs, and the folder is watched from the next idle moment.
#include "gui/FileListFixture.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <memory>
#include <set>

#include <wx/evtloop.h>

#include "core/io/File.h"
#include "core/io/TempFiles.h"
#include "core/vault/FolderMessages.h"
#include "core/vault/VaultIndex.h"
#include "gui/Activity.h"
#include "gui/FolderWatch.h"
#include "gui/VaultOpening.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The watch's delays in these tests: short, with the program's proportions
// (a stream of changes closer together than the quiet time still shows
// within the longest wait).
const FolderWatch::Delays kShort{milliseconds(60), milliseconds(200)};
// Longer than the longest wait of a refresh after a change.
constexpr milliseconds kSettle(350);

// Starts ferroxctl on `keychain` with `args`; its output is dropped.
pid_t StartCtl(const wxString& keychain, const std::vector<wxString>& args)
{
    std::vector<std::string> words = {FERROXCTL_PATH, "--keychain", keychain.utf8_string()};
    for (const wxString& a : args)
        words.push_back(a.utf8_string());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int WaitCtl(pid_t pid)
{
    int st = 0;
    return ::waitpid(pid, &st, 0) == pid && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

} // namespace

class FolderWatchTest : public FileListTest {
protected:
    void SetUp() override
    {
        FolderWatch::SetDelays(kShort);
        FileListTest::SetUp();
    }

    void TearDown() override
    {
        FileListTest::TearDown();
        active_.reset();
        loop_.reset();
        FolderWatch::SetDelays(FolderWatch::Delays());
    }

    // The application's event loop runs from now on; the folder is watched
    // from the next idle moment.
    void RunEventLoop()
    {
        FolderWatch* watch = list->Watch();
        ASSERT_NE(watch, nullptr);
        Pump();
        ASSERT_FALSE(watch->Watching()) << "watched without an event loop";
        loop_ = std::make_unique<wxGUIEventLoop>();
        active_ = std::make_unique<wxEventLoopActivator>(loop_.get());
        ASSERT_TRUE(WaitFor([&] { return watch->Watching(); }));
    }

    // Pumps events until `done` holds; false after 5 s.
    bool WaitFor(const std::function<bool()>& done) { return PumpUntil(done, std::chrono::seconds(5)); }

    void PumpFor(milliseconds span)
    {
        const Clock::time_point end = Clock::now() + span;
        while (Clock::now() < end) {
            Pump(1);
            wxMilliSleep(5);
        }
    }

    int Ctl(const std::vector<wxString>& args) { return WaitCtl(StartCtl(KeychainPath(), args)); }

    // The rows shown, for a failure's message.
    std::string Dump() const
    {
        std::string text;
        for (const auto& r : Shown())
            text += "\n  " + r.first + " | " + r.second;
        return text;
    }

    // Rows as the list shows them: (File, Key column text).
    RowList Shown() const
    {
        RowList rows;
        for (long row = 0; row < list->RowCount(); ++row)
            rows.emplace_back(list->CellText(row, 0).utf8_string(), list->CellText(row, 1).utf8_string());
        return rows;
    }

    std::set<wxString> Selected() const
    {
        std::set<wxString> names;
        for (long row : list->SelectedRows())
            names.insert(list->CellText(row, 0));
        return names;
    }

    size_t Refreshes() const { return list->Watch()->Refreshes(); }
    bool Due() const { return list->Watch()->Due(); }

    // Lets the change events already in the queue arrive: what the program
    // did itself (a refresh reading the files) is delivered by now.
    void Drain() { PumpFor(milliseconds(50)); }

private:
    std::unique_ptr<wxGUIEventLoop> loop_;
    std::unique_ptr<wxEventLoopActivator> active_;
};

TEST_F(FolderWatchTest, RowsFollowFilesAndIndexKeepingSortAndSelection)
{
    RunEventLoop();
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", VaultDir(), "--key", "Work", Source("a.txt", "a"), Source("b.txt", "b"),
                      Source("c.txt", "c")}));
    const RowList three = {{"c.txt", "Work"}, {"b.txt", "Work"}, {"a.txt", "Work"}};
    ASSERT_TRUE(WaitFor([&] { return Shown() == three; })) << Dump();

    // The user sorts by name, ascending, and selects b.txt.
    ClickColumn(list, 0);
    ASSERT_EQ((RowList{{"a.txt", "Work"}, {"b.txt", "Work"}, {"c.txt", "Work"}}), Shown());
    SelectRows({1});

    // ferroxctl adds a file; a sync service removes one and brings a conflict
    // copy, an unfinished hidden temporary and a conflict copy of the index.
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", VaultDir(), "--key", "Family", Source("0.txt", "0")}));
    ASSERT_TRUE(wxRemoveFile(VaultDir() + "/c.txt"));
    const wxString copy = "b (Ann's conflicted copy 2026-12-16).txt";
    ASSERT_TRUE(wxCopyFile(VaultDir() + "/b.txt", VaultDir() + "/" + copy));
    const wxString temporary = VaultDir() + "/.d.txt.ferrox-" + wxString(fx::TempHostTag()) + "-Ab12Cd";
    WriteBytes(temporary, "half written");
    const wxString indexCopy = VaultDir() + "/vault (Ann's conflicted copy 2026-12-16).conf";
    WriteBytes(indexCopy, "[FileManager]\nd.txt=Work\n");

    const RowList after = {{"0.txt", "Family"},
                           {"a.txt", "Work"},
                           {copy.utf8_string(), "Work (conflict copy of b.txt)"},
                           {"b.txt", "Work"}};
    ASSERT_TRUE(WaitFor([&] { return Shown() == after; })) << Dump();
    EXPECT_EQ(std::set<wxString>{"b.txt"}, Selected());
    EXPECT_EQ(0, list->Sort().sortColumn);
    EXPECT_TRUE(list->Sort().sortAscending);
    const FileRecord* record = list->RecordAt(list->FindRow("0.txt"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(VaultDir() + "/0.txt", list->PathOf(*record));
    EXPECT_TRUE(wxFileExists(list->PathOf(*record)));
    // Following the folder only read it.
    EXPECT_EQ("half written", ReadBytes(temporary));
    EXPECT_TRUE(wxFileExists(indexCopy));

    // Another process replaces a.txt with a file of another key (the file
    // and its index entry change).
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", VaultDir(), "--key", "Family", "--overwrite", Source("a.txt", "a2")}));
    const RowList changed = {{"0.txt", "Family"},
                             {"a.txt", "Family"},
                             {copy.utf8_string(), "Work (conflict copy of b.txt)"},
                             {"b.txt", "Work"}};
    ASSERT_TRUE(WaitFor([&] { return Shown() == changed; })) << Dump();
    EXPECT_EQ(std::set<wxString>{"b.txt"}, Selected());
}

TEST_F(FolderWatchTest, FilesThatAppearBeforeTheWatchStartsAreListed)
{
    WriteBytes(VaultDir() + "/early.bin", "x");
    RunEventLoop();
    EXPECT_TRUE(WaitFor([&] { return list->FindRow("early.bin") >= 0; })) << Dump();
}

// With the program's own delays: how many refreshes a burst costs depends
// on them.
class FolderWatchDelaysTest : public FolderWatchTest {
protected:
    void SetUp() override
    {
        FolderWatch::SetDelays(FolderWatch::Delays());
        FileListTest::SetUp();
    }
};

TEST_F(FolderWatchDelaysTest, ManyFilesAtOnceRefreshTheListAFewTimes)
{
    RunEventLoop();
    std::vector<wxString> args = {"encrypt", "--vault", VaultDir(), "--key", "Work"};
    for (int i = 0; i < 200; ++i)
        args.push_back(Source(wxString::Format("f%03d.txt", i), "x"));
    // The listing made once the watch began.
    ASSERT_TRUE(WaitFor([&] { return Refreshes() >= 1 && !Due(); }));
    Drain();
    ASSERT_FALSE(Due());
    const size_t before = Refreshes();

    const pid_t ctl = StartCtl(KeychainPath(), args);
    bool exited = false;
    int status = 0;
    ASSERT_TRUE(WaitFor([&] {
        exited = exited || ::waitpid(ctl, &status, WNOHANG) == ctl;
        return exited && list->RowCount() == 200;
    })) << list->RowCount() << " rows";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Whatever was still due runs.
    Drain();
    ASSERT_TRUE(WaitFor([&] { return !Due(); }));
    const size_t refreshes = Refreshes() - before;
    RecordProperty("refreshes", static_cast<int>(refreshes));
    std::printf("200 files written by ferroxctl: %zu refreshes\n", refreshes);
    EXPECT_LE(refreshes, 6u);
    EXPECT_EQ(200, list->RowCount());
    // Nothing more follows: the refresh's own reading of the files is no change.
    const size_t settled = Refreshes();
    Drain();
    ASSERT_TRUE(WaitFor([&] { return !Due(); }));
    EXPECT_EQ(settled, Refreshes()) << "the folder was listed again with nothing changed";
}

TEST_F(FolderWatchTest, AStreamOfChangesShowsWhileItLasts)
{
    RunEventLoop();
    // A file every quarter of the quiet time, 60 in all: each change comes
    // before the folder has been quiet long enough, yet the list must not
    // wait for the stream to end.
    bool shown = false;
    int written = 0;
    for (; written < 60 && !shown; ++written) {
        WriteBytes(VaultDir() + wxString::Format("/s%02d.bin", written), "data");
        PumpFor(kShort.quiet / 4);
        shown = list->FindRow("s00.bin") >= 0;
    }
    EXPECT_TRUE(shown) << "the list waited for the end of a stream of " << written << " files";
}

TEST_F(FolderWatchTest, ARunningCommandHoldsTheRowsUntilItEnds)
{
    RunEventLoop();
    {
        const auto command = Activity::Begin();
        ASSERT_TRUE(command);
        WriteBytes(VaultDir() + "/late.bin", "x");
        PumpFor(kSettle);
        EXPECT_EQ(0, list->RowCount());
    }
    EXPECT_TRUE(WaitFor([&] { return list->FindRow("late.bin") >= 0; })) << Dump();
}

TEST_F(FolderWatchTest, OpeningAnotherVaultMovesTheWatchAndClosingEndsIt)
{
    RunEventLoop();
    const wxString other = Temp("other");
    ASSERT_TRUE(MakeDir(other));
    VaultOpening opening;
    opening.path = other;
    ASSERT_EQ(other, openVault(list, opening));

    WriteBytes(other + "/new.bin", "x");
    EXPECT_TRUE(WaitFor([&] { return list->FindRow("new.bin") >= 0; })) << Dump();

    CloseVault(list);
    EXPECT_FALSE(list->Watch()->Watching());
    WriteBytes(other + "/after.bin", "x");
    PumpFor(kSettle);
    EXPECT_EQ(0, list->RowCount());
}

// A file a sync service removes leaves the list wherever its row stands:
// the top row, the bottom row, every row at once.
TEST_F(FolderWatchTest, RemovedFilesLeaveTheListFromAnyRow)
{
    RunEventLoop();
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", VaultDir(), "--key", "Work", Source("a.txt", "a"), Source("b.txt", "b"),
                      Source("c.txt", "c"), Source("d.txt", "d"), Source("e.txt", "e")}));
    ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 5; })) << Dump();
    ClickColumn(list, 0);
    ASSERT_EQ("a.txt", Shown().front().first);

    enum Rows { Top, Bottom, All };
    const struct {
        const char* what;
        Rows rows;
    } steps[] = {{"the top row", Top}, {"the bottom row", Bottom}, {"every row", All}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        RowList rows = Shown();
        ASSERT_GE(rows.size(), 2u);
        RowList gone;
        if (step.rows == Top)
            gone.push_back(rows.front());
        else if (step.rows == Bottom)
            gone.push_back(rows.back());
        else
            gone = rows;
        for (const auto& row : gone) {
            ASSERT_TRUE(wxRemoveFile(VaultDir() + "/" + wxString::FromUTF8(row.first))) << row.first;
            rows.erase(std::find(rows.begin(), rows.end(), row));
        }
        EXPECT_TRUE(WaitFor([&] { return Shown() == rows; })) << "still listed:" << Dump();
    }
    EXPECT_EQ(0, list->RowCount());
}

// Every folder below the vault's is watched: one made after the watch began
// (with a folder inside it made at once), and those moved or removed let go.
TEST_F(FolderWatchTest, ChangesAnywhereBelowTheVaultAreSeen)
{
    ASSERT_TRUE(MakeDir(VaultDir() + "/Old"));
    RunEventLoop();
    FolderWatch* watch = list->Watch();
    EXPECT_EQ(2u, watch->WatchedFolders());
    const auto settled = [&] {
        Drain();
        return WaitFor([&] { return !Due(); });
    };
    ASSERT_TRUE(WaitFor([&] { return Refreshes() >= 1; }));
    ASSERT_TRUE(settled());

    // A folder and one inside it, made at once, then a file in the inner one.
    const wxString inner = VaultDir() + "/Photos/2024";
    ASSERT_TRUE(MakeDir(VaultDir() + "/Photos"));
    ASSERT_TRUE(MakeDir(inner));
    size_t before = Refreshes();
    WriteBytes(inner + "/a.jpg", "x");
    EXPECT_TRUE(WaitFor([&] { return Refreshes() > before && !Due(); }));
    EXPECT_EQ(4u, watch->WatchedFolders());
    // The refresh lists the whole tree: the file by its path.
    EXPECT_NE(-1, list->FindRow("Photos/2024/a.jpg")) << Dump();
    // The inner folder is watched itself: a later change there is seen too.
    ASSERT_TRUE(settled());
    before = Refreshes();
    WriteBytes(inner + "/b.jpg", "x");
    EXPECT_TRUE(WaitFor([&] { return Refreshes() > before; })) << "a change two folders down was not seen";

    // A folder moved out of the vault is let go with the folders inside it;
    // one removed goes from the watch too.
    ASSERT_TRUE(settled());
    const wxString away = Temp("away");
    ASSERT_EQ(0, ::rename(fx::OsPath(VaultDir() + "/Photos").c_str(), fx::OsPath(away).c_str()));
    ASSERT_TRUE(wxRmdir(VaultDir() + "/Old"));
    EXPECT_TRUE(WaitFor([&] { return watch->WatchedFolders() == 1; })) << watch->WatchedFolders();
    ASSERT_TRUE(settled());
    before = Refreshes();
    WriteBytes(away + "/2024/c.jpg", "x");
    PumpFor(kSettle);
    EXPECT_EQ(before, Refreshes()) << "a folder moved out of the vault is still followed";
    EXPECT_TRUE(watch->Watching());
    EXPECT_EQ(-1, list->FindRow("Photos/2024/a.jpg")) << Dump();
}

namespace {

// The system's call, but every folder below the vault's is refused as if
// the system's limit of watches were reached.
std::string g_vaultDir;

int OnlyTheVaultsFolder(int fd, const char* path, uint32_t mask)
{
    if (path != g_vaultDir) {
        errno = ENOSPC;
        return -1;
    }
    return ::inotify_add_watch(fd, path, mask);
}

uint64_t SystemWatchLimit()
{
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    uint64_t limit = 0;
    return in >> limit ? limit : 0;
}

} // namespace

// The limit cannot be lowered without root's rights over the whole system:
// the watch's own seam refuses the watches instead.  The window says so
// once, and the list is refreshed whenever the window is activated.
TEST_F(FolderWatchTest, TheLimitOfWatchesIsSaidOnceAndActivationRefreshes)
{
    ASSERT_TRUE(MakeDir(VaultDir() + "/Photos"));
    g_vaultDir = fx::OsPath(VaultDir());
    FolderWatch::SetAddWatch(&OnlyTheVaultsFolder);
    struct Restore {
        ~Restore() { FolderWatch::SetAddWatch(nullptr); }
    } restore;
    FolderWatch* watch = list->Watch();
    FX_TEST_DIALOG(
        {
            RunEventLoop();
            ASSERT_TRUE(WaitFor([&] { return Refreshes() >= 1 && !Due(); }));
        },
        ExpectInfo(fx::WatchLimitCaption(), fx::WatchLimitText(SystemWatchLimit())));
    EXPECT_TRUE(watch->Incomplete());
    EXPECT_EQ(1u, watch->WatchedFolders());

    // Another folder that cannot be watched: nothing more is said (any
    // dialog now fails the test), and the vault's own folder is still followed.
    ASSERT_TRUE(MakeDir(VaultDir() + "/More"));
    WriteBytes(VaultDir() + "/top.bin", "x");
    EXPECT_TRUE(WaitFor([&] { return list->FindRow("top.bin") >= 0; })) << Dump();
    Drain();
    ASSERT_TRUE(WaitFor([&] { return !Due(); }));

    // Activation lists the vault again.
    const size_t before = Refreshes();
    wxActivateEvent activated(wxEVT_ACTIVATE, true, frame->GetId());
    frame->GetEventHandler()->ProcessEvent(activated);
    EXPECT_TRUE(WaitFor([&] { return Refreshes() > before && !Due(); }));

    // With every folder watched, activation lists nothing again.
    FolderWatch::SetAddWatch(nullptr);
    frame->GetEventHandler()->ProcessEvent(activated);
    ASSERT_TRUE(WaitFor([&] { return !Due(); }));
    EXPECT_FALSE(watch->Incomplete());
    EXPECT_EQ(3u, watch->WatchedFolders());
    Drain();
    const size_t complete = Refreshes();
    frame->GetEventHandler()->ProcessEvent(activated);
    PumpFor(kSettle);
    EXPECT_EQ(complete, Refreshes());
}
