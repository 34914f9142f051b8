// SPDX-License-Identifier: Apache-2.0
// Names, roles and relations for screen readers, on GTK's accessibility objects.
#include "gui/Accessible.h"

#include <vector>

#include <gtk/gtk.h>

#include <wx/control.h>
#include <wx/string.h>
#include <wx/toolbar.h>
#include <wx/window.h>

namespace a11y {

namespace {

GtkWidget* HandleOf(wxWindow* window)
{
    return window ? GTK_WIDGET(window->GetHandle()) : nullptr;
}

AtkObject* AccessibleOf(GtkWidget* widget)
{
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

std::vector<GtkWidget*> ChildrenOf(GtkWidget* widget)
{
    std::vector<GtkWidget*> children;
    if (GTK_IS_CONTAINER(widget)) {
        // Internal children too: a combo box's button, a scroll pane's view.
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer list) { static_cast<std::vector<GtkWidget*>*>(list)->push_back(child); },
            &children);
    }
    return children;
}

// The first widget at or under `widget` (depth first) that takes the
// keyboard focus itself.  A scroll pane hands the focus to its view.
GtkWidget* FirstFocusable(GtkWidget* widget)
{
    if (!widget)
        return nullptr;
    if (gtk_widget_get_can_focus(widget) && !GTK_IS_SCROLLED_WINDOW(widget))
        return widget;
    for (GtkWidget* child : ChildrenOf(widget)) {
        if (GtkWidget* focusable = FirstFocusable(child))
            return focusable;
    }
    return nullptr;
}

// The widgets whose accessible objects speak for `control`, the announced
// one first.  A combo box's focus is on its inner button, which screen
// readers present as the combo box: both carry the name.  Otherwise it is
// the widget that takes the focus, or the control's own widget when it
// takes none (a gauge).
std::vector<GtkWidget*> SpeakersFor(wxWindow* control)
{
    GtkWidget* handle = HandleOf(control);
    if (!handle)
        return {};
    if (GTK_IS_COMBO_BOX(handle)) {
        std::vector<GtkWidget*> speakers{handle};
        if (GtkWidget* button = FirstFocusable(handle))
            speakers.push_back(button);
        return speakers;
    }
    GtkWidget* focusable = FirstFocusable(handle);
    return {focusable ? focusable : handle};
}

wxString WithoutTrailingColon(wxString text)
{
    text.Trim(true).Trim(false);
    if (text.EndsWith(":"))
        text.RemoveLast();
    return text.Trim(true);
}

GtkToolbar* ToolbarWidget(wxToolBar* toolbar)
{
    GtkWidget* handle = HandleOf(toolbar);
    if (GTK_IS_TOOLBAR(handle))
        return GTK_TOOLBAR(handle);
    if (GTK_IS_BIN(handle) && GTK_IS_TOOLBAR(gtk_bin_get_child(GTK_BIN(handle))))
        return GTK_TOOLBAR(gtk_bin_get_child(GTK_BIN(handle)));
    return nullptr;
}

void ClearFocusOfListPanes(GtkWidget* widget)
{
    if (GTK_IS_SCROLLED_WINDOW(widget) && gtk_widget_get_can_focus(widget)
        && FirstFocusable(gtk_bin_get_child(GTK_BIN(widget))))
        gtk_widget_set_can_focus(widget, FALSE);
    for (GtkWidget* child : ChildrenOf(widget))
        ClearFocusOfListPanes(child);
}

} // namespace

void SetName(wxWindow* control, const wxString& name)
{
    for (GtkWidget* widget : SpeakersFor(control))
        atk_object_set_name(AccessibleOf(widget), name.utf8_str());
}

void SetDescription(wxWindow* control, const wxString& description)
{
    const std::vector<GtkWidget*> speakers = SpeakersFor(control);
    if (!speakers.empty())
        atk_object_set_description(AccessibleOf(speakers.front()), description.utf8_str());
}

void SetLabelledBy(wxWindow* control, wxControl* label)
{
    AtkObject* labelObject = AccessibleOf(HandleOf(label));
    const std::vector<GtkWidget*> speakers = SpeakersFor(control);
    if (!labelObject || speakers.empty())
        return;
    AtkObject* announced = AccessibleOf(speakers.front());
    atk_object_add_relationship(announced, ATK_RELATION_LABELLED_BY, labelObject);
    atk_object_add_relationship(labelObject, ATK_RELATION_LABEL_FOR, announced);
    SetName(control, WithoutTrailingColon(label->GetLabelText()));
}

void SetStatusText(wxWindow* statusLine, const wxString& text)
{
    AtkObject* object = AccessibleOf(HandleOf(statusLine));
    if (!object)
        return;
    atk_object_set_role(object, ATK_ROLE_STATUSBAR);
    atk_object_set_name(object, text.utf8_str());
}

void NameTool(wxToolBar* toolbar, int id, const wxString& name)
{
    toolbar->SetToolShortHelp(id, name);
    GtkToolbar* bar = ToolbarWidget(toolbar);
    const int pos = toolbar->GetToolPos(id);
    if (!bar || pos == wxNOT_FOUND)
        return;
    // The toolkit keeps its tools in the toolbar's own order.
    GtkToolItem* item = gtk_toolbar_get_nth_item(bar, pos);
    if (GTK_IS_TOOL_BUTTON(item))
        atk_object_set_name(AccessibleOf(gtk_bin_get_child(GTK_BIN(item))), name.utf8_str());
}

void LetTabReachToolbar(wxToolBar* toolbar)
{
    // The toolkit stops every "focus" signal on the toolbar's widget, since
    // the toolbar itself does not take the focus; without that handler the
    // toolbar's own focus handling lets Tab onto its tools.
    const guint focus = g_signal_lookup("focus", GTK_TYPE_WIDGET);
    g_signal_handlers_disconnect_matched(HandleOf(toolbar), GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                         focus, 0, nullptr, nullptr, static_cast<wxWindow*>(toolbar));
}

bool FocusFirstTool(wxToolBar* toolbar)
{
    GtkToolbar* bar = ToolbarWidget(toolbar);
    if (!bar)
        return false;
    for (int pos = 0; pos < gtk_toolbar_get_n_items(bar); ++pos) {
        GtkToolItem* item = gtk_toolbar_get_nth_item(bar, pos);
        GtkWidget* button = GTK_IS_TOOL_BUTTON(item) ? gtk_bin_get_child(GTK_BIN(item)) : nullptr;
        if (button && gtk_widget_get_visible(GTK_WIDGET(item)) && gtk_widget_is_sensitive(button)) {
            gtk_widget_grab_focus(button);
            return true;
        }
    }
    return false;
}

void FocusListsOnly(wxWindow* window)
{
    if (GtkWidget* handle = HandleOf(window))
        ClearFocusOfListPanes(handle);
}

void PlaceListCursor(wxWindow* list)
{
    GtkWidget* view = FirstFocusable(HandleOf(list));
    if (!GTK_IS_TREE_VIEW(view))
        return;
    GtkTreeView* tree = GTK_TREE_VIEW(view);
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(tree, &cursor, nullptr);
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    GtkTreeIter first;
    if (cursor || !model || !gtk_tree_model_get_iter_first(model, &first)) {
        gtk_tree_path_free(cursor);
        return;
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    if (gtk_tree_selection_get_select_function(selection))
        return;  // someone else's rule decides what may be selected
    GList* selected = gtk_tree_selection_get_selected_rows(selection, nullptr);
    GtkTreePath* row = selected ? gtk_tree_path_copy(static_cast<GtkTreePath*>(selected->data))
                                : gtk_tree_model_get_path(model, &first);
    g_list_free_full(selected, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    // Moving the cursor selects its row unless no row may be selected meanwhile.
    gtk_tree_selection_set_select_function(
        selection, [](GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer) -> gboolean { return FALSE; },
        nullptr, nullptr);
    gtk_tree_view_set_cursor(tree, row, nullptr, FALSE);
    gtk_tree_selection_set_select_function(selection, nullptr, nullptr, nullptr);
    gtk_tree_path_free(row);
}

bool HasFocusWithin(wxWindow* window)
{
    GtkWidget* handle = HandleOf(window);
    GtkWidget* top = handle ? gtk_widget_get_toplevel(handle) : nullptr;
    if (!GTK_IS_WINDOW(top))
        return false;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
    return focus && (focus == handle || gtk_widget_is_ancestor(focus, handle));
}

void ShowFocusAlways(wxWindow* topLevel)
{
    GtkWidget* handle = HandleOf(topLevel);
    if (!GTK_IS_WINDOW(handle))
        return;
    // GTK hides the outline again when the window is shown or activated,
    // until a key is pressed: it is put back each time.
    g_signal_connect(handle, "notify::focus-visible", G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) {
                         if (!gtk_window_get_focus_visible(window))
                             gtk_window_set_focus_visible(window, TRUE);
                     }),
                     nullptr);
    gtk_window_set_focus_visible(GTK_WINDOW(handle), TRUE);
}

} // namespace a11y
