// SPDX-License-Identifier: Apache-2.0
// Folders in a vault through ferroxctl as a real process: a folder operand
// is encrypted file by file into the vault with its paths, listed and
// checked by path, and decrypted back as the same tree; what cannot be
// encrypted is named; a run killed in the middle of a folder leaves only
// whole vault files.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <map>
#include <optional>
#include <cstdlib>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <wx/fileconf.h>
#include <wx/wfstream.h>

#include "core/io/Paths.h"
#include "core/vault/VaultIndex.h"
#include "CtlProcess.h"

namespace {

std::string U8(const wxString& s)
{
    return s.utf8_string();
}

// Every entry below `dir` by its path ("a/b" for a file, "a/" for a folder),
// with each file's bytes: the tree as `diff -r` compares it.
std::map<std::string, std::string> TreeOf(const std::string& dir, const std::string& prefix = "")
{
    std::map<std::string, std::string> tree;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return tree;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            tree[prefix + name + "/"] = "";
            for (const auto& below : TreeOf(path, prefix + name + "/"))
                tree.insert(below);
        } else {
            tree[prefix + name] = S_ISREG(st.st_mode) ? ReadBytes(wxString::FromUTF8(path.c_str())) : "<other>";
        }
    }
    ::closedir(d);
    return tree;
}

// `diff -r` of two folders: its exit code (0 when they are the same, byte for byte).
int DiffR(const std::string& a, const std::string& b)
{
    const std::string command = "diff -r '" + a + "' '" + b + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FerroxctlFolders : public CtlProcessTest {
protected:
    std::string Src() const { return U8(work_) + "/src"; }
    // A file of the source tree, its folders made.
    void File(const std::string& path, const std::string& bytes)
    {
        const std::string full = Src() + "/" + path;
        MakeDirs(full.substr(0, full.rfind('/')));
        WriteBytes(wxString::FromUTF8(full.c_str()), bytes);
    }
    static void MakeDirs(const std::string& dir)
    {
        for (size_t slash = dir.find('/', 1); ; slash = dir.find('/', slash + 1)) {
            ::mkdir(dir.substr(0, slash).c_str(), 0755);
            if (slash == std::string::npos)
                break;
        }
    }
    CtlRun Encrypt(const std::string& folder) { return Ctl({"encrypt", "--vault", "vault", "--key", "Work", folder}); }

    // ferroxctl started in the working folder and left running.
    pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        std::vector<std::string> words{"--keychain", U8(keychain_)};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<std::string> vars{"HOME=" + U8(home_)};
        vars.insert(vars.end(), env.begin(), env.end());
        ExecLists lists(words, vars);
        const std::string dir = U8(work_);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (::chdir(dir.c_str()) == 0)
                ::execve(lists.Argv()[0], lists.Argv(), lists.Envp());
            ::_exit(127);
        }
        return pid;
    }

    // The files of `folder` that have their own names (no temporaries).
    static size_t Placed(const std::string& folder)
    {
        size_t placed = 0;
        for (const auto& entry : TreeOf(folder))
            placed += entry.first.find(".ferrox-") == std::string::npos;
        return placed;
    }

    // True when `pid` has an output open in `folder` (unnamed or a
    // temporary) past the size of any small file.
    static bool OutputGrowing(pid_t pid, const std::string& folder)
    {
        char real[PATH_MAX];
        if (!::realpath(folder.c_str(), real))
            return false;
        const std::string prefix = std::string(real) + "/";
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = ::opendir(fds.c_str());
        if (!d)
            return false;
        bool found = false;
        while (const dirent* e = ::readdir(d)) {
            const std::string link = fds + "/" + e->d_name;
            char target[PATH_MAX];
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            struct stat st;
            if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(prefix, 0) == 0
                && ::stat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 65536)
                found = true;
        }
        ::closedir(d);
        return found;
    }
};

// One tree per case: encrypt the folder, list it, check it, decrypt it;
// the tree that comes back is the tree that went in, byte for byte, less
// what was left out (each named on its own line).
TEST_F(FerroxctlFolders, TreesGoInAndComeBackAlike)
{
    const std::string longName(251, 'n');  // with ".txt": 255 bytes
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // path below src, bytes
        std::vector<std::string> emptyFolders;
        std::vector<std::string> listed;  // `list`'s paths, in its order
    };
    const Case cases[] = {
        {"nested",
         {{"Photos/2024/a.jpg", "a"}, {"Photos/2024/03/b.jpg", std::string(70000, 'b')}, {"Photos/c.txt", ""}},
         {},
         {"Photos/2024/03/b.jpg", "Photos/2024/a.jpg", "Photos/c.txt"}},
        {"empty folders", {{"Photos/a", "1"}}, {"Photos/empty", "Photos/deep/er/still"}, {"Photos/a"}},
        {"hidden files", {{"Photos/.hidden", "h"}, {"Photos/.dot/x", "x"}}, {}, {"Photos/.dot/x", "Photos/.hidden"}},
        {"a name of 255 bytes", {{"Photos/" + longName + ".txt", "long"}}, {}, {"Photos/" + longName + ".txt"}},
        {"only an empty folder", {}, {"Photos"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, std::system(("rm -rf '" + Src() + "' '" + vaultDir_ + "' '" + outDir_ + "'").c_str()));
        MakeDirs(Src());
        MakeDirs(vaultDir_);
        MakeDirs(outDir_);
        for (const auto& file : c.files)
            File(file.first, file.second);
        for (const std::string& folder : c.emptyFolders)
            MakeDirs(Src() + "/" + folder);
        const CtlRun in = Encrypt("src/Photos");
        EXPECT_EQ(0, in.code) << in.err;
        // Each file is a vault file of its own, by its path in the vault.
        for (const auto& file : c.files)
            EXPECT_EQ(file.second, Opened(file.first)) << file.first;
        // Listed and checked by path.
        std::string listed, verified;
        for (const std::string& path : c.listed) {
            listed += path + "\tWork\n";
            verified += path + ": ok\n";
        }
        EXPECT_EQ(listed, Ctl({"list", "--vault", "vault"}).out);
        EXPECT_EQ(verified, Ctl({"verify", "--vault", "vault"}).out);
        const CtlRun out = Ctl({"decrypt", "--vault", "vault", "--out", "out", "Photos"});
        EXPECT_EQ(0, out.code) << out.err;
        EXPECT_EQ(0, DiffR(Src() + "/Photos", outDir_ + "/Photos"));
        EXPECT_EQ(TreeOf(Src()), TreeOf(outDir_));
    }
}

// However the folder is spelt, its files go in by the folder's own name and
// are read from where it is.
TEST_F(FerroxctlFolders, EverySpellingOfAFolderGivesItsTree)
{
    const char* const spellings[] = {"src/Photos/", "./src/Photos", "src/Photos/.", "src/Photos/../Photos",
                                     "src/Photos/2024/.."};
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        ASSERT_EQ(0, std::system(("rm -rf '" + Src() + "' '" + vaultDir_ + "'").c_str()));
        MakeDirs(vaultDir_);
        File("Photos/2024/a.jpg", "a");
        File("Photos/b.txt", "b");
        const CtlRun in = Encrypt(spelling);
        EXPECT_EQ(0, in.code) << in.err;
        EXPECT_EQ("Photos/2024/a.jpg\tWork\nPhotos/b.txt\tWork\n", Ctl({"list", "--vault", "vault"}).out);
        EXPECT_EQ("a", Opened("Photos/2024/a.jpg"));
    }
}

// A link (to a file and to a folder), a named pipe and a socket are left
// out and named, the rest goes in; a name that is not UTF-8 is refused with
// its path and fails the command, the rest going in all the same.
TEST_F(FerroxctlFolders, WhatIsLeftOutIsNamed)
{
    File("Photos/a.txt", "a");
    File("Photos/sub/b.txt", "b");
    ASSERT_EQ(0, ::symlink("a.txt", (Src() + "/Photos/to-file").c_str()));
    ASSERT_EQ(0, ::symlink("sub", (Src() + "/Photos/to-folder").c_str()));
    ASSERT_EQ(0, ::mkfifo((Src() + "/Photos/sub/pipe").c_str(), 0600));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = Src() + "/Photos/sock";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(0, ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ::close(sock);

    const CtlRun links = Encrypt("src/Photos");
    EXPECT_EQ(0, links.code) << links.err;
    for (const char* line : {"Photos/to-file: skipped, it is a symbolic link (links are not followed)\n",
                             "Photos/to-folder: skipped, it is a symbolic link (links are not followed)\n",
                             "Photos/sub/pipe: skipped, it is a named pipe\n", "Photos/sock: skipped, it is a socket\n"})
        EXPECT_NE(std::string::npos, links.err.find(std::string("ferroxctl: ") + line)) << line << links.err;
    EXPECT_EQ("a", Opened("Photos/a.txt"));
    EXPECT_EQ("b", Opened("Photos/sub/b.txt"));
    EXPECT_FALSE(Exists(vault_ + "/Photos/to-file"));
    EXPECT_FALSE(Exists(vault_ + "/Photos/to-folder"));

    File("Bad/ok.txt", "ok");
    ASSERT_EQ(0, ::mkdir((Src() + "/Bad/sub").c_str(), 0755));
    {
        // A name no UTF-8 decoder takes: written by its bytes.
        const int fd = ::open((Src() + "/Bad/sub/x\xff" "y").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(3, ::write(fd, "bad", 3));
        ::close(fd);
    }
    const CtlRun bad = Encrypt("src/Bad");
    EXPECT_EQ(1, bad.code);
    EXPECT_NE(std::string::npos, bad.err.find("Bad/sub/x\\xffy: skipped, its name is not valid UTF-8")) << bad.err;
    EXPECT_EQ("ok", Opened("Bad/ok.txt"));
    // The folder that held only the refused name comes in empty.
    const auto bad_tree = TreeOf(vaultDir_ + "/Bad");
    EXPECT_EQ(2u, bad_tree.size());
    EXPECT_EQ(1u, bad_tree.count("sub/"));
}

// The folders a tree may not come from: the vault itself, a folder inside
// it, one that holds it; each refused in its own words, nothing written.
TEST_F(FerroxctlFolders, FoldersAroundTheVaultAreRefused)
{
    ASSERT_EQ(0, ::mkdir((vaultDir_ + "/Inner").c_str(), 0755));
    WriteBytes(vault_ + "/Inner/x", "x");
    const std::string real = U8(fx::RealPath(vault_));
    const std::string realWork = U8(fx::RealPath(work_));
    struct Case {
        const char* operand;
        std::string err;
    };
    const Case cases[] = {
        {"vault", "ferroxctl: Cannot encrypt the folder vault: it is a vault folder\n"},
        {"vault/Inner", "ferroxctl: Cannot encrypt the folder vault/Inner: it is inside the vault folder vault\n"},
        {".", "ferroxctl: Cannot encrypt the folder .: it holds the vault folder vault\n"},
        // Another vault the keychain registers is kept out as the target is.
        {"docs", "ferroxctl: Cannot encrypt the folder docs: it holds the vault folder " + U8(work_) + "/docs/reg\n"},
    };
    ASSERT_EQ(0, ::mkdir((U8(work_) + "/docs").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir((U8(work_) + "/docs/reg").c_str(), 0755));
    WriteBytes(work_ + "/docs/reg/y", "y");
    WriteBytes(keychain_, ReadBytes(keychain_) + KeychainText()
                                                     .Registry(2, 1)
                                                     .Vault(0, home_ + "/Dropbox", "DropBox")
                                                     .Vault(1, work_ + "/docs/reg", "Reg")
                                                     .Bytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        const auto before = TreeOf(vaultDir_);
        const CtlRun r = Encrypt(c.operand);
        EXPECT_EQ(1, r.code);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ(before, TreeOf(vaultDir_));
    }
    (void)real;
    (void)realWork;
}

// Paths inside the vault: a file of a folder comes out by its path, delete
// takes a path and takes the folders it leaves empty with it, and a path
// out of the vault is refused.
TEST_F(FerroxctlFolders, PathsInsideTheVault)
{
    File("Photos/2024/a.jpg", "a");
    File("Photos/2024/b.jpg", "b");
    File("Photos/c.jpg", "c");
    ASSERT_EQ(0, Encrypt("src/Photos").code);
    const CtlRun one = Ctl({"decrypt", "--vault", "vault", "--out", "out", "Photos/2024/a.jpg"});
    EXPECT_EQ(0, one.code) << one.err;
    EXPECT_EQ((std::map<std::string, std::string>{{"Photos/", ""}, {"Photos/2024/", ""}, {"Photos/2024/a.jpg", "a"}}),
              TreeOf(outDir_));
    // A folder inside a folder of the vault.
    ASSERT_EQ(0, Ctl({"decrypt", "--vault", "vault", "--out", "out", "Photos/2024", "--overwrite"}).code);
    EXPECT_EQ("b", ReadBytes(out_ + "/Photos/2024/b.jpg"));
    EXPECT_FALSE(Exists(out_ + "/Photos/c.jpg"));
    // The same file again asks, as for any file: refused without --overwrite.
    const CtlRun again = Ctl({"decrypt", "--vault", "vault", "--out", "out", "Photos/2024/a.jpg"});
    EXPECT_EQ(1, again.code);
    EXPECT_NE(std::string::npos, again.err.find("out/Photos/2024/a.jpg already exists")) << again.err;

    // A folder of the output that is a link is not followed: nothing is
    // written where it leads.
    const std::string elsewhere = U8(tmp_ / "elsewhere");
    ASSERT_EQ(0, ::mkdir(elsewhere.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((U8(work_) + "/out2").c_str(), 0700));
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), (U8(work_) + "/out2/Photos").c_str()));
    const CtlRun linked = Ctl({"decrypt", "--vault", "vault", "--out", "out2", "Photos"});
    EXPECT_EQ(1, linked.code);
    EXPECT_NE(std::string::npos, linked.err.find("Could not create the directory out2/Photos")) << linked.err;
    EXPECT_TRUE(TreeOf(elsewhere).empty());

    // A tree whose path leads into the vault from the output folder above
    // it: refused, no plaintext written there.
    File("vault/x.txt", "x");
    ASSERT_EQ(0, Encrypt("src/vault").code);
    const CtlRun into = Ctl({"decrypt", "--vault", "vault", "--out", ".", "vault"});
    EXPECT_EQ(1, into.code);
    EXPECT_NE(std::string::npos, into.err.find("Cannot decrypt a file into a vault folder")) << into.err;
    EXPECT_NE("x", ReadBytes(vault_ + "/vault/x.txt"));

    for (const char* hostile : {"../vault/Photos/c.jpg", "Photos/../Photos/c.jpg", "/etc/passwd"}) {
        SCOPED_TRACE(hostile);
        const CtlRun r = Ctl({"delete", "--vault", "vault", "--no-trash", hostile});
        EXPECT_EQ(1, r.code);
        EXPECT_NE(std::string::npos, r.err.find("Not a vault file")) << r.err;
    }
    EXPECT_TRUE(Exists(vault_ + "/Photos/c.jpg"));
    ASSERT_EQ(0, Ctl({"delete", "--vault", "vault", "--no-trash", "Photos/2024/a.jpg"}).code);
    EXPECT_TRUE(Exists(vault_ + "/Photos/2024/b.jpg"));
    ASSERT_EQ(0, Ctl({"delete", "--vault", "vault", "--no-trash", "Photos/2024/b.jpg"}).code);
    // The folder it left empty went with it; the one above still holds a file.
    EXPECT_FALSE(Exists(vault_ + "/Photos/2024"));
    EXPECT_TRUE(Exists(vault_ + "/Photos/c.jpg"));
    EXPECT_EQ(std::nullopt, fx::VaultIndex(vault_).EntryFor("Photos/2024/a.jpg"));
    EXPECT_EQ(std::optional<wxString>("Work"), fx::VaultIndex(vault_).EntryFor("Photos/c.jpg"));
}

// The key of a file the index has no entry for comes from its header, and
// a sync service's conflict copy is told in every folder, of the file of its
// own folder only.
TEST_F(FerroxctlFolders, ListingKnowsHeadersAndConflictCopiesInFolders)
{
    File("Photos/2024/a.jpg", "a");
    File("Photos/b.txt", "b");
    ASSERT_EQ(0, Encrypt("src/Photos").code);
    ASSERT_EQ(0, ::unlink((vaultDir_ + "/vault.conf").c_str()));
    ASSERT_EQ(0, std::system(("cp '" + vaultDir_ + "/Photos/2024/a.jpg' '" + vaultDir_
                              + "/Photos/2024/a.sync-conflict-20261216-114503-43AT4MD.jpg'")
                                 .c_str()));
    ASSERT_EQ(0, std::system(("cp '" + vaultDir_ + "/Photos/b.txt' '" + vaultDir_
                              + "/Photos/2024/b (conflicted copy 2026-12-16 114503).txt'")
                                 .c_str()));
    EXPECT_EQ("Photos/2024/a.jpg\tWork\n"
              "Photos/2024/a.sync-conflict-20261216-114503-43AT4MD.jpg\tWork\tconflict copy of Photos/2024/a.jpg\n"
              "Photos/2024/b (conflicted copy 2026-12-16 114503).txt\tWork\n"
              "Photos/b.txt\tWork\n",
              Ctl({"list", "--vault", "vault"}).out);
}

// A reader that knows only the group "FileManager", as an older version
// does, sees exactly the vault's top-level files after a folder went in.
TEST_F(FerroxctlFolders, TopLevelReaderSeesTheTopLevel)
{
    Plain("top.txt", "t");
    File("Photos/a.jpg", "a");
    File("Photos/2024/b.jpg", "b");
    ASSERT_EQ(0, Ctl({"encrypt", "--vault", "vault", "--key", "Work", "top.txt", "src/Photos"}).code);
    wxFileInputStream stream(vault_ + "/vault.conf");
    ASSERT_TRUE(stream.IsOk());
    wxFileConfig config(stream);
    config.SetPath("/FileManager");
    std::vector<std::string> seen;
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie))
        seen.push_back(U8(name) + "=" + U8(config.Read(name)));
    EXPECT_EQ((std::vector<std::string>{"top.txt=Work"}), seen);
}

// kill -9 in the middle of a folder's big file: the files before it are
// whole vault files that decrypt, the big one left nothing, and on a file
// system without unnamed files the temporaries it left in the vault's
// folder are gone after the next command.
TEST_F(FerroxctlFolders, KilledInTheMiddleOfAFolder)
{
    // More small files than a commit takes at once: some are in place
    // before the big one starts.
    for (int i = 0; i < 150; ++i)
        File("Tree/a/" + std::to_string(i) + ".txt", "small " + std::to_string(i));
    File("Tree/b/big.bin", "");
    ASSERT_EQ(0, ::truncate((Src() + "/Tree/b/big.bin").c_str(), 3000L * 1024 * 1024));
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed files" : "temporaries");
        ASSERT_EQ(0, std::system(("rm -rf '" + vaultDir_ + "' && mkdir '" + vaultDir_ + "'").c_str()));
        std::vector<std::string> env;
        if (!unnamed) {
            // Under AddressSanitizer its runtime then comes second.
            const char* asan = std::getenv("ASAN_OPTIONS");
            env.push_back(std::string("LD_PRELOAD=") + NO_TMPFILE_PRELOAD);
            env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
        }
        const pid_t pid = Spawn({"encrypt", "--vault", "vault", "--key", "Work", "src/Tree"}, env);
        // Killed once the big file's output has grown and a commit put
        // small files in place.
        bool seen = false;
        for (int i = 0; i < 4000 && !seen; ++i) {
            seen = OutputGrowing(pid, vaultDir_ + "/Tree/b") && Placed(vaultDir_ + "/Tree/a") >= 128;
            if (!seen)
                ::usleep(2000);
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(seen);
        const auto left = TreeOf(vaultDir_);
        if (!unnamed) {
            bool temporary = false;
            for (const auto& entry : left)
                temporary = temporary || entry.first.find(".ferrox-") != std::string::npos;
            EXPECT_TRUE(temporary);
        }
        // Every vault file there is whole: it decrypts to its source.
        size_t whole = 0;
        for (const auto& entry : left) {
            const std::string& path = entry.first;
            if (path.back() == '/' || path == "vault.conf" || path.find(".ferrox-") != std::string::npos)
                continue;
            EXPECT_NE("Tree/b/big.bin", path);
            EXPECT_EQ(ReadBytes(wxString::FromUTF8((Src() + "/" + path).c_str())), Opened(path)) << path;
            ++whole;
        }
        EXPECT_GE(whole, 128u);
        // The next command on the vault leaves no temporary.
        const CtlRun next = Ctl({"verify", "--vault", "vault"});
        for (const auto& entry : TreeOf(vaultDir_))
            EXPECT_EQ(std::string::npos, entry.first.find(".ferrox-")) << entry.first;
        (void)next;
    }
}

} // namespace
