#include "core/config/VaultRegistry.h"

#include <wx/confbase.h>

namespace fx {

const char* const kNumVaultsKey = "/VaultManager/numVaults";
const char* const kCurVaultKey = "/VaultManager/curVault";

wxString VaultNameFromPath(const wxString& dir)
{
    const wxString component = dir.AfterLast('/');
    const size_t dot = component.rfind('.');
    if (dot == wxString::npos || dot == 0)
        return component;
    return component.substr(0, dot);
}

wxString VaultPathKey(int vault)
{
    return wxString::Format("/VaultManager/Vault%d/path", vault);
}

wxString VaultNameKey(int vault)
{
    return wxString::Format("/VaultManager/Vault%d/name", vault);
}

void CompactVaults(wxConfigBase* cfg, int vault, int numVaults)
{
    for (int i = vault; i < numVaults - 1; ++i) {
        cfg->Write(VaultPathKey(i), cfg->Read(VaultPathKey(i + 1), wxString()));
        cfg->Write(VaultNameKey(i), cfg->Read(VaultNameKey(i + 1), wxString()));
    }
}

} // namespace fx
