// SPDX-License-Identifier: Apache-2.0
// How the windows sit on the screen at hand: the main window fits a small or
// high-density screen with five files in view, the panel's texts read well in
// a light and a dark theme, titles fit their title bars, and the toolkit's
// own boxes carry the program's name.  tests/CMakeLists.txt runs some of these
// once more at twice the scale (GDK_SCALE=2) and in a dark theme.
#include "gui/FileListFixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "gui/ProgressWindow.h"
#include "gui/SummaryDialog.h"
#include "gui/WindowPlacement.h"

namespace {

using Fit = dropFrame::Fit;

const char* const kPanelTexts[] = {"Vault Folders", "Key List", "File List", "(Or Drag a file to file list)",
                                   "(Or Double-click file in file list)"};

// Contrast ratio of two colours as the accessibility guidelines define it.
double Luminance(const wxColour& c)
{
    const auto channel = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
}

double Contrast(const wxColour& a, const wxColour& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The room a title needs in a title bar: the title in bold, and the bar's
// icon and three buttons, which take about six lines' height (openbox cut
// "About theFerrox" to "About ... Ferrox" in the 206 pixels of a bar that
// had 216 by this measure).
int TitleRoom(const wxTopLevelWindow& window)
{
    const wxFont bold = window.GetFont().Bold();
    int width = 0;
    window.GetTextExtent(window.GetTitle(), &width, nullptr, nullptr, nullptr, &bold);
    return width + 6 * window.GetCharHeight();
}

wxString ThemeName()
{
    const char* theme = std::getenv("GTK_THEME");
    return theme && *theme ? wxString(theme) : wxString("default");
}

class LookTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_EQ(0, ::symlink(wxString(FERROX_BUNDLE_DIR).fn_str(), (Work() + "/theFerrox.app").fn_str()));
        MakeVault();
        WriteBytes(VaultDir() + "/report.pdf", "x");
    }

    dropFrame* Start()
    {
        StartProgram();
        Pump();
        return frame;
    }

    wxStaticText* FindText(const wxString& text) const
    {
        for (wxWindow* child : frame->Panel()->GetChildren()) {
            auto* st = dynamic_cast<wxStaticText*>(child);
            if (st && st->GetLabel() == text)
                return st;
        }
        return nullptr;
    }

    // Every control of the panel lies inside the panel's visible area.
    void ExpectPanelInView() const
    {
        const wxRect visible(frame->Panel()->GetClientSize());
        for (wxWindow* child : frame->Panel()->GetChildren()) {
            SCOPED_TRACE(child->GetName().utf8_string());
            EXPECT_TRUE(visible.Contains(child->GetRect()))
                << "at " << child->GetRect().x << "," << child->GetRect().y << " size " << child->GetRect().width
                << "x" << child->GetRect().height << " in " << visible.width << "x" << visible.height;
        }
    }
};

// Run at scale 1 and, by its own CTest entry, at scale 2 (on 1280 x 1024
// pixels that leaves a 640 x 512 screen, where the standard layout's file
// list was squeezed to nothing).
TEST_F(LookTest, WindowFitsTheScreenWithFiveFilesInView)
{
    Start();
    const double scale = frame->GetContentScaleFactor();
    const wxRect area = WorkAreaFor(frame->GetRect());
    EXPECT_TRUE(area.Contains(frame->GetRect()))
        << "frame " << frame->GetRect().width << "x" << frame->GetRect().height << "+" << frame->GetRect().x << "+"
        << frame->GetRect().y << " on " << area.width << "x" << area.height;

    ferList* list = frame->FileList();
    const wxRect row = list->RowRect(0);
    ASSERT_GT(row.height, 0);
    const int rowsInView = (list->GetClientSize().y - row.y) / row.height;
    EXPECT_GE(rowsInView, 5);
    EXPECT_GE(list->RowsInView(), 5);
    RecordProperty("rows_in_view", rowsInView);
    RecordProperty("fit", static_cast<int>(frame->CurrentFit()));

    // Nothing needs scrolling: every control is in view.
    EXPECT_NE(Fit::Scrolled, frame->CurrentFit());
    ExpectPanelInView();
    // Where there is room, the layout is the standard one.
    if (scale == 1) {
        EXPECT_EQ(Fit::Standard, frame->CurrentFit());
    }
    Screenshot(wxString::Format("look-scale-%g", scale));
}

// Each screen too small for one way gets the next; a large screen brings the
// standard layout back exactly.
TEST_F(LookTest, SmallerScreensTightenThenHideToolLabelsThenScroll)
{
    Start();
    // The standard layout at its minimum size, to compare with at the end.
    ASSERT_EQ(Fit::Standard, frame->FitInto(wxSize(5000, 5000)));
    const wxSize standardSize = frame->MinimumFrameSize();
    frame->SetSize(standardSize);
    Pump();
    std::vector<wxRect> standardRects;
    for (wxWindow* child : frame->Panel()->GetChildren())
        standardRects.push_back(child->GetRect());
    wxToolBar* toolbar = frame->GetToolBar();
    wxWindow* addFile = frame->Panel()->FindWindow(ID_ADD_FILE);
    wxWindow* decrypt = frame->Panel()->FindWindow(ID_DECRYPT_FILE);
    ASSERT_NE(addFile, nullptr);
    ASSERT_NE(decrypt, nullptr);

    for (Fit want : {Fit::Tight, Fit::NoToolLabels, Fit::Scrolled}) {
        SCOPED_TRACE(static_cast<int>(want));
        // One pixel too short for the way before; for scrolling, short by
        // more than the bottom row.
        const wxSize area = frame->MinimumFrameSize() - wxSize(0, want == Fit::Scrolled ? 150 : 1);
        ASSERT_EQ(want, frame->FitInto(area));
        const wxSize minimum = frame->MinimumFrameSize();
        EXPECT_LE(minimum.x, area.x);
        EXPECT_LE(minimum.y, area.y);
        frame->SetSize(minimum);
        Pump();
        EXPECT_GE(frame->FileList()->RowsInView(), 5);

        // The two button rows side by side from the tight way on.
        EXPECT_EQ(addFile->GetPosition().y, decrypt->GetPosition().y);
        // Hidden tool labels: the tools' tool tips still name them.
        EXPECT_EQ(want < Fit::NoToolLabels, toolbar->HasFlag(wxTB_TEXT));
        const wxToolBarToolBase* createKey = toolbar->FindById(ID_CREATE_KEY);
        ASSERT_NE(createKey, nullptr);
        EXPECT_EQ("Create Key", createKey->GetShortHelp().utf8_string());
        EXPECT_EQ("  Create Key  ", createKey->GetLabel().utf8_string());

        if (want != Fit::Scrolled) {
            ExpectPanelInView();
            continue;
        }
        // Scrolling: the panel shows part of its content, and the rest is a
        // scroll away.
        auto* scrolled = dynamic_cast<wxScrolledWindow*>(frame->Panel());
        ASSERT_NE(scrolled, nullptr);
        EXPECT_GT(scrolled->GetVirtualSize().y, scrolled->GetClientSize().y);
        const wxRect visible(scrolled->GetClientSize());
        EXPECT_FALSE(visible.Contains(decrypt->GetRect()));
        scrolled->Scroll(0, scrolled->GetVirtualSize().y);
        Pump();
        EXPECT_TRUE(visible.Contains(decrypt->GetRect()));
        Screenshot("look-scrolled");
    }

    EXPECT_EQ(Fit::Standard, frame->FitInto(wxSize(5000, 5000)));
    // (A toolbar given back its labels takes its height at the next layout.)
    Pump();
    EXPECT_EQ(standardSize, frame->MinimumFrameSize());
    frame->SetSize(standardSize);
    Pump();
    EXPECT_TRUE(toolbar->HasFlag(wxTB_TEXT));
    size_t i = 0;
    for (wxWindow* child : frame->Panel()->GetChildren()) {
        SCOPED_TRACE(child->GetName().utf8_string());
        EXPECT_EQ(standardRects[i++], child->GetRect());
    }
}

// Run in the default theme and, by its own CTest entry, in Adwaita's dark one
// (whose white text on the panel's light blue reads at 3.2:1).
TEST_F(LookTest, PanelTextsStandOutFromThePanelInAnyTheme)
{
    Start();
    const wxColour panel = frame->Panel()->GetBackgroundColour();
    EXPECT_EQ(wxColour(119, 144, 192), panel);
    const wxImage screen(Screenshot("look-theme-" + ThemeName()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(screen.IsOk());
    const double scale = frame->GetContentScaleFactor();

    for (const char* text : kPanelTexts) {
        SCOPED_TRACE(text);
        wxStaticText* label = FindText(text);
        ASSERT_NE(label, nullptr);
        const double set = Contrast(label->GetForegroundColour(), panel);
        EXPECT_GE(set, 4.5);

        // As drawn: the inkiest pixel of the text against the panel.
        const wxRect at = label->GetScreenRect();
        const wxRect pixels(wxPoint(std::lround(at.x * scale), std::lround(at.y * scale)),
                            wxSize(std::lround(at.width * scale), std::lround(at.height * scale)));
        ASSERT_TRUE(wxRect(screen.GetSize()).Contains(pixels));
        double drawn = 1;
        for (int y = pixels.y; y < pixels.GetBottom(); ++y)
            for (int x = pixels.x; x < pixels.GetRight(); ++x)
                drawn = std::max(drawn, Contrast(wxColour(screen.GetRed(x, y), screen.GetGreen(x, y),
                                                          screen.GetBlue(x, y)), panel));
        EXPECT_GE(drawn, 4.5);
        RecordProperty(text, wxString::Format("%.2f", drawn).utf8_string());
    }
}

TEST_F(LookTest, ToolkitMessageBoxesCarryTheProgramsName)
{
    EXPECT_EQ("theFerrox", wxTheApp->GetAppDisplayName().utf8_string());
    // A log message the toolkit shows itself, as it does for a failed image load.
    wxLogGui gui;
    wxLog* before = wxLog::SetActiveTarget(&gui);
    FX_TEST_DIALOG(
        {
            wxLogError("Can't load image from file 'x.png': file does not exist.");
            gui.Flush();
        },
        ExpectMessage("theFerrox Error", "Can't load image from file 'x.png': file does not exist.", wxOK,
                      wxICON_ERROR));
    wxLog::SetActiveTarget(before);
}

TEST_F(LookTest, AboutBoxIsWideEnoughForItsTitle)
{
    Start();
    const auto check = [this](wxGenericAboutDialog* dlg) {
        EXPECT_EQ("About theFerrox", dlg->GetTitle().utf8_string());
        EXPECT_GE(dlg->GetSize().x, TitleRoom(*dlg));
        EXPECT_TRUE(WorkAreaFor(dlg->GetRect()).Contains(dlg->GetRect()));
        dlg->Show();
        Screenshot(wxString::Format("look-about-scale-%g", dlg->GetContentScaleFactor()));
        dlg->Hide();
        return wxID_OK;
    };
    FX_TEST_DIALOG(Command(frame, wxID_ABOUT), ExpectDialog<wxGenericAboutDialog>(check, "About box"));
}

// Calls `hook` with each progress window as it is shown and before each update of a batch.
class ProgressWatch {
public:
    explicit ProgressWatch(const std::function<void(wxProgressDialog&)>& hook)
    {
        ProgressWindow::SetShownHook(hook);
        ProgressWindow::SetUpdateHook(hook);
    }
    ~ProgressWatch()
    {
        ProgressWindow::SetShownHook(nullptr);
        ProgressWindow::SetUpdateHook(nullptr);
    }
};

using LookFileTest = FileListTest;

TEST_F(LookFileTest, ProgressWindowsHoldTheirTitlesAndNameTheFile)
{
    SelectKey("Work");
    const std::string big(2 * 1024000 + 5, 'B');
    // A name too long for any screen's line.
    const wxString longName = wxString('n', 240) + ".bin";
    std::vector<wxString> lines;
    bool shot = false;
    ProgressWatch watch([&](wxProgressDialog& dialog) {
        const wxString line = dialog.GetMessage();
        if (lines.empty() || lines.back() != line)
            lines.push_back(line);
        SCOPED_TRACE(line.utf8_string());
        EXPECT_GE(dialog.GetSize().x, TitleRoom(dialog));
        EXPECT_TRUE(WorkAreaFor(dialog.GetRect()).Contains(dialog.GetRect()));
        if (line.StartsWith("Encrypting 2 of 2") && !shot) {
            shot = true;
            Screenshot(wxString::Format("look-batch-scale-%g", dialog.GetContentScaleFactor()));
        }
    });

    // One large file: its own window.
    Drop({Source("big.bin", big)});
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("Encrypting File: " + VaultDir() + "/big.bin", lines[0]);

    // A batch: the line names the file at work, shortened in its middle when
    // the screen is too narrow for it.
    lines.clear();
    FX_TEST_DIALOG(Drop({Source("first.bin", big), Source(longName, big)}),
                   ExpectInfo("Encrypting Finished", "2 of 2 files encrypted"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("Encrypting 1 of 2: first.bin", lines[1]);
    const wxString last = lines.back();
    EXPECT_TRUE(last.StartsWith("Encrypting 2 of 2: nnnn")) << last.utf8_string();
    EXPECT_TRUE(last.EndsWith("nnnn.bin")) << last.utf8_string();
    EXPECT_LT(last.length(), longName.length());
    EXPECT_TRUE(wxFileExists(VaultDir() + "/" + longName));
}

// The box that ends a batch holds its whole title and text: the toolkit's
// box, as wide as its text, had its title cut to "Encrypt...Finished".  It
// has the icon of its kind, OK as its default, and Escape closes it.
TEST_F(LookFileTest, SummaryBoxesHoldTheirWholeTitleAndText)
{
    SelectKey("Work");
    int looked = 0;
    const auto look = [&](const wxString& title, const wxString& text, const wxString& shot) {
        return ExpectDialog<SummaryDialog>(
            [=, &looked](SummaryDialog* dlg) {
                ++looked;
                EXPECT_EQ(title.utf8_string(), dlg->GetTitle().utf8_string());
                EXPECT_EQ(text.utf8_string(), dlg->GetMessage().utf8_string());
                EXPECT_GE(dlg->GetSize().x, TitleRoom(*dlg));
                EXPECT_TRUE(WorkAreaFor(dlg->GetRect()).Contains(dlg->GetRect()));
                dlg->Show();
                Pump();
                // The text in full inside the box, beside an icon.
                int texts = 0, icons = 0;
                for (wxWindow* child : dlg->GetChildren()) {
                    if (auto* label = dynamic_cast<wxStaticText*>(child)) {
                        ++texts;
                        EXPECT_EQ(text.utf8_string(), label->GetLabel().utf8_string());
                        EXPECT_TRUE(wxRect(dlg->GetClientSize()).Contains(label->GetRect()));
                    }
                    if (auto* icon = dynamic_cast<wxStaticBitmap*>(child)) {
                        ++icons;
                        EXPECT_TRUE(icon->GetBitmap().IsOk());
                    }
                }
                EXPECT_EQ(1, texts);
                EXPECT_EQ(1, icons);
                EXPECT_EQ(dlg->OkButton(), dlg->GetDefaultItem());
                Screenshot(wxString::Format("%s-scale-%g", shot, dlg->GetContentScaleFactor()));
                // Escape closes it, as OK does.
                bool ok = false;
                dlg->Bind(
                    wxEVT_BUTTON,
                    [&ok](wxCommandEvent& event) {
                        ok = true;
                        event.Skip();
                    },
                    wxID_OK);
                wxKeyEvent escape(wxEVT_CHAR_HOOK);
                escape.m_keyCode = WXK_ESCAPE;
                escape.SetEventObject(dlg->OkButton());
                dlg->OkButton()->GetEventHandler()->ProcessEvent(escape);
                Pump();
                EXPECT_TRUE(ok);
                EXPECT_FALSE(dlg->IsShown());
                return wxID_OK;
            },
            "summary box \"" + title + "\"");
    };
    FX_TEST_DIALOG(Drop({Source("one.txt", "1"), Source("two.txt", "2")}),
                   look("Encrypting Finished", "2 of 2 files encrypted", "look-summary"));
    // A failure's box: many lines, one of them longer than the title.
    const wxString failed = "1 of 2 files encrypted\n1 failed:\ninside.txt: Cannot encrypt a file that is already in the vault";
    WriteBytes(VaultDir() + "/inside.txt", "already here");
    FX_TEST_DIALOG(Drop({Source("three.txt", "3"), VaultDir() + "/inside.txt"}),
                   look("Encrypting Finished", failed, "look-summary-failed"));
    EXPECT_EQ(2, looked);
}

} // namespace
