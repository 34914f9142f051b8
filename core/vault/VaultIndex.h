// The vault index "vault.conf": file name -> key name, group "FileManager".
#pragma once

#include <memory>
#include <vector>
#include <wx/string.h>

#include "core/config/Keychain.h"

namespace fx {

class VaultIndex {
public:
    explicit VaultIndex(const wxString& vaultDir);   // a missing file reads empty
    ~VaultIndex();                                    // saves pending changes

    // "/FileManager/" + name, default "Unknown" (not written back, not expanded).
    wxString KeyFor(const wxString& fileName) const;
    // Each change is saved at once.
    void Record(const wxString& fileName, const wxString& keyName);
    void Forget(const wxString& fileName);           // the group goes with its last entry
    bool Save();

private:
    std::unique_ptr<ConfigFile> file_;
};

// The names a vault directory lists, in file-system order: plain files, no
// names starting with ".", never "vault.conf".  False when it cannot be opened.
bool ListVaultFiles(const wxString& dir, std::vector<wxString>* names);

} // namespace fx
