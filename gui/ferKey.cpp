// The key list: a sorted list box of key names over the keychain's key records.
#include "gui/ferKey.h"

#include <wx/arrstr.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "gui/ferKeyDialog.h"

ferKey* g_keyList = nullptr;

wxIMPLEMENT_DYNAMIC_CLASS(ferKey, wxListBox);

wxBEGIN_EVENT_TABLE(ferKey, wxListBox)
    EVT_CHAR(ferKey::OnKeyChar)
    EVT_LISTBOX_DCLICK(wxID_ANY, ferKey::EditKey)
wxEND_EVENT_TABLE()

namespace {

void Refuse(wxWindow* parent, const wxString& caption, const wxString& text)
{
    wxMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, parent);
}

} // namespace

ferKey::ferKey(wxWindow* parent)
    : wxListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(250, 120), 0, nullptr,
                wxLB_SORT | wxLB_SINGLE, wxDefaultValidator, "listBox")
{
    LoadKeys();
}

ferKey::~ferKey() = default;

void ferKey::LoadKeys()
{
    store_.Load();
    if (store_.Count() == 0)
        return;
    wxArrayString names;
    names.reserve(store_.Records().size());
    for (const fx::KeyRecord& r : store_.Records())
        names.push_back(r.name);
    Set(names);  // the list sorts them for display
}

wxString ferKey::SelectedName() const
{
    return GetStringSelection();
}

// The record behind the selected line: its index in the keychain, -1 when
// nothing (or nothing known) is selected.
int ferKey::SelectedRecord() const
{
    const int line = GetSelection();
    if (line == wxNOT_FOUND || store_.Count() < 1)
        return -1;
    return store_.IndexOf(GetString(line));
}

void ferKey::CreateKey()
{
    ferKeyDialog dialog(this, "Create Key", false);
    dialog.CreateControls();
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return;
        if (!store_.IsUnique(dialog.name)) {
            Refuse(this, "Not Unqiue", "The Key Name needs to be unique");
            continue;
        }
        // A vault file keeps 16 bytes of its key's name; a longer name could
        // not be found again when the file is decrypted.
        if (!fx::KeyNameFits(dialog.name)) {
            Refuse(this, "Name Too Long", "The Key Name can be at most 16 bytes long");
            continue;
        }
        break;
    }

    fx::KeyRecord record;
    record.name = dialog.name;
    record.type = dialog.keyType == fx::KeyPasswordBased ? fx::KeyPasswordBased : fx::KeyGenerated;
    if (record.type == fx::KeyPasswordBased)
        record.password = dialog.password;
    else if (!fx::GenerateKeyText(&record.password))
        return;
    store_.Append(record);
    Append(record.name);
}

void ferKey::EditKey(wxCommandEvent&)
{
    const int index = SelectedRecord();
    if (index < 0)
        return;
    fx::KeyRecord record = store_.Records()[index];

    ferKeyDialog dialog(this, "Edit Key", true);
    dialog.name = record.name;
    dialog.password = record.password;
    dialog.keyType = record.type;
    dialog.CreateControls();
    if (dialog.ShowModal() != wxID_OK)
        return;

    const bool wasGenerated = record.type != fx::KeyPasswordBased;
    if (dialog.keyType == fx::KeyPasswordBased) {
        record.type = fx::KeyPasswordBased;
        record.password = dialog.password;
    } else {
        record.type = fx::KeyGenerated;
        // A generated key's text must be the Base64 form of 32 random bytes:
        // a key that becomes generated gets a new one, as at creation; one
        // that stays generated keeps its own.
        if (!wasGenerated && !fx::GenerateKeyText(&record.password))
            return;
    }
    store_.Replace(index, record);
}

void ferKey::OnKeyChar(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (code != WXK_BACK && code != WXK_DELETE) {
        event.Skip();
        return;
    }
    const int line = GetSelection();
    const int index = SelectedRecord();
    if (index < 0)
        return;
    const wxString name = store_.Records()[index].name;
    const int answer = wxMessageBox("Are you sure you want to delete " + name + " from your key list?",
                                    "Delete Key?", wxYES_NO | wxICON_QUESTION, this);
    if (answer == wxNO)
        return;
    Delete(line);
    store_.Remove(index);
}

void ferKey::ExportKey()
{
    const wxString selected = SelectedName();
    if (selected.empty()) {
        Refuse(this, "Need Key", "You need to select a key to be exported");
        return;
    }
    wxFileDialog picker(this, "Where do you want to store the key", wxEmptyString, wxEmptyString,
                        "*.ini", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    // The toolkit here names its file dialogs itself; keep the given name.
    picker.SetName("filedlg");
    if (picker.ShowModal() != wxID_OK)
        return;
    // GTK's chooser may know the folder and the typed name before it can
    // give the full path; build it from the two then.
    wxString path = picker.GetPath();
    if (path.empty() && !picker.GetFilename().empty())
        path = wxFileName(picker.GetDirectory(), picker.GetFilename()).GetFullPath();
    const fx::KeyRecord* record = store_.FindKey(selected);
    if (!record || path.empty())
        return;
    fx::KeyStore::Export(*record, path);
}

bool ferKey::ImportKeys(const wxString& path)
{
    const fx::KeyStore::ImportResult result = store_.Import(path);
    for (const wxString& name : result.added)
        Append(name);
    for (const wxString& name : result.refused)
        Refuse(this, "Not Unqiue", "The Key Name " + name + " is not unique.  Not adding key.");
    return !result.added.empty();
}
