/*
 * Keeps the key name of a vault file as an entry in the vault's own vault.conf. Recording and
 * forgetting change one entry and then save at once, while lookups only read. Listing the
 * directory goes by the disk alone and doesn't consult these entries.
 */
#include "vault/VaultIndex.h"

#include <wx/dir.h>

namespace fx {

namespace {
const wxString kGroup = "/FileManager/";
}

VaultIndex::VaultIndex(const wxString& vaultDir)
    : file_(OpenConfigFile(vaultDir + "/vault.conf"))
{
}

VaultIndex::~VaultIndex() = default;  // the file object saves pending changes

wxString VaultIndex::KeyFor(const wxString& fileName) const
{
    return ReadVerbatim(file_.get(), kGroup + fileName, "Unknown");
}

void VaultIndex::Record(const wxString& fileName, const wxString& keyName)
{
    file_->Write(kGroup + fileName, keyName);
    Save();
}

void VaultIndex::Forget(const wxString& fileName)
{
    file_->DeleteEntry(kGroup + fileName, true);
    Save();
}

bool VaultIndex::Save()
{
    return file_->Save();
}

// Appends to names without clearing it first; on false, names is left untouched.
bool ListVaultFiles(const wxString& dir, std::vector<wxString>* names)
{
    wxDir d;
    if (!wxDir::Exists(dir) || !d.Open(dir))
        return false;
    wxString name;
    // Without wxDIR_HIDDEN the names starting with "." are skipped.
    for (bool more = d.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = d.GetNext(&name)) {
        if (name != "vault.conf")
            names->push_back(name);
    }
    return true;
}

} // namespace fx
