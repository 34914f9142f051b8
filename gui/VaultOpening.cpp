#include "gui/VaultOpening.h"

#include <memory>
#include <new>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "core/config/Keychain.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultIndex.h"
#include "gui/ferList.h"

const wxString kNotSet = "Not Set";

namespace {

const char* const kRememberedDirKey = "/General/vaultDir";

void ShowError(ferList* list, const wxString& caption, const wxString& text)
{
    wxMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, list);
}

// Where the vault directory comes from when the path to open is missing.
enum class Settled { Ready, Failed, Cancelled };

Settled SettleMissingPath(ferList* list, wxString& path, wxString& dir, bool noDropboxPrompt)
{
    wxConfigBase* cfg = fx::Keychain();
    dir = cfg->Read(kRememberedDirKey, wxString());
    if (dir.empty() || !wxDirExists(dir)) {
        if (noDropboxPrompt)
            return Settled::Failed;
        wxDirDialog picker(list, "Find and Select Your Dropbox Folder", wxEmptyString,
                           wxDD_DEFAULT_STYLE);
        if (picker.ShowModal() != wxID_OK)
            return Settled::Cancelled;
        path = picker.GetPath();
        dir = path + "/Ferrox";
    }
    // With a remembered directory the path itself is still missing, and says so here.
    if (!wxDirExists(path)) {
        ShowError(list, "Directory Does Not Exist", "The directory " + path + " does not exist.");
        return Settled::Failed;
    }
    cfg->Write(kRememberedDirKey, dir);
    fx::SaveKeychain();
    return Settled::Ready;
}

bool EnsureVaultDirectory(ferList* list, const wxString& dir)
{
    if (wxDirExists(dir))
        return true;
    const int answer = wxMessageBox("I would like to create a directory at " + dir + ".  May I?",
                                    "Create Vault?", wxYES_NO | wxICON_QUESTION, list);
    if (answer != wxYES)
        return false;
    // One level only; the process's file-creation mask applies.  The toolkit logs a failure.
    if (!wxMkdir(dir, 0777)) {
        ShowError(list, "Could Not Create Directory", "Could not create the directory " + dir);
        return false;
    }
    return true;
}

} // namespace

wxString openVault(ferList* list, wxString& path, bool dropboxRoot, bool noDropboxPrompt,
                   bool keepListShown)
{
    const auto fail = [&]() {
        if (!keepListShown)
            list->Hide();
        return kNotSet;
    };

    wxString dir = dropboxRoot ? path + "/Ferrox" : path;
    list->Show();

    if (!wxDirExists(path)) {
        switch (SettleMissingPath(list, path, dir, noDropboxPrompt)) {
        case Settled::Ready: break;
        case Settled::Failed: return fail();
        case Settled::Cancelled: return kNotSet;  // the list stays as it is
        }
    }

    if (!EnsureVaultDirectory(list, dir))
        return fail();

    list->vaultDir = dir;
    std::vector<wxString> names;
    if (!fx::Vault::Open(dir, &names)) {  // also removes stale temporaries
        // The list keeps its rows and the previous vault's index.
        ShowError(list, "Could Not Open Directory", "Could not open the directory " + dir);
        return fail();
    }

    if (list->vaultIndex) {
        list->vaultIndex.reset();  // writes the previous vault's index if it changed
        list->ClearRows();
    }
    list->vaultIndex.reset(new (std::nothrow) fx::VaultIndex(dir));
    if (!list->vaultIndex) {
        ShowError(list, "Could Not Create File", "Could not create the vault config file");
        return fail();
    }

    for (const wxString& name : names)
        list->AppendRow(dir + "/" + name, name, list->vaultIndex->KeyFor(name));
    return dir;
}
