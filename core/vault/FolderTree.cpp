// SPDX-License-Identifier: Apache-2.0
#include "core/vault/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/config/SharedConfig.h"  // RealPath (until it joins the paths of core/io)
#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/keys/KeyStore.h"  // PrintableName
#include "core/vault/VaultIndex.h"  // ValidUtf8Name

namespace fx {

namespace {

// True when `inner` lies below `outer` (both real paths).
bool IsBelow(const wxString& inner, const wxString& outer)
{
    // The root already ends in its slash, so the test below would fail for it: with "/home" it
    // would find 'h' at index 1, not '/'.
    if (outer == "/")
        return inner != "/";
    // The slash after the prefix keeps siblings apart: "/data/ab" starts with "/data/a" but has
    // 'b' at index 7. Equal paths fail on the length, which also keeps the index in range.
    return inner.length() > outer.length() && inner.StartsWith(outer) && inner[outer.length()] == '/';
}

// Needs a mode read without following links, or Link could not come out. A regular file or a
// folder would end as Other, so KindOf takes both out first.
TreeSkip SkipOfMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return TreeSkip::Link;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return TreeSkip::Device;
    if (S_ISFIFO(mode))
        return TreeSkip::Fifo;
    if (S_ISSOCK(mode))
        return TreeSkip::Socket;
    return TreeSkip::Other;
}

// What an entry of a folder is, from the folder's own listing where it says
// (most file systems do), else from a look at the entry itself.
enum class Kind { File, Folder, Skip, Gone };

Kind KindOf(int dirFd, const dirent& entry, TreeSkip* why)
{
    switch (entry.d_type) {
    case DT_REG: return Kind::File;
    case DT_DIR: return Kind::Folder;
    case DT_LNK: *why = TreeSkip::Link; return Kind::Skip;
    case DT_CHR:
    case DT_BLK: *why = TreeSkip::Device; return Kind::Skip;
    case DT_FIFO: *why = TreeSkip::Fifo; return Kind::Skip;
    case DT_SOCK: *why = TreeSkip::Socket; return Kind::Skip;
    default: break;
    }
    struct stat st;
    // A link must be seen as a link here too, just as DT_LNK reports it above.
    if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Gone;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    *why = SkipOfMode(st.st_mode);
    return Kind::Skip;
}

// Fills one tree depth first: Walk lists a folder and Descend opens a subfolder and calls Walk on
// it. Folders are opened by descriptor and single name; the joined paths, which begin with the
// tree's root name, only go into the result. Each level keeps its descriptor open while the levels
// below it are walked.
class Walker {
public:
    explicit Walker(FolderTree* tree) : tree_(tree) {}

    // Lists the folder open as `dirFd` (which it takes over) at `path`;
    // true when it holds a file or a folder that the tree keeps.
    bool Walk(int dirFd, const std::string& path)
    {
        DirHandle dir(dirFd >= 0 ? ::fdopendir(dirFd) : nullptr);
        if (!dir) {
            // Saved before close can change it. For a negative dirFd this is still the error of
            // the caller's failed call.
            const int err = errno;
            if (dirFd >= 0)
                ::close(dirFd);
            Skip(path, TreeSkip::Unreadable, SysText(err));
            return false;
        }
        bool holds = false;
        for (;;) {
            // readdir returns null both at the end and on an error; only errno tells them apart,
            // so it is cleared before each call.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0)
                    Skip(path, TreeSkip::Unreadable, SysText(errno));
                break;
            }
            const char* name = entry->d_name;
            // Only "." and ".." are passed over, as they would lead the walk in circles or out of
            // the folder; names such as ".x" and "..x" go on.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            std::string below = path;
            below += '/';
            below += name;
            // A folder with such a name is not entered either, so one note stands for all it
            // holds. The note keeps the raw bytes, which PrintablePath escapes later.
            if (!StrictUtf8(name, std::strlen(name))) {
                Skip(std::move(below), TreeSkip::BadName);
                continue;
            }
            TreeSkip why = TreeSkip::Other;
            switch (KindOf(dirFd, *entry, &why)) {
            case Kind::File:
                tree_->files.push_back(std::move(below));
                holds = true;
                break;
            case Kind::Folder:
                // Descend stands first, so that it runs even when `holds` is already true.
                holds = Descend(dirFd, name, std::move(below)) || holds;
                break;
            case Kind::Skip: Skip(std::move(below), why); break;
            case Kind::Gone: break;  // removed while the walk ran
            }
        }
        return holds;
    }

private:
    // The folder `name` of `dirFd`: walked, and kept as an empty folder
    // when it holds nothing; true when the tree keeps it.
    bool Descend(int dirFd, const char* name, std::string path)
    {
        // Never through a link, even one put in the folder's place since
        // the folder was listed.
        const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            const int err = errno;
            struct stat st;
            if (err == ENOENT)
                return false;  // removed while the walk ran
            // The entry is no longer the folder that was listed, so it is looked at again: a
            // regular file now in its place is kept as a file, anything else is noted as skipped.
            if ((err == ELOOP || err == ENOTDIR) && ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISREG(st.st_mode)) {
                    tree_->files.push_back(std::move(path));
                    return true;
                }
                Skip(std::move(path), SkipOfMode(st.st_mode));
                return false;
            }
            Skip(std::move(path), TreeSkip::Unreadable, SysText(err));
            return false;
        }
        // Walk is also false when everything inside was skipped: a folder with nothing but links
        // is kept as an empty one. `path` may be moved only after Walk, which reads it by
        // reference.
        if (!Walk(sub, path))
            tree_->emptyFolders.push_back(std::move(path));
        return true;
    }

    void Skip(std::string path, TreeSkip why, const wxString& reason = wxString())
    {
        tree_->skipped.push_back(TreeSkipped{std::move(path), why, reason});
    }

    FolderTree* tree_;
};

// Builds a tree without entries. Callers pass the names as they are, since they are made printable
// here.
FolderTree Refused(FolderRefusal refusal, const wxString& folder, const wxString& vault = wxString(),
                   const wxString& reason = wxString())
{
    FolderTree tree;
    tree.refusal = refusal;
    tree.sentence = FolderRefusalText(refusal, PrintableName(folder), PrintableName(vault), reason);
    return tree;
}

} // namespace

wxString TreeSkipped::Text() const
{
    return TreeSkipText(why, PrintablePath(path), reason);
}

FolderTree WalkFolder(const wxString& folder, const VaultFolders& vaults)
{
    const wxString given = TrimDir(folder);
    // The folder as the user named it: a link given as the folder is followed.
    Fd fd(::open(OsPath(given).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return Refused(FolderRefusal::Unreadable, given, wxString(), SysText(errno));
    // Asked of the open descriptor first, so that the checks below concern the folder that will be
    // walked.
    wxString real = RealPathOf(fd.get());
    if (real.empty())
        real = RealPath(given);
    wxString name = BaseName(given);
    // A folder given as "." has no name of its own to store: with the real path "/data/a" the root
    // becomes "a".
    if (name.empty() || name == "." || name == "..")
        name = BaseName(real);
    if (!ValidUtf8Name(name))
        return Refused(FolderRefusal::BadName, given);

    std::vector<wxString> folders;
    // The target comes first, so it is the vault named when a registered one matches as well.
    if (!vaults.target.empty())
        folders.push_back(vaults.target);
    for (const wxString& registered : vaults.registered)
        if (!registered.empty())
            folders.push_back(registered);
    for (const wxString& vault : folders) {
        const wxString shown = TrimDir(vault);
        // Both sides are compared as real paths, so a link cannot hide a match, while the sentence
        // shows the vault as it was given. For the folder "/data/a", the vault "/data/a" gives
        // IsVault, "/data" InsideVault and "/data/a/v" HoldsVault.
        const wxString realVault = RealPath(shown);
        if (real == realVault)
            return Refused(FolderRefusal::IsVault, given, shown);
        if (IsBelow(real, realVault))
            return Refused(FolderRefusal::InsideVault, given, shown);
        if (IsBelow(realVault, real))
            return Refused(FolderRefusal::HoldsVault, given, shown);
    }

    FolderTree tree;
    tree.root = name.utf8_string();
    Walker walker(&tree);
    // Walk takes over the descriptor it gets, so it gets a duplicate and `fd` keeps its own. If
    // duplicating fails, Walk gets -1 and notes the root as unreadable.
    if (!walker.Walk(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0), tree.root))
        tree.emptyFolders.push_back(tree.root);
    // readdir promises no order; sorting by bytes makes the result independent of it.
    std::sort(tree.files.begin(), tree.files.end());
    std::sort(tree.emptyFolders.begin(), tree.emptyFolders.end());
    std::stable_sort(tree.skipped.begin(), tree.skipped.end(),
                     [](const TreeSkipped& a, const TreeSkipped& b) { return a.path < b.path; });
    return tree;
}

wxString PrintablePath(const std::string& bytes)
{
    wxString out;
    std::string run;  // UTF-8 not yet shown
    const auto flush = [&] {
        if (!run.empty())
            out += PrintableName(FromStrictUtf8(run));
        run.clear();
    };
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the length of the sequence: 0xc3 >> 5 is 6, so 2 bytes; 0x80 and
        // 0xff match nothing and give 0, which sends them to the escape below.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length && i + length <= bytes.size() && StrictUtf8(bytes.data() + i, length)) {
            run.append(bytes, i, length);
            i += length;
            continue;
        }
        // The text collected so far goes out before the escape, to keep the order: the bytes 'a',
        // 0xff, 'b' become a\xffb. Only one byte is consumed, so the next one is tried afresh as a
        // lead.
        flush();
        out += wxString::Format("\\x%02x", static_cast<unsigned>(lead));
        ++i;
    }
    flush();
    return out;
}

} // namespace fx
