// SPDX-License-Identifier: Apache-2.0
// The vault index "vault.conf": file name -> key name, group "FileManager".
// A file in a folder of the vault is named by its path, "Photos/2024/a.jpg",
// and recorded in its folder's group: "[FileManager/Photos/2024]" holds
// "a.jpg=key name", so a reader that knows only "FileManager" does not see
// it.  An index of a vault without folders keeps its form byte for byte.
//
// Several processes (the window, ferroxctl, other computers through a sync
// service) change one index, so changes are kept as pending entries and
// applied as a locked transaction on the file as it is on disk (see
// SharedConfig.h): nothing another process recorded in the meantime is lost.
// An index the reader cannot read faithfully (see ConfigDocument.h), or one
// that is not a regular file or too large, is left as it is: a save is
// refused and said once, in the log.  A vault.conf that is a symbolic link
// is not followed; the next save replaces the link.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/config/ConfigDocument.h"
#include "core/keys/KeyRecord.h"

namespace fx {

class VaultIndex {
public:
    // The file is read when an entry is first asked for (a missing file
    // reads empty): adding files to a vault needs none of its entries.
    explicit VaultIndex(const wxString& vaultDir);
    ~VaultIndex();                                    // saves pending changes
    VaultIndex(const VaultIndex&) = delete;
    VaultIndex& operator=(const VaultIndex&) = delete;

    // The entry "/FileManager/" + name (not expanded), none when the index
    // has none: the file as read when first asked after opening or the
    // last save, with the pending changes.  Safe from several threads at once.
    // A name the index cannot hold (see IndexCanHold) has no entry: it is
    // never recorded, looked up or forgotten.  Every name here may be a
    // path (see IndexCanHoldPath): a file in a folder of the vault.
    [[nodiscard]] std::optional<wxString> EntryFor(const wxString& fileName) const;
    // The same for a name as the folder holds it, the key in UTF-8 too.
    [[nodiscard]] std::optional<std::string> EntryForBytes(const std::string& fileName) const;
    // EntryFor's key, "Unknown" when none (which an entry of that name
    // reads alike: where none must be told apart, ask EntryFor).
    [[nodiscard]] wxString KeyFor(const wxString& fileName) const;
    // Reads the file now when no entry has been asked for since opening or
    // the last save (as the first KeyFor would); from any thread.
    void ReadEntries() const;
    // The same for the entries of files in the vault's folders (read when a
    // path is first looked up).
    void ReadPathEntries() const { (void)KeyOfFoldedPath(std::string()); }  // a look-up of no file
    // Lets go of the entries read (the index of a large vault takes room);
    // the next KeyFor reads the file again.  Not while another thread looks
    // entries up.
    void DropEntries() const;

    // Each of these saves at once.
    void Record(const wxString& fileName, const wxString& keyName);
    void Forget(const wxString& fileName);           // the group goes with its last entry

    // Batches: Note keeps the change pending; SaveIfDue saves when the last
    // save is a second old or more; Save applies every pending change now.
    //
    // A save also heals what a sync service did to the index:
    //  - It takes in, from the conflict copies of the index left in the
    //    folder, the entries the index lacks, and then removes those copies.
    //    A copy larger than kMostCopyBytes is left as it is (not merged, not
    //    removed) and said once, in the log.
    //  - An entry a copy holds for a file that is not there (yet: a sync
    //    service may bring the index before the file) is kept as an entry
    //    and awaited: the group "Awaited" notes since when, as "name=seconds
    //    since 1970".  A save that finds the file there lets the note go; one
    //    that finds it still missing kAwaitFor after the note drops entry and
    //    note.  Readers that know only "FileManager" never look at "Awaited",
    //    and an index with nothing awaited holds no such group.
    //  - A path is healed as a name is: a copy's entries in the groups of
    //    folders are taken in, awaited ones are noted in the groups of
    //    "Awaited" by folder ("[Awaited/Photos]"), and the pass over every
    //    file goes through the vault's folders (never through a link).
    //  - It writes, for a vault file whose header names a key, that key when
    //    the index has no entry for it or one that does not fit the header
    //    (a sync service kept one computer's file and another's index, or
    //    lost a copy of the index).  Headers are read only for the files
    //    without an entry, those a copy names with another key, those a
    //    listing found contradicted (CheckHeaderOf), and those changed (by
    //    their ctime) since the index was last written on this computer:
    //    one look-up and one fstatat per file (some 0.25 s for 100,000
    //    files), and one header read per such file.  That pass over every
    //    file runs on the first save and then at most every kScanEvery; the
    //    files a copy, a note or a listing names are checked on every save.
    //    A name cut to the header's 16 bytes is completed from the names
    //    KnowKeys gave; without one that fits, a contradicting entry goes
    //    (the listing then shows the header's key) and no entry is made.
    void Note(const wxString& fileName, const wxString& keyName);
    [[nodiscard]] bool SaveIfDue();
    [[nodiscard]] bool Save();
    bool HasPending() const { return !pending_.empty(); }

    // The keychain's key names, to complete a header's cut key name.
    void KnowKeys(std::vector<wxString> names) { keyNames_ = std::move(names); }
    void KnowKeysOf(const std::vector<KeyRecord>& keys)
    {
        std::vector<wxString> names;
        names.reserve(keys.size());
        for (const KeyRecord& key : keys)
            names.push_back(key.name);
        KnowKeys(std::move(names));
    }
    // Has the next save read the header of `fileName` (the listing found an
    // entry its header contradicts, which the save's own choice of headers
    // may not reach); from any thread.
    void CheckHeaderOf(const wxString& fileName) const;

    static constexpr uint64_t kMostCopyBytes = 8 * 1024 * 1024;  // about 150,000 entries
    static constexpr std::chrono::seconds kAwaitFor{30 * 24 * 3600};  // 30 days
    static constexpr std::chrono::seconds kScanEvery{10};

private:
    wxString path_;
    // The entries of the file as read on the first KeyFor (from whichever
    // thread asks first); none before, and none after a save.  Only what a
    // look-up needs is kept: each entry's folded name and its key.
    struct Entries;
    const Entries& Read() const;
    // The file's key for a name folded as the reader matches names.
    std::optional<std::string> KeyOfFolded(const std::string& folded) const;
    // The same for a path in a folder of the vault ("Photos/a.jpg").
    std::optional<std::string> KeyOfPath(const wxString& path) const;
    // The same for a path folded as the reader matches names.
    std::optional<std::string> KeyOfFoldedPath(const std::string& folded) const;
    mutable std::mutex readLock_;
    mutable std::unique_ptr<const Entries> entries_;
    bool reported_ = false;  // a refused save was said
    // File name -> (recorded, key name); not recorded means "forget".
    std::map<wxString, std::pair<bool, wxString>> pending_;
    std::chrono::steady_clock::time_point lastSave_;
    bool saved_ = false;
    std::vector<wxString> keyNames_;
    mutable std::mutex checkLock_;
    mutable std::set<wxString> toCheck_;  // see CheckHeaderOf
    std::chrono::steady_clock::time_point lastScan_;  // of every file's header need
    bool scanned_ = false;
    std::vector<wxString> reportedCopies_;  // copies said to be too large
};

// True when `name` is not empty and round-trips through UTF-8: a name the
// system handed over undecodable comes back with replacement characters or
// not at all, and cannot be addressed again.
bool ValidUtf8Name(const wxString& name);

// True when "vault.conf" keeps `name` as an entry faithfully, for the
// toolkit's reader and this program's alike: valid UTF-8, not empty, no
// leading "!" (the toolkit's mark of a locked entry), no trailing blank (the
// readers trim it) and no line break.  Other names of the vault's files are
// kept out of the index; they are listed with the key their header names.
bool IndexCanHold(const wxString& name);
// The same for a name as the folder holds it (UTF-8 not checked).
bool IndexCanHoldBytes(const std::string& name);
// True when "vault.conf" keeps the file at `path` (relative to the vault,
// "Photos/2024/a.jpg"): every segment one the index can hold, none "." or
// "..", none empty (no leading, trailing or doubled "/").
[[nodiscard]] bool IndexCanHoldPath(const wxString& path);

// True for the name of a file that is being written or was left by a
// writer that stopped: a temporary of this program (see TempFiles.h) or a
// sync service's partial download (Syncthing's ".syncthing.NAME.tmp", which
// it never copies to other computers).  Never one of the vault's files.
bool IsTemporaryName(const std::string& name);

// The names a vault directory lists, in file-system order: plain files,
// never "vault.conf" nor a sync service's conflict copy of it, nor a
// temporary.  False when it cannot be opened.
[[nodiscard]] bool ListVaultFiles(const wxString& dir, std::vector<wxString>* names);
// True when `dir` holds files the vault would list but no "vault.conf": a
// folder of the user's own files, not a vault (yet).
bool IsPlainFolder(const wxString& dir);

// The two steps of ListVaultFiles.  ReadVaultFolder: every name of `dir`,
// as the folder holds it, of a plain file (or a link to one) that is no
// temporary; false when the folder cannot be opened.  IsVaultFileName:
// whether such a name, read as UTF-8 (empty when it is not), is one of the
// vault's files.
// `folders`, when given, receives the names of the folders it holds (never
// a link to one).
[[nodiscard]] bool ReadVaultFolder(const wxString& dir, std::vector<std::string>* bytes,
                                   std::vector<std::string>* folders = nullptr);
bool IsVaultFileName(const wxString& text);

} // namespace fx
