// SPDX-License-Identifier: Apache-2.0
// Configuration files that several processes share (the keychain, a vault's
// index): read as they are on disk now, and changed only by transactions.
//
// Every read goes through one reader (ConfigDocument.h), whose view is the
// toolkit's.  Only a regular file is read, opened without waiting (a pipe
// never blocks the program) and only up to a size limit.  A file the reader
// finds a fault in is only read: every change of it is refused.
//
// A transaction finds the real file (a keychain's symbolic link is
// followed; an index's is not, and is replaced), takes an exclusive lock on
// the folder that holds it (the file itself is replaced, so a lock on it
// would not hold), reads the bytes as they are now, applies one change,
// writes the new text as an unseen owner-only file, flushes it to disk, puts
// it in place of the file, flushes the folder and releases the lock.  A
// change that would make the file larger than the reader reads is refused
// before anything is written.  Programs that take no lock (an editor, a
// sync service) are met by a last look before the rename: when the file is
// no longer the one read (another entry, size, time or content), it is read
// again and the change applied anew; a file found empty is waited for
// briefly, and one emptied since this process read it is not written over.
// A temporary left by a killed writer is removed by the next transaction in
// that folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/fileconf.h>
#include <wx/string.h>

#include "core/config/ConfigDocument.h"

namespace fx {

// What kind of file is read: it decides the size limit, whether a symbolic
// link is followed and which names are checked for their letter case.
enum class ConfigKind {
    Keychain,  // the keychain and key files: at most 16 MiB, a link is followed
    Index,     // a vault's vault.conf: at most 64 MiB, a link is not followed
};
uint64_t ConfigSizeLimit(ConfigKind kind);
// The most lines it may have (what the reader holds grows with them).
uint64_t ConfigLineLimit(ConfigKind kind);

// A configuration held in memory only: it never writes itself anywhere.
// Reading expands environment variables as the toolkit does; use
// ReadVerbatim for values that must come back exactly.  For reading only:
// changes go through ChangeConfigDocument.
std::unique_ptr<wxFileConfig> ParseConfig(const wxString& text);
// The text a configuration is saved as.
wxString ConfigText(wxFileConfig& config);

// A configuration file's content as it is on disk now.
struct ConfigSnapshot {
    bool exists = false;            // false: no file (an empty configuration)
    // The toolkit's reading of it; for a file with a fault, of what the
    // reader made of it (the lines it could not read left out).
    std::unique_ptr<wxFileConfig> config;
    std::unique_ptr<ConfigDocument> document;  // the reader's view
    ConfigFault fault;              // the file's first fault; it is then read-only
    int badLine = 0;                // that fault's line; 0: none
};

enum class ConfigStatus {
    Ok,
    Busy,        // another process held the lock for too long
    Vanished,    // the file existed and is gone; nothing was created
    Faulty,      // the reader found a fault (`fault`, line in `badLine`): the file is read-only
    NotUtf8 = Faulty,
    NotRegular,  // a folder, pipe, device or socket: not read, not changed
    TooLarge,    // above the size or line limit: not read, not changed
    ReadFailed,  // the file could not be read (err)
    WriteFailed, // the new file could not be written, flushed or renamed (err)
    Abandoned,   // the change itself declined to apply; nothing was written
};

// Why a transaction refused a change of a file it could read.
enum class ConfigRefusal {
    None,
    WouldBeTooLarge,  // TooLarge: the change would take the file over the size or line limit
    Emptied,          // Busy: the file was emptied since it was read here, and stayed empty
    KeptChanging,     // Busy: another program changed the file each time before it was saved
};

struct ConfigResult {
    ConfigStatus status = ConfigStatus::Ok;
    ConfigRefusal refusal = ConfigRefusal::None;
    wxString path;   // the real file
    int err = 0;     // system error number, if any
    int badLine = 0;
    ConfigFault fault;
    ConfigKind kind = ConfigKind::Keychain;
    bool ok() const { return status == ConfigStatus::Ok; }
};

// What is wrong with the file, for a sentence that begins with the file:
// "is not valid UTF-8 (line 3)", "is not a regular file", "is larger than
// 16 MiB or 524288 lines", "would be larger than 16 MiB or 524288 lines with
// this change", "could not be read (Input/output error)"; for a file that was
// read with a fault, that fault; empty when nothing is wrong.
wxString ConfigProblem(const ConfigResult& result);

// Reads `path` now.  A missing file reads as an empty configuration.  On a
// fault the result is still Ok: the snapshot says where (`fault`).
ConfigResult ReadConfigFile(const wxString& path, ConfigSnapshot* snapshot,
                            ConfigKind kind = ConfigKind::Keychain);
// The same, the reader's view only.
ConfigResult ReadConfigDocument(const wxString& path, ConfigDocument* document, bool* exists,
                                ConfigKind kind = ConfigKind::Keychain);
// The same for a file that is only looked up: the entries of `group` are
// handed to `visit` as ConfigDocument::ScanEntries does, and no document is
// kept.  The file's faults are not looked for.
ConfigResult ScanConfigEntries(const wxString& path, ConfigKind kind, const wxString& group,
                               const ConfigDocument::EntryVisitor& visit);
// The same for `group` and every group below it (see ScanConfigTree).
ConfigResult ScanConfigTreeEntries(const wxString& path, ConfigKind kind, const wxString& group,
                                   const ConfigTreeVisitor& visit);

struct ConfigChangeOptions {
    bool mayCreate = true;     // false: a missing file is Vanished, not created
    bool createFolder = false; // make a missing parent folder (owner-only) first
    int waitMs = 5000;         // how long to wait for another process's lock
    ConfigKind kind = ConfigKind::Keychain;
    // Called, under the lock and before the file is read, with the name of
    // every entry of the file's folder (but the stale temporaries the
    // transaction removes): for a change that needs the folder's names.
    std::function<void(const char* name)> listed = nullptr;
};

// Applies one change as a transaction, the one way the shared files are
// written.  `apply` sees the reader's view of the file as it is on disk
// under the lock (`exists` false: no file, an empty document), changes it
// and returns false to abandon the change; every line it does not change
// stays as it is, byte for byte (its line end included).  The file is
// rewritten when it did not exist or its text changed; a file with a fault
// is not changed (Faulty), nor one the change would take over the size or
// line limit (TooLarge, WouldBeTooLarge).  When another program changes the
// file before the new one is in place, it is read again and `apply` called
// again (up to 5 times, then Busy, KeptChanging); a file emptied since this
// process read it is not written over (Busy, Emptied).  On success `saved`,
// when given, receives the document as the file now holds it.
ConfigResult ChangeConfigDocument(const wxString& path,
                                  const std::function<bool(ConfigDocument&, bool exists)>& apply,
                                  const ConfigChangeOptions& options = ConfigChangeOptions(),
                                  std::unique_ptr<ConfigDocument>* saved = nullptr);

// The names of the keychain that the program reads, as it spells them (see
// SpellingRule): its groups, the keys' and vaults' groups and their entries.
wxString KeychainSpelling(const wxString& group, const wxString& name, bool isGroup);

} // namespace fx
