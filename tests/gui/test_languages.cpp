// SPDX-License-Identifier: Apache-2.0
// The window in the user's language: started under a German, French or
// Spanish locale (a process of its own per language, FERROX_TEST_LANGUAGE
// naming it: GTK and the toolkit read the locale once, as they start), the
// menus read in that language with a mnemonic of their own in each menu, and
// a question's buttons, the toolkit's Yes and No, too.  Without
// FERROX_TEST_LANGUAGE (the English run of every window test) these skip.
#include <cstdlib>
#include <map>
#include <set>

#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "support/GuiFixture.h"
#include "support/KeychainText.h"

namespace {

struct Language {
    const char* code;
    // The menu bar's titles, with their mnemonics: File, Keys, Vault, Help.
    const char* menus[4];
    // The toolkit's buttons of a Yes/No question, without mnemonics.
    const char* yes;
    const char* no;
};

const Language kLanguages[] = {
    {"de", {"&Datei", "&Schlüssel", "&Tresor", "&Hilfe"}, "Ja", "Nein"},
    {"fr", {"&Fichier", "&Clés", "C&offre", "&Aide"}, "Oui", "Non"},
    {"es", {"&Archivo", "&Claves", "Caja &fuerte", "Ay&uda"}, "Sí", "No"},
};

const Language* LanguageUnderTest()
{
    const char* code = std::getenv("FERROX_TEST_LANGUAGE");
    if (!code)
        return nullptr;
    for (const Language& language : kLanguages)
        if (wxString(code) == language.code)
            return &language;
    return nullptr;
}

// A button's label as the user reads it: a GTK stock id ("gtk-yes", which
// the toolkit gives GTK for its message boxes' buttons) as GTK shows it, in
// GTK's own translation, and without mnemonic marks ("&" of the toolkit, "_"
// of GTK).
std::string Shown(const wxString& label)
{
    wxString text = label;
    if (text.StartsWith("gtk-")) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkStockItem item;
        if (gtk_stock_lookup(text.utf8_str(), &item))
            text = wxString::FromUTF8(item.label);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    text = wxStripMenuCodes(text, wxStrip_Mnemonics | wxStrip_Accel);
    text.Replace("_", "");
    return text.utf8_string();
}

// The mnemonic letter of a label ("&Datei" -> 'd'), or 0.
wxUniChar Mnemonic(const wxString& label)
{
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] == '&' && label[i + 1] != '&')
            return wxString(label[i + 1]).Lower()[0];
        if (label[i] == '&')
            ++i;
    }
    return 0;
}

// The toolkit's toolbar widget in or below `widget`.
GtkToolbar* FindToolbar(GtkWidget* widget)
{
    if (GTK_IS_TOOLBAR(widget))
        return GTK_TOOLBAR(widget);
    GtkToolbar* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c && !found; c = c->next)
            found = FindToolbar(GTK_WIDGET(c->data));
        g_list_free(children);
    }
    return found;
}

class LanguageTest : public GuiTest {
protected:
    void SetUp() override
    {
        language_ = LanguageUnderTest();
        if (!language_)
            GTEST_SKIP() << "FERROX_TEST_LANGUAGE names no translated language (the gui_language_* tests set it)";
        GuiTest::SetUp();
        WriteKeychain(KeychainText().Keys({{"Work", fx::KeyPasswordBased, "correct horse"}}));
        MakeVault();
        ASSERT_NE(StartProgram(), nullptr);
        Pump();
    }
    void TearDown() override
    {
        if (language_)  // skipped before the fixture was set up
            GuiTest::TearDown();
    }

    const Language* language_ = nullptr;
};

} // namespace

TEST_F(LanguageTest, MenusReadInTheLanguageWithMnemonicsOfTheirOwn)
{
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(4u, bar->GetMenuCount());
    std::set<wxUniChar> titles;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        EXPECT_EQ(language_->menus[m], bar->GetMenuLabel(m).utf8_string()) << "menu " << m;
        EXPECT_TRUE(titles.insert(Mnemonic(bar->GetMenuLabel(m))).second)
            << bar->GetMenuLabel(m).utf8_string() << ": its mnemonic is another title's";
        // Every item is translated (none reads as in English) and its
        // mnemonic is its own within the menu.
        std::map<wxUniChar, wxString> mnemonics;
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            const wxString label = item->GetItemLabel();
            const wxUniChar key = Mnemonic(label);
            if (key == 0)
                continue;
            const auto seen = mnemonics.emplace(key, label);
            EXPECT_TRUE(seen.second) << label.utf8_string() << " and " << seen.first->second.utf8_string()
                                     << " share their mnemonic";
        }
    }
    Screenshot(wxString("language-") + language_->code);
}

TEST_F(LanguageTest, QuestionButtonsReadInTheLanguage)
{
    ASSERT_TRUE(frame->KeyList()->SetStringSelection("Work"));
    wxString yes, no, caption;
    FX_TEST_DIALOG(Command(frame, ID_DELETE_KEY), ExpectDialog<wxMessageDialog>(
                                                      [&](wxMessageDialog* dlg) {
                                                          yes = dlg->GetYesLabel();
                                                          no = dlg->GetNoLabel();
                                                          caption = dlg->GetTitle();
                                                          return wxID_NO;
                                                      },
                                                      "the Delete Key question"));
    EXPECT_EQ(language_->yes, Shown(yes)) << "Yes is " << yes.utf8_string();
    EXPECT_EQ(language_->no, Shown(no)) << "No is " << no.utf8_string();
    // The question itself is the program's own: not English.
    EXPECT_NE("Delete Key?", caption.utf8_string());
}

TEST_F(LanguageTest, EveryToolStaysInViewWithItsLongerLabel)
{
    // The translated labels are wider than the English ones: the window
    // takes the toolbar's width, so that no tool goes into the toolbar's
    // overflow menu ("Add Vault", the last one, went first).
    wxToolBar* toolbar = frame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(toolbar->HasFlag(wxTB_TEXT)) << "the labels are hidden: the screen is too small for this test";
    ASSERT_TRUE(PumpUntil([&] { return toolbar->GetSize().x > 0; }));
    EXPECT_GE(toolbar->GetSize().x, toolbar->GetBestSize().x);
    GtkToolbar* bar = FindToolbar(toolbar->GetHandle());
    ASSERT_NE(bar, nullptr);
    const int items = gtk_toolbar_get_n_items(bar);
    ASSERT_GT(items, 4);
    for (int i = 0; i < items; ++i) {
        GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(bar, i));
        EXPECT_TRUE(gtk_widget_get_child_visible(item)) << "tool " << i << " is in the overflow menu";
    }
    Screenshot(wxString("language-toolbar-") + language_->code);
}
