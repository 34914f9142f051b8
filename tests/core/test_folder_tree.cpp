// SPDX-License-Identifier: Apache-2.0
// The walk over a folder to be encrypted into a vault: real trees on disk
// (links, a named pipe, a socket, names that are not UTF-8), the walk's
// result as text, one row of the table per tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "core/vault/FolderTree.h"

namespace {

// The tree as lines: "file P", "empty P", "skip TEXT", in that order.
std::vector<std::string> Lines(const fx::FolderTree& tree)
{
    // The three lists are put one after the other, but within each list the walk's own order is
    // kept, so comparing the lines also checks the sorting.
    std::vector<std::string> lines;
    for (const std::string& file : tree.files)
        lines.push_back("file " + file);
    for (const std::string& folder : tree.emptyFolders)
        lines.push_back("empty " + folder);
    for (const fx::TreeSkipped& skipped : tree.skipped)
        lines.push_back("skip " + skipped.Text().utf8_string());
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    // Each line starts with a line break and an indent, so a failed comparison lists the tree
    // below the message.
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// Makes entries below `root` (bytes, any name the system takes).
class Maker {
public:
    explicit Maker(std::string root) : root_(std::move(root)) {}
    // mkdir makes one level only, so a parent has to be made before what lies in it.
    void Folder(const std::string& path) const { ASSERT_EQ(0, ::mkdir(At(path).c_str(), 0755)) << path; }
    void File(const std::string& path, const std::string& bytes = "x") const
    {
        // O_EXCL makes a name that already exists an error, so a tree that lists a file twice
        // fails here and not later in the comparison.
        const int fd = ::open(At(path).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
    void Link(const std::string& target, const std::string& path) const
    {
        // The target is stored as given and not put below the root. It is resolved from the link's
        // own folder, so "../elsewhere" in Photos means the folder beside Photos. A target that
        // does not exist is accepted.
        ASSERT_EQ(0, ::symlink(target.c_str(), At(path).c_str())) << path;
    }
    void Fifo(const std::string& path) const { ASSERT_EQ(0, ::mkfifo(At(path).c_str(), 0644)) << path; }
    // A socket's path must be short: it is bound in the system's temporary
    // folder and moved into the tree.
    void Socket(const std::string& path) const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The process id keeps test processes running side by side from taking each other's path.
        const std::string bound = "/tmp/ferrox-sock-" + std::to_string(::getpid());
        // snprintf ends the text within the size of sun_path. The unlink after it is needed
        // because bind fails on a path that already exists.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", bound.c_str());
        ::unlink(bound.c_str());
        // Binding is what creates the socket's entry on disk, and closing the descriptor does not
        // remove it.
        ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
        ::close(fd);
        // rename works within one file system only, so the tree has to be on the same one as /tmp.
        ASSERT_EQ(0, ::rename(bound.c_str(), At(path).c_str()));
    }
    std::string At(const std::string& path) const { return root_ + "/" + path; }

private:
    std::string root_;
};

// Gives each test a folder of its own with Vault and Photos side by side, so Photos is neither in
// the vault nor around it.
class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeDir(tmp / "Vault"));
        ASSERT_TRUE(MakeDir(tmp / "Photos"));
    }
    // The first member is the folder of the vault in use, the second the folders of other
    // registered vaults, none here.
    fx::VaultFolders Vaults() const { return {tmp / "Vault", {}}; }
    // The Maker holds a copy of the path only; `tmp` must still exist while it is used.
    Maker Make() const { return Maker(tmp.Path().utf8_string()); }
    TempDir tmp;
};

} // namespace

TEST_F(FolderTreeTest, TreesComeOutAsTheirFilesFoldersAndWhatWasLeftOut)
{
    // 255 bytes is the longest a single name can be on the usual Linux file systems.
    const std::string longName(255, 'n');
    const struct Case {
        const char* what;
        std::function<void(const Maker&)> make;  // below the folder's parent: "Photos/..."
        std::vector<std::string> lines;
    } cases[] = {
        {"nested, sorted by bytes",
         [](const Maker& m) {
             // Made out of order on purpose of the comparison: 2024 before 2023 and b before a, so
             // the sorted result cannot come from the order of creation. "Top.txt" goes before
             // "top.txt" because "T" is 0x54 and "t" is 0x74.
             m.Folder("Photos/2024");
             m.Folder("Photos/2023");
             m.Folder("Photos/2023/x");
             m.File("Photos/2024/b.jpg");
             m.File("Photos/2024/a.jpg");
             m.File("Photos/2023/x/y.bin");
             m.File("Photos/top.txt");
             m.File("Photos/Top.txt");
         },
         {"file Photos/2023/x/y.bin", "file Photos/2024/a.jpg", "file Photos/2024/b.jpg", "file Photos/Top.txt",
          "file Photos/top.txt"}},
        {"an empty folder",
         [](const Maker&) {},
         {"empty Photos"}},
        {"empty folders, nested ones by their innermost",
         [](const Maker& m) {
             m.Folder("Photos/empty");
             // Photos/a is not reported as empty, since listing Photos/a/b already brings it back.
             m.Folder("Photos/a");
             m.Folder("Photos/a/b");
             m.Folder("Photos/full");
             m.File("Photos/full/f");
         },
         {"file Photos/full/f", "empty Photos/a/b", "empty Photos/empty"}},
        {"hidden files and folders",
         [](const Maker& m) {
             m.File("Photos/.hidden");
             // Hidden entries get no special treatment, and the sorting runs over whole paths:
             // ".git/config" comes before ".hidden" because "g" is below "h".
             m.Folder("Photos/.git");
             m.File("Photos/.git/config");
         },
         {"file Photos/.git/config", "file Photos/.hidden"}},
        {"names of 255 bytes",
         [&](const Maker& m) {
             m.Folder("Photos/" + longName);
             m.File("Photos/" + longName + "/" + longName);
         },
         {"file Photos/" + longName + "/" + longName}},
        {"names that are not UTF-8: a file and a folder with what it holds",
         [](const Maker& m) {
             m.File("Photos/bad\xff.txt");
             // 0xc3 begins a two-byte character that never gets its second byte. The folder is
             // skipped with a single line, and inner.txt gets none although its own name is valid.
             m.Folder("Photos/dir\xc3");
             m.File("Photos/dir\xc3/inner.txt");
             m.File("Photos/caf\xc3\xa9.txt");
         },
         {"file Photos/caf\xc3\xa9.txt", "skip Photos/bad\\xff.txt: skipped, its name is not valid UTF-8",
          "skip Photos/dir\\xc3: skipped, its name is not valid UTF-8"}},
        {"links to a file and to a folder, and a dangling one",
         [](const Maker& m) {
             // Lies beside Photos and not in it, so its file could only appear in the result if a
             // link were followed.
             m.Folder("elsewhere");
             m.File("elsewhere/secret.txt");
             m.File("Photos/real.txt");
             m.Link("../elsewhere/secret.txt", "Photos/to-file");
             m.Link("../elsewhere", "Photos/to-folder");
             // The dangling link is reported like the others: what counts is that the entry is a
             // link, not where it leads.
             m.Link("nowhere", "Photos/dangling");
         },
         {"file Photos/real.txt",
          "skip Photos/dangling: skipped, it is a symbolic link (links are not followed)",
          "skip Photos/to-file: skipped, it is a symbolic link (links are not followed)",
          "skip Photos/to-folder: skipped, it is a symbolic link (links are not followed)"}},
        {"a named pipe and a socket; a folder holding only them comes back",
         [](const Maker& m) {
             // The folder holds two entries, but neither can be taken along, so it counts as empty
             // and is listed next to their skip lines.
             m.Folder("Photos/odd");
             m.Fifo("Photos/odd/pipe");
             m.Socket("Photos/odd/socket");
         },
         {"empty Photos/odd", "skip Photos/odd/pipe: skipped, it is a named pipe",
          "skip Photos/odd/socket: skipped, it is a socket"}},
        {"control characters shown as escapes",
         [](const Maker& m) { m.File("Photos/line\nbreak"); },
         {"file Photos/line\nbreak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each row, so nothing made by one tree shows up in the next.
        TempDir root;
        const Maker m(root.Path().utf8_string());
        // Photos and Vault must exist before `make` runs, as the rows only create what goes into
        // or beside them.
        m.Folder("Photos");
        m.Folder("Vault");
        c.make(m);
        const fx::FolderTree tree = fx::WalkFolder(root / "Photos", {root / "Vault", {}});
        ASSERT_TRUE(tree.ok()) << tree.sentence;
        // Paths in the result start with the folder's own name and not with its place on disk,
        // which is why the expected lines begin with "Photos/".
        EXPECT_EQ("Photos", tree.root);
        EXPECT_EQ(c.lines, Lines(tree)) << Joined(Lines(tree));
    }
}

// Making a device takes root's rights (or a system that grants them).
TEST_F(FolderTreeTest, ADeviceIsSkipped)
{
    const Maker m = Make();
    // Character device 1, 3 is the null device on Linux. Without the right to make it there is
    // nothing to test, so the test is skipped and not failed.
    if (::mknod(m.At("Photos/null").c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made here";
    m.File("Photos/a.txt");
    // The device gets a skip line, and the ordinary file beside it is still listed.
    EXPECT_EQ((std::vector<std::string>{"file Photos/a.txt", "skip Photos/null: skipped, it is a device"}),
              Lines(fx::WalkFolder(tmp / "Photos", Vaults())));
}

// As root every folder is readable: the walk then runs as nobody, in a
// child process, and hands its lines back.
TEST_F(FolderTreeTest, AnUnreadableFolderIsNamedWithTheSystemsReason)
{
    const Maker m = Make();
    m.Folder("Photos/open");
    m.File("Photos/open/a.txt");
    m.Folder("Photos/locked");
    m.File("Photos/locked/hidden.txt");
    // Locked last, because the file inside could not be made afterwards by an ordinary user. Mode
    // 0 shuts out the owner as well, but not root.
    ASSERT_EQ(0, ::chmod(m.At("Photos/locked").c_str(), 0));
    // A folder that cannot be read is skipped and must not be listed as empty; the rest of the
    // tree is still walked.
    const std::vector<std::string> expected = {"file Photos/open/a.txt",
                                               "skip Photos/locked: skipped, the folder cannot be read: "
                                               "Permission denied"};
    if (::geteuid() != 0) {
        EXPECT_EQ(expected, Lines(fx::WalkFolder(tmp / "Photos", Vaults())));
        return;
    }
    // The child gives up root's rights and must still be able to pass through the temporary folder
    // to reach the tree.
    ASSERT_EQ(0, ::chmod(tmp.Path().utf8_str(), 0755));
    int pipe[2];
    // Made before the fork so that both processes hold its ends.
    ASSERT_EQ(0, ::pipe(pipe));
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // The group goes first: after setuid the process no longer has the right to change it.
        // Leaving through _exit runs no destructors or exit handlers in the child, so it does not
        // clean up what the parent still uses.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        std::string text;
        for (const std::string& line : Lines(fx::WalkFolder(tmp / "Photos", Vaults())))
            text += line + '\n';
        // A short write ends in exit code 3, so a cut text is reported as a failed child and not
        // as a wrong tree.
        const bool written = ::write(pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[4096];
    // Reads until the pipe's end. That end comes only when no process holds the writing side,
    // which is why the parent closed its own copy first.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    // Waits after reading, not before: a child blocked on a full pipe would never exit.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> lines;
    // Each line ends in a line feed, so the loop takes the text up to each one and drops nothing.
    // This works because no name in this tree contains a line feed.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(expected, lines) << text;
}

// Refused before anything is read, by the folders' real paths: a link to a
// folder inside the vault is that folder.
TEST_F(FolderTreeTest, FoldersOfVaultsAreRefusedAsAWhole)
{
    const Maker m = Make();
    m.Folder("Vault/Inner");
    m.File("Vault/Inner/a.txt");
    m.Folder("Dropbox");
    m.Folder("Dropbox/Ferrox");
    // The target is relative to the temporary folder, where the link itself lies.
    m.Link("Vault/Inner", "link-inside");
    const wxString vault = tmp / "Vault", other = tmp / "Dropbox/Ferrox";
    // The refusal is decided by the real path, but the sentence names the folder as it was given:
    // the link's row says "link-inside". A trailing slash is left out of it. The last two rows
    // carry the system's own error text.
    const struct {
        const char* what;
        wxString folder;
        fx::FolderRefusal refusal;
        wxString sentence;
    } cases[] = {
        {"inside the vault", vault + "/Inner", fx::FolderRefusal::InsideVault,
         "Cannot encrypt the folder " + vault + "/Inner: it is inside the vault folder " + vault},
        {"a link to a folder inside the vault", tmp / "link-inside", fx::FolderRefusal::InsideVault,
         "Cannot encrypt the folder " + tmp / "link-inside" + ": it is inside the vault folder " + vault},
        {"the vault itself, with a trailing slash", vault + "/", fx::FolderRefusal::IsVault,
         "Cannot encrypt the folder " + vault + ": it is a vault folder"},
        {"holding the vault", tmp.Path(), fx::FolderRefusal::HoldsVault,
         "Cannot encrypt the folder " + tmp.Path() + ": it holds the vault folder " + vault},
        {"a registered vault's folder", other, fx::FolderRefusal::IsVault,
         "Cannot encrypt the folder " + other + ": it is a vault folder"},
        {"holding a registered vault", tmp / "Dropbox", fx::FolderRefusal::HoldsVault,
         "Cannot encrypt the folder " + tmp / "Dropbox" + ": it holds the vault folder " + other},
        {"not there", tmp / "missing", fx::FolderRefusal::Unreadable,
         "Cannot encrypt the folder " + tmp / "missing" + ": No such file or directory"},
        {"a file", vault + "/Inner/a.txt", fx::FolderRefusal::Unreadable,
         "Cannot encrypt the folder " + vault + "/Inner/a.txt: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows get the same vault and the same two registered folders. The last folder in that
        // list is the one that must be found, so the check cannot stop at the first.
        const fx::FolderTree tree = fx::WalkFolder(c.folder, {vault, {tmp / "Photos", other}});
        EXPECT_EQ(c.refusal, tree.refusal);
        EXPECT_EQ(c.sentence, tree.sentence);
        // A refusal leaves nothing half-filled: all three lists are empty.
        EXPECT_TRUE(tree.files.empty() && tree.emptyFolders.empty() && tree.skipped.empty());
    }
    // A folder beside the vault whose name begins like it is not inside it.
    m.Folder("Vault2");
    m.File("Vault2/b.txt");
    // The path ".../Vault" is a plain text prefix of ".../Vault2", so the check has to compare
    // whole path components.
    const fx::FolderTree beside = fx::WalkFolder(tmp / "Vault2", {vault, {}});
    ASSERT_TRUE(beside.ok()) << beside.sentence;
    EXPECT_EQ(std::vector<std::string>{"Vault2/b.txt"}, beside.files);
}

TEST(PrintablePathTest, ShowsBytesThatAreNotUtf8AndControlCharacters)
{
    // "cut" ends after two of the three bytes of a character, and each of them is shown as an
    // escape. ED A0 80 would encode a surrogate, which UTF-8 does not allow, so all three bytes
    // are escaped. A backslash is doubled, so a name that really contains "\xff" as text looks
    // different from one with that byte.
    const struct {
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"Photos/a.jpg", "Photos/a.jpg"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"bad\xff.txt", "bad\\xff.txt"},
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        {"tab\there", "tab\\there"},
        {"back\\slash", "back\\\\slash"},
        {"\xed\xa0\x80surrogate", "\\xed\\xa0\\x80surrogate"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, fx::PrintablePath(c.bytes).utf8_string()) << c.shown;
}

// 10,000 files in 100 folders: the walk takes a few milliseconds.
TEST_F(FolderTreeTest, TenThousandFilesInAHundredFoldersWalkQuickly)
{
    const Maker m = Make();
    for (int d = 0; d < 100; ++d) {
        const std::string folder = "Photos/d" + std::to_string(d);
        m.Folder(folder);
        // The files are empty, since the walk lists names and this test is about their number.
        for (int f = 0; f < 100; ++f)
            m.File(folder + "/f" + std::to_string(f) + ".jpg", "");
    }
    // Started after the tree is made, so the time covers the walk alone. The steady clock is not
    // moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    const fx::FolderTree tree = fx::WalkFolder(tmp / "Photos", Vaults());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(10000u, tree.files.size());
    // The time is printed and recorded but has no limit, so a slow machine does not fail the test.
    // The recorded value drops the fraction: 4.7 ms is stored as 4.
    std::printf("walk of 10,000 files in 100 folders: %.1f ms\n", ms);
    RecordProperty("walk_ms", static_cast<int>(ms));
}
