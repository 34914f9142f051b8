// SPDX-License-Identifier: Apache-2.0
// probe (temporary)
#include "support/GuiFixture.h"

#include <unistd.h>
#include <cstdio>
#include <functional>
#include <gtk/gtk.h>

#include <wx/filename.h>
#include <wx/toolbar.h>
#include <wx/statusbr.h>
#include <wx/choice.h>
#include <wx/panel.h>

#include "gui/dropFrame.h"
#include "gui/ferKey.h"
#include "gui/ferList.h"

namespace {

void DumpWidget(GtkWidget* w, int depth)
{
    AtkObject* a = gtk_widget_get_accessible(w);
    printf("%*s%s canfocus=%d vis=%d acc=%s role=%s name='%s'\n", depth * 2, "", G_OBJECT_TYPE_NAME(w),
           gtk_widget_get_can_focus(w), gtk_widget_get_visible(w), G_OBJECT_TYPE_NAME(a),
           atk_role_get_name(atk_object_get_role(a)), atk_object_get_name(a) ? atk_object_get_name(a) : "(null)");
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = nullptr;
        gtk_container_forall(GTK_CONTAINER(w), [](GtkWidget* c, gpointer d) {
            auto** l = static_cast<GList**>(d);
            *l = g_list_append(*l, c);
        }, &kids);
        for (GList* k = kids; k; k = k->next)
            DumpWidget(GTK_WIDGET(k->data), depth + 1);
        g_list_free(kids);
    }
}

void DumpAtk(AtkObject* a, int depth)
{
    AtkStateSet* s = atk_object_ref_state_set(a);
    printf("%*s[%s] '%s' focusable=%d showing=%d (%s)\n", depth * 2, "", atk_role_get_name(atk_object_get_role(a)),
           atk_object_get_name(a) ? atk_object_get_name(a) : "(null)", atk_state_set_contains_state(s, ATK_STATE_FOCUSABLE),
           atk_state_set_contains_state(s, ATK_STATE_SHOWING), G_OBJECT_TYPE_NAME(a));
    g_object_unref(s);
    const int n = atk_object_get_n_accessible_children(a);
    for (int i = 0; i < n && i < 30; ++i) {
        AtkObject* c = atk_object_ref_accessible_child(a, i);
        if (c) {
            DumpAtk(c, depth + 1);
            g_object_unref(c);
        }
    }
}

class ProbeTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_EQ(0, ::symlink(wxString(FERROX_BUNDLE_DIR).fn_str(), (Work() + "/theFerrox.app").fn_str()));
        MakeVault();
    }
};

TEST_F(ProbeTest, Dump)
{
    WriteBytes(VaultDir() + "/a.txt", "x");
    StartProgram();
    Pump();
    DumpWidget(GTK_WIDGET(frame->GetHandle()), 0);
    DumpAtk(gtk_widget_get_accessible(GTK_WIDGET(frame->GetHandle())), 0);
    frame->Raise();
    Pump();
    const std::string focus = "xdotool search --name '^" + frame->GetTitle().utf8_string() +
                              "$' windowfocus --sync %@ >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(focus.c_str())) << focus;
    Pump();
    printf("active=%d\n", gtk_window_is_active(GTK_WINDOW(frame->GetHandle())));
    atk_add_focus_tracker([](AtkObject* o) { printf("  tracker: %s '%s'\n", atk_role_get_name(atk_object_get_role(o)), atk_object_get_name(o) ? atk_object_get_name(o) : ""); });
    atk_add_global_event_listener([](GSignalInvocationHint*, guint n, const GValue* v, gpointer) -> gboolean {
        AtkObject* o = ATK_OBJECT(g_value_get_object(v));
        const char* what = n > 1 && G_VALUE_HOLDS_STRING(v + 1) ? g_value_get_string(v + 1) : "?";
        const bool on = n > 2 && G_VALUE_HOLDS_BOOLEAN(v + 2) ? g_value_get_boolean(v + 2) : false;
        if (std::string(what) == "focused" && on)
        printf("  state %s=%d: %s '%s'\n", what, on, atk_role_get_name(atk_object_get_role(o)), atk_object_get_name(o) ? atk_object_get_name(o) : "");
        return TRUE; }, "Atk:AtkObject:state-change");
    wxWindow* targets[] = {frame->KeyList(), frame->FileList(), frame->VaultChoice(),
                           wxWindow::FindWindowById(ID_ADD_FILE, frame)};
    for (wxWindow* t : targets) {
        t->SetFocus();
        Pump(5);
        GtkWidget* fw = gtk_window_get_focus(GTK_WINDOW(frame->GetHandle()));
        printf("tlfocus=%d focuswidget=%s hasfocus=%d\n", gtk_window_has_toplevel_focus(GTK_WINDOW(frame->GetHandle())), fw ? G_OBJECT_TYPE_NAME(fw) : "-", fw ? gtk_widget_has_focus(fw) : -1);
        AtkObject* f = atk_get_focus_object();
        printf("focus %s -> %s [%s] '%s'\n", t->GetName().utf8_str().data(), f ? G_OBJECT_TYPE_NAME(f) : "-",
               f ? atk_role_get_name(atk_object_get_role(f)) : "-", f && atk_object_get_name(f) ? atk_object_get_name(f) : "");
    }
    {
        std::function<void(GtkWidget*, int)> chains = [&](GtkWidget* w, int d) {
            if (!GTK_IS_CONTAINER(w)) return;
            GList* chain = nullptr;
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (gtk_container_get_focus_chain(GTK_CONTAINER(w), &chain)) {
                printf("%*schain of %s:", d, "", G_OBJECT_TYPE_NAME(w));
                for (GList* c = chain; c; c = c->next) printf(" %s", G_OBJECT_TYPE_NAME(c->data));
                printf("\n");
                g_list_free(chain);
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
            GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* k = kids; k; k = k->next) chains(GTK_WIDGET(k->data), d + 1);
            g_list_free(kids);
        };
        chains(GTK_WIDGET(frame->GetHandle()), 0);
    }
    frame->Bind(wxEVT_NAVIGATION_KEY, [](wxNavigationKeyEvent& e) { printf("  nav frame\n"); e.Skip(); });
    frame->Panel()->Bind(wxEVT_NAVIGATION_KEY, [](wxNavigationKeyEvent& e) { printf("  nav panel\n"); e.Skip(); });
    {
        GtkWidget* top = GTK_WIDGET(frame->GetHandle());
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(top));
        printf("box=%s\n", G_OBJECT_TYPE_NAME(box));
        GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
        for (GList* k = kids; k; k = k->next) {
            GtkAllocation a; gtk_widget_get_allocation(GTK_WIDGET(k->data), &a);
            printf("  kid %s mapped=%d at %d,%d %dx%d sensitive=%d\n", G_OBJECT_TYPE_NAME(k->data), gtk_widget_get_mapped(GTK_WIDGET(k->data)), a.x, a.y, a.width, a.height, gtk_widget_is_sensitive(GTK_WIDGET(k->data)));
        }
        GtkWidget* eb = GTK_WIDGET(g_list_nth_data(kids, 1));
        g_list_free(kids);
        gboolean r = gtk_widget_child_focus(eb, GTK_DIR_TAB_FORWARD);
        GtkWidget* fw = gtk_window_get_focus(GTK_WINDOW(top));
        printf("child_focus(eventbox)=%d focus now %s\n", r, fw ? G_OBJECT_TYPE_NAME(fw) : "-");
        frame->KeyList()->SetFocus();
        Pump(3);
        if (std::system("xdotool key shift+Tab")) {}
        Pump(5);
        fw = gtk_window_get_focus(GTK_WINDOW(top));
        printf("after shift-tab from key list: %s\n", fw ? G_OBJECT_TYPE_NAME(fw) : "-");
    }
    // tab walk
    frame->KeyList()->SetFocus();
    Pump(5);
    for (int i = 0; i < 10; ++i) {
        if (std::system("xdotool key Tab")) {}
        Pump(5);
        wxWindow* w = wxWindow::FindFocus();
        AtkObject* f = atk_get_focus_object();
        printf("tab -> %s / %s [%s] '%s'\n", w ? w->GetName().utf8_str().data() : "-", f ? G_OBJECT_TYPE_NAME(f) : "-",
               f ? atk_role_get_name(atk_object_get_role(f)) : "-", f && atk_object_get_name(f) ? atk_object_get_name(f) : "");
    }
}

} // namespace
