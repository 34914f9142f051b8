// SPDX-License-Identifier: Apache-2.0
// Configuration files that several processes share (the keychain, a vault's
// index): read as they are on disk now, and changed only by transactions.
//
// A transaction resolves a symbolic link to the real file, takes an
// exclusive lock on the folder that holds it (the file itself is replaced by
// the rename, so a lock on it would not hold), reads the bytes as they are
// now, applies one change, writes a new owner-only temporary file, flushes it
// to disk, renames it over the file, flushes the folder and releases the
// lock.  A temporary left by a killed writer is removed by the next
// transaction in that folder.
#pragma once

#include <functional>
#include <memory>

#include <wx/fileconf.h>
#include <wx/string.h>

namespace fx {

// A configuration held in memory only: it never writes itself anywhere.
// Reading expands environment variables as the toolkit does; use
// ReadVerbatim for values that must come back exactly.
std::unique_ptr<wxFileConfig> ParseConfig(const wxString& text);
// The text a configuration is saved as.
wxString ConfigText(wxFileConfig& config);

// A configuration file's content as it is on disk now.
struct ConfigSnapshot {
    bool exists = false;            // false: no file (an empty configuration)
    std::unique_ptr<wxFileConfig> config;
    int badLine = 0;                // first line that is not UTF-8 (1-based); 0: all valid
};

enum class ConfigStatus {
    Ok,
    Busy,        // another process held the lock for too long
    Vanished,    // the file existed and is gone; nothing was created
    NotUtf8,     // the file is not valid UTF-8 (line in `badLine`); it is read-only
    ReadFailed,  // the file could not be read (err)
    WriteFailed, // the new file could not be written, flushed or renamed (err)
    Abandoned,   // the change itself declined to apply; nothing was written
};

struct ConfigResult {
    ConfigStatus status = ConfigStatus::Ok;
    wxString path;   // the real file
    int err = 0;     // system error number, if any
    int badLine = 0;
    bool ok() const { return status == ConfigStatus::Ok; }
};

// Reads `path` now.  Lines that are not valid UTF-8 are left out (and the
// first is reported); a leading byte-order mark is accepted.  A missing file
// reads as an empty configuration.
ConfigResult ReadConfigFile(const wxString& path, ConfigSnapshot* snapshot);
// The same, as text: the decoded lines, without parsing them.
ConfigResult ReadConfigText(const wxString& path, wxString* text, bool* exists);

struct ConfigChangeOptions {
    bool mayCreate = true;     // false: a missing file is Vanished, not created
    bool createFolder = false; // make a missing parent folder (owner-only) first
    int waitMs = 5000;         // how long to wait for another process's lock
};

// Applies one change as a transaction.  `apply` sees the configuration as it
// is on disk under the lock and returns false to abandon the change.  The
// file is rewritten only when the text changed.
ConfigResult ChangeConfigFile(const wxString& path, const std::function<bool(wxFileConfig&)>& apply,
                              const ConfigChangeOptions& options = ConfigChangeOptions());
// The same transaction on the text: `apply` sees the decoded text as it is on
// disk under the lock (`exists` false: no file, empty text) and sets `after`.
// The file is rewritten when it did not exist or the text changed.
ConfigResult ChangeConfigText(const wxString& path,
                              const std::function<bool(const wxString& before, bool exists, wxString* after)>& apply,
                              const ConfigChangeOptions& options = ConfigChangeOptions());

// `path` with every symbolic link resolved (also for a file not there yet,
// whose folder exists), made absolute.
wxString RealPath(const wxString& path);

} // namespace fx
