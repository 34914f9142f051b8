// SPDX-License-Identifier: Apache-2.0
#include "gui/PickerFolder.h"

#include <gtk/gtk.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

namespace {
wxString& LastUsed()
{
    static wxString folder;
    return folder;
}

// GTK's chooser puts the working directory among its places each time it
// is mapped, unless that is the home folder.  Taken away again right after.
extern "C" void ForgetWorkingDirectory(GtkWidget* chooser, gpointer)
{
    gchar* cwd = g_get_current_dir();
    if (!wxFileName::DirName(wxString::FromUTF8(cwd)).SameAs(wxFileName::DirName(wxGetHomeDir())))
        gtk_file_chooser_remove_shortcut_folder(GTK_FILE_CHOOSER(chooser), cwd, nullptr);
    g_free(cwd);
}

void ListNoWorkingDirectory(wxDialog& dialog)
{
    GtkWidget* widget = dialog.GetHandle();
    if (!widget || !GTK_IS_FILE_CHOOSER(widget))
        return;
    // Once per dialog, however often it is shown.
    if (g_signal_handler_find(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                              reinterpret_cast<gpointer>(ForgetWorkingDirectory), nullptr) == 0)
        g_signal_connect_after(widget, "map", G_CALLBACK(ForgetWorkingDirectory), nullptr);
}

// Sees every modal dialog before it is shown and prepares the pickers.
class PickerHook : public wxModalDialogHook {
public:
    PickerHook() { Register(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dialog)
            PreparePicker(*dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

PickerHook g_pickerHook;
} // namespace

wxString PickerStartFolder()
{
    // A folder used earlier may have gone meanwhile.
    if (!LastUsed().empty() && wxDirExists(LastUsed()))
        return LastUsed();
    return wxGetHomeDir();
}

void RememberPickerFolder(const wxString& folder)
{
    if (!folder.empty())
        LastUsed() = folder;
}

bool PreparePicker(wxDialog& dialog)
{
    if (auto* files = dynamic_cast<wxFileDialog*>(&dialog)) {
        // Without a folder the chooser opens on the working directory or
        // on its recent files.
        if (files->GetDirectory().empty())
            files->SetDirectory(PickerStartFolder());
    } else if (auto* folders = dynamic_cast<wxDirDialog*>(&dialog)) {
        // The toolkit's folder picker does not tell which folder it was
        // given: every one starts in the start folder.
        folders->SetPath(PickerStartFolder());
    } else {
        return false;
    }
    ListNoWorkingDirectory(dialog);
    return true;
}
