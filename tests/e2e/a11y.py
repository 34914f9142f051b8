#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Reads theFerrox's windows through the accessibility bus (AT-SPI), as a
screen reader does, and moves through them with the keyboard alone (xdotool
key presses, never the pointer).

  a11y.py wait PID
      Waits until the program PID is on the bus with its main window.
  a11y.py tree PID [TITLE]
      Prints the tree of the program's windows (or of the window TITLE).
  a11y.py main PID VAULT KEYS ROWS
      Checks the main window: the focus is on the key list; every focusable
      control is named and has a control's role; the named controls, the
      toolbar's tools, the status line (Vault: VAULT), the menus with their
      shortcuts; the key list's rows are the names in the file KEYS (one a
      line); the file list is a table with the headers File and Key whose
      rows are those of the file ROWS ("file<TAB>key text" lines).
  a11y.py walk PID
      Walks the main window's focus with Tab and with Shift+Tab: every
      focusable control is reached (the toolbar's tools by Tab or, from a
      tool, by the arrow keys) and the focus comes back round; every control
      the focus lands on is named.  F6 moves between the window's regions.
  a11y.py keydialog PID
      Opens the key dialog with Ctrl+N, checks its controls (fields named by
      their labels, every focus named) and that the strength gauge's
      description follows the typed password, then closes it with Escape.
  a11y.py during PID TITLE [--progress] [--text RE] -- KEY...
      Presses the keys (a KEY "type:TEXT" types TEXT), catches the window
      TITLE (a progress window, there only while the work runs) and checks
      it: its focusable controls are named; with --progress its bar has a
      name and a value; with --text one of its texts matches RE.
  a11y.py window PID TITLE [--text RE]
      The same for a window that stays (a message box), waiting for it.
  a11y.py tab-to PID NAME [ROLE]
      Presses Tab until the focus is on the control named NAME (and of the
      role ROLE, a name such as "password text").
  a11y.py select-row PID FILE
      In the focused file list, Home, then Down until the row of FILE is the
      one selected.
  a11y.py focus PID
      Prints the focused control: "role<TAB>name".

Every check prints one "FAILED: ..." line per fault and the tree of the
window it looked at; the exit status is 0 when all passed, 1 when one
failed, 2 when the program or the window is not there.
"""
import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

R = pyatspi
WAIT = 20.0  # seconds for anything to appear

TABLE_ROLES = {R.ROLE_TABLE, R.ROLE_TREE_TABLE}
LIST_ROLES = TABLE_ROLES | {R.ROLE_LIST, R.ROLE_LIST_BOX, R.ROLE_TREE}
# Roles that hold controls rather than being one: a focusable one that holds
# a focusable control is passed over; one that holds none is a control a
# screen reader can only call "panel".
CONTAINER_ROLES = {R.ROLE_PANEL, R.ROLE_FILLER, R.ROLE_SCROLL_PANE, R.ROLE_VIEWPORT,
                   R.ROLE_UNKNOWN, R.ROLE_INVALID, R.ROLE_REDUNDANT_OBJECT}
WINDOW_ROLES = {R.ROLE_FRAME, R.ROLE_DIALOG, R.ROLE_ALERT, R.ROLE_WINDOW, R.ROLE_FILE_CHOOSER}

MAIN_TITLE = "theFerrox Pro"
ELLIPSIS = "\u2026"
# The main window's controls a screen reader names: (what, roles, name).
NAMED_CONTROLS = [
    ("vault choice", {R.ROLE_COMBO_BOX}, "Vault Folders"),
    ("key list", LIST_ROLES, "Key List"),
    ("file list", TABLE_ROLES, "File List"),
    ("add-file button", {R.ROLE_PUSH_BUTTON}, "Add File" + ELLIPSIS),
    ("decrypt button", {R.ROLE_PUSH_BUTTON}, "Decrypt File" + ELLIPSIS),
]
TOOLS = ["Home Page", "Create Key", "Help", "Export Key", "Add Vault"]
# The menus, their items and each item's shortcut as GTK's accessible
# key binding writes it ("" for none).
MENUS = [
    ("File", [("Exit", "<Primary>q"), ("About...", ""), ("Reset Dropbox Path", ""),
              ("Add Vault", ""), ("Rename Vault", ""), ("Forget Vault", ""),
              ("Move Keychain", ""), ("New Window", "<Primary><Shift>n"),
              ("Check Vault", "")]),
    ("Keys", [("Create Key" + ELLIPSIS, "<Primary>n"), ("Edit Key" + ELLIPSIS, ""),
              ("Export Key" + ELLIPSIS, "<Primary>e"), ("Delete Key", "")]),
    ("Vault", [("Add File" + ELLIPSIS, "<Primary>o"), ("Decrypt" + ELLIPSIS, "<Primary>d"),
               ("Delete File", "Delete"), ("Select All", "<Primary>a")]),
    ("Help", [("Video Help", ""), ("Home Page", ""), ("Check for Updates", "")]),
]
# F6 moves between these regions of the main window.
REGIONS = ["toolbar", "vault and key row", "file list", "buttons"]
REGION_OF = {"Vault Folders": "vault and key row", "Key List": "vault and key row",
             "File List": "file list", "Add File" + ELLIPSIS: "buttons",
             "Decrypt File" + ELLIPSIS: "buttons"}
KEY_FIELDS = [  # the key dialog's fields: (label, roles)
    ("Key Name:", {R.ROLE_TEXT, R.ROLE_ENTRY}),
    ("Key Type:", {R.ROLE_COMBO_BOX}),
    ("Password:", {R.ROLE_PASSWORD_TEXT}),
]

failures = []


def fault(text):
    failures.append(text)
    print("FAILED: " + text, flush=True)


def note(text):
    print("note: " + text, flush=True)


# ------------------------------------------------------------ the tree --

def safe(f, default=None):
    try:
        return f()
    except Exception:  # the object went away (a window closed meanwhile)
        return default


def role(o):
    return safe(o.getRole, R.ROLE_INVALID)


def role_name(o):
    return safe(o.getRoleName, "?")


def name(o):
    return safe(lambda: o.name, "") or ""


def states(o):
    return safe(lambda: set(o.getState().getStates()), set())


def children(o):
    return [c for c in safe(lambda: list(o), []) if c is not None]


def ident(o):
    return safe(lambda: o.path)


def same(a, b):
    return a is not None and b is not None and ident(a) == ident(b)


def showing(o):
    return R.STATE_SHOWING in states(o)


def descendants(o, all_of_them=False):
    """o and what it holds that is showing (all of it with all_of_them)."""
    yield o
    if role(o) not in (R.ROLE_APPLICATION,) and not all_of_them and not showing(o):
        return
    for c in children(o):
        yield from descendants(c, all_of_them)


def describe(o):
    if o is None:
        return "nothing"
    return "%s %r" % (role_name(o), name(o))


def text_of(o):
    """What a screen reader reads of o: its name, else its text."""
    n = name(o)
    if n:
        return n
    t = safe(o.queryText)
    return safe(lambda: t.getText(0, -1), "") if t is not None else ""


def dump(o, out, depth=0):
    marks = [R.stateToString(s) for s in sorted(states(o))
             if s in (R.STATE_FOCUSABLE, R.STATE_FOCUSED, R.STATE_SHOWING, R.STATE_SELECTED)]
    line = "  " * depth + "[%s] %r" % (role_name(o), name(o))
    desc = safe(lambda: o.description, "")
    if desc:
        line += " description=%r" % desc
    if marks:
        line += " (" + ", ".join(marks) + ")"
    out.append(line)
    if depth < 40:
        for c in children(o):
            dump(c, out, depth + 1)


def print_tree(o):
    out = []
    dump(o, out)
    print("--- accessibility tree of %s" % describe(o))
    print("\n".join(out), flush=True)


APP = None  # the program's accessible, once found


def pump(seconds):
    """Lets the bus's messages (the focus events) in for a while, then drops
    what the library cached of the program's tree: the next reads ask the
    program again, and see the windows, names and states it has now."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            break
        time.sleep(0.01)
    if APP is not None:
        safe(APP.clear_cache)


def app_of(pid, wait=WAIT):
    end = time.monotonic() + wait
    while True:
        for a in children(R.Registry.getDesktop(0)):
            if safe(a.get_process_id) == pid:
                global APP
                APP = a
                return a
        if time.monotonic() > end:
            return None
        pump(0.2)


def windows(app):
    return [w for w in children(app) if role(w) in WINDOW_ROLES]


def window_titled(app, title, wait=WAIT, poll=0.2):
    """The showing window of that title.  A message box GTK names after its
    kind ("Information"), not its title: then the one showing box."""
    end = time.monotonic() + wait
    while True:
        shown = [w for w in windows(app) if showing(w)]
        for w in shown:
            if name(w) == title:
                return w
        boxes = [w for w in shown if role(w) == R.ROLE_ALERT]
        if len(boxes) == 1 and wait_title_shown(title):
            note("the window \"%s\" is on the bus as %s" % (title, describe(boxes[0])))
            return boxes[0]
        if time.monotonic() > end:
            return None
        pump(poll)


def wait_title_shown(title):
    """Whether the X server shows a window of that title."""
    pattern = "^" + re.escape(title) + "$"
    got = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True).stdout.split()
    return bool(got)


def main_window(app):
    w = window_titled(app, MAIN_TITLE)
    if w is None:
        print("no window \"%s\" on the accessibility bus" % MAIN_TITLE)
        for o in windows(app):
            print("  " + describe(o))
        sys.exit(2)
    return w


def find_named(win, roles, wanted):
    for o in descendants(win):
        if role(o) in roles and name(o) == wanted:
            return o
    return None


def inside(o, roles):
    p = safe(lambda: o.parent)
    while p is not None:
        if role(p) in roles:
            return p
        p = safe(lambda: p.parent)
    return None


def controls(win):
    """The window's controls a keyboard user should reach: focusable,
    showing, not a table's cells (the table is the control), not a menu
    (menus are read apart), and the combo boxes, whose focus GTK gives to a
    button inside them."""
    found = []

    def has_focusable(o):
        return any(R.STATE_FOCUSABLE in states(d) and showing(d) for d in list(descendants(o))[1:])

    def visit(o):
        r = role(o)
        if not showing(o) or r in (R.ROLE_MENU_BAR, R.ROLE_MENU):
            return
        if r in LIST_ROLES or r == R.ROLE_COMBO_BOX:
            found.append(o)
            return
        if R.STATE_FOCUSABLE in states(o) and not (r in CONTAINER_ROLES and has_focusable(o)):
            found.append(o)
        for c in children(o):
            visit(c)

    visit(win)
    return found


def control_of(o, known):
    """The control among `known` that o is, or lies in; o itself otherwise."""
    p = o
    while p is not None:
        for k in known:
            if same(p, k):
                return k
        p = safe(lambda: p.parent)
    return o


def announced(o, ctl):
    """What a screen reader says for a focus on o inside the control ctl:
    o's name, or the control's when o has none (a combo box's button)."""
    return name(o) or (name(ctl) if ctl is not None else "")


def check_named(what, o, text=None):
    """A control a screen reader can announce: a name without blanks around
    it, and a control's role."""
    n = name(o) if text is None else text
    if not n:
        fault("%s has no name" % what)
    elif n != n.strip():
        fault("%s is named %r, with blanks around the name" % (what, n))
    if role(o) in CONTAINER_ROLES:
        fault("%s is focusable but has no control's role (%s)" % (what, role_name(o)))


def check_controls_named(win):
    for o in controls(win):
        if role(o) in LIST_ROLES | {R.ROLE_COMBO_BOX} or R.STATE_FOCUSABLE in states(o):
            check_named("the focusable " + describe(o), o)


# --------------------------------------------------------------- focus --

class Focus:
    """Follows the focus as a screen reader does, through the focus events
    of the accessibility bus."""

    def __init__(self):
        self.events = []
        R.Registry.registerEventListener(self._on_event, "object:state-changed:focused")

    def _on_event(self, event):
        if event.detail1:
            self.events.append(event.source)

    def pump(self, seconds):
        pump(seconds)

    def press(self, key, settle=0.15, wait=1.5):
        """Presses key and returns the object that has the focus after it
        (None when the focus did not move)."""
        self.pump(0.05)
        self.events.clear()
        xdotool_key(key)
        end = time.monotonic() + wait
        while not self.events and time.monotonic() < end:
            self.pump(0.02)
        if not self.events:
            return None
        # The last of a burst of events is where the focus rests.
        count = -1
        while count != len(self.events):
            count = len(self.events)
            self.pump(settle)
        return self.events[-1]


def focused_in(win):
    """The object of the window that shows the focused state (the table
    rather than its cell)."""
    found = [o for o in descendants(win) if R.STATE_FOCUSED in states(o)]
    for o in found:
        if role(o) in LIST_ROLES:
            return o
    return found[0] if found else None


def snap(suffix):
    """A screenshot beside the scenario's, when it gave a place for them
    (A11Y_SHOTS: a path to which "-suffix.png" is added)."""
    prefix = os.environ.get("A11Y_SHOTS")
    if prefix:
        subprocess.run(["import", "-window", "root", "%s-%s.png" % (prefix, suffix)],
                       stderr=subprocess.DEVNULL)


def xdotool_key(key):
    if key.startswith("type:"):
        subprocess.run(["xdotool", "type", "--delay", "25", "--", key[5:]])
    else:
        subprocess.run(["xdotool", "key", key])


# -------------------------------------------------------------- checks --

def check_main(app, vault, keys_file, rows_file):
    win = main_window(app)
    known = controls(win)
    # The first focus is on the key list.
    key_list = find_named(win, LIST_ROLES, "Key List")
    first = focused_in(win)
    if key_list is None:
        fault("the first focus is on %s (no control is named Key List)" % describe(first))
    elif not same(control_of(first, known) if first else None, key_list):
        fault("the first focus is on %s, not on the key list" % describe(first))

    check_controls_named(win)
    for what, roles, wanted in NAMED_CONTROLS:
        if find_named(win, roles, wanted) is None:
            seen = [describe(o) for o in descendants(win) if role(o) in roles]
            fault("no %s named %r (of that role: %s)" % (what, wanted, ", ".join(seen) or "none"))

    bars = [o for o in descendants(win) if role(o) == R.ROLE_TOOL_BAR]
    tools = [name(o) for b in bars for o in descendants(b) if role(o) == R.ROLE_PUSH_BUTTON]
    if tools != TOOLS:
        fault("the toolbar's tools are named %r, not %r" % (tools, TOOLS))

    status = "Vault: " + vault
    lines = [o for o in descendants(win) if role(o) == R.ROLE_STATUS_BAR]
    said = [text_of(d) for s in lines for d in descendants(s)]
    if not lines:
        fault("no status bar (the line %r is not exposed)" % status)
    elif status not in said:
        fault("the status bar reads %r, not %r" % ([t for t in said if t], status))

    check_menus(win)

    keys = [k for k in read_lines(keys_file)]
    if key_list is not None:
        shown = table_rows(key_list, 1)
        if sorted(r[0] for r in shown) != sorted(keys):
            fault("the key list's rows are %r, not %r" % ([r[0] for r in shown], keys))

    check_file_table(win, [tuple(line.split("\t", 1)) for line in read_lines(rows_file)])
    return win


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def table_rows(table, columns):
    """The names of the cells of the table's first columns, row by row."""
    t = safe(table.queryTable)
    if t is None:
        return []
    rows = []
    for r in range(safe(lambda: t.nRows, 0)):
        cells = [safe(lambda: t.getAccessibleAt(r, c)) for c in range(columns)]
        rows.append(tuple(name(cell) if cell is not None else "" for cell in cells))
    return rows


def column_headers(table):
    t = safe(table.queryTable)
    heads = []
    for c in range(safe(lambda: t.nColumns, 0) if t is not None else 0):
        h = safe(lambda: t.getColumnHeader(c))
        heads.append(name(h) if h is not None else safe(lambda: t.getColumnDescription(c), "") or "")
    return heads


def check_file_table(win, expected):
    table = file_table(win)
    if table is None:
        fault("the file list is not a table on the bus: no table with the columns File and Key")
        return
    heads = column_headers(table)
    if heads[:2] != ["File", "Key"]:
        fault("the file list's column headers are %r, not ['File', 'Key']" % heads)
    rows = table_rows(table, 2)
    if sorted(rows) != sorted(expected):
        missing = sorted(set(expected) - set(rows))
        extra = sorted(set(rows) - set(expected))
        fault("the file list's rows are %r; missing %r, not expected %r" % (rows, missing, extra))


def check_menus(win):
    bar = next((o for o in descendants(win) if role(o) == R.ROLE_MENU_BAR), None)
    if bar is None:
        fault("no menu bar")
        return
    menus = [(name(m), m) for m in children(bar) if role(m) == R.ROLE_MENU]
    names = [n for n, _ in menus]
    if names != [n for n, _ in MENUS]:
        fault("the menus are %r, not %r" % (names, [n for n, _ in MENUS]))
    for title, items in MENUS:
        menu = next((m for n, m in menus if n == title), None)
        if menu is None:
            continue
        seen = []
        for item in descendants(menu, all_of_them=True):
            if role(item) not in (R.ROLE_MENU_ITEM, R.ROLE_CHECK_MENU_ITEM, R.ROLE_RADIO_MENU_ITEM):
                continue
            action = safe(item.queryAction)
            binding = safe(lambda: action.getKeyBinding(0), "") if action is not None else ""
            parts = (binding or "").split(";")
            seen.append((name(item), parts[2] if len(parts) > 2 else ""))
        # Each item in its order with its shortcut; items added among them
        # are told of, and must not take the shortcut of one of these.
        wanted = [n for n, _ in items]
        if [(n, b) for n, b in seen if n in wanted] != items:
            fault("the menu %s holds %r, not %r (item, shortcut)" % (title, seen, items))
        for n, b in seen:
            if n not in wanted:
                note("the menu %s also holds %r%s" % (title, n, " (%s)" % b if b else ""))
                if b in {k for _, listed in MENUS for _, k in listed if k}:
                    fault("the menu %s's item %r takes the shortcut %s of another" % (title, n, b))


def walk(focus, win, start, key, known, limit):
    """Presses key until the focus is back on the control `start`; returns
    the (object, control) pairs it landed on."""
    seq = []
    for _ in range(limit):
        o = focus.press(key)
        if o is None:
            seq.append((None, None))
            continue
        ctl = control_of(o, known)
        seq.append((o, ctl))
        if same(ctl, start):
            break
    return seq


def landing(o, ctl):
    return describe(o) if same(o, ctl) else "%s in %s" % (describe(o), describe(ctl))


def show_walk(key, seq):
    return "%s: %s" % (key, " -> ".join(
        landing(o, ctl) if o is not None else "(no focus change)" for o, ctl in seq))


def check_walk(app):
    win = main_window(app)
    focus = Focus()
    known = controls(win)
    start = focused_in(win)
    if start is None:
        start = focus.press("Tab")
    if start is None:
        fault("no control has the focus, and Tab gives it to none")
        return win
    start = control_of(start, known)
    toolbar_tools = [o for o in known if inside(o, {R.ROLE_TOOL_BAR})]
    limit = 2 * len(known) + 4
    told = set()  # the unnamed controls already told of
    for key in ("Tab", "shift+Tab"):
        seq = walk(focus, win, start, key, known, limit)
        print(show_walk(key, seq), flush=True)
        reached = [ctl for _, ctl in seq if ctl is not None]
        if not seq or not same(seq[-1][1], start):
            fault("%s does not bring the focus back round to %s" % (key, describe(start)))
        for o, ctl in seq:
            if o is not None and ident(o) not in told:
                told.add(ident(o))
                check_named("%s lands on %s, which" % (key, landing(o, ctl)), ctl if same(o, ctl) else o,
                            announced(o, ctl))
        missing = [o for o in known if not any(same(o, r) for r in reached)]
        tools_missed = [o for o in missing if any(same(o, t) for t in toolbar_tools)]
        if tools_missed and len(tools_missed) < len(toolbar_tools):
            # One tab stop for the toolbar: its tools are reached with the arrows.
            tools_missed = arrow_through_toolbar(focus, known, toolbar_tools, tools_missed, start, key, told)
        missing = [o for o in missing if not any(same(o, t) for t in toolbar_tools)] + tools_missed
        if missing:
            fault("%s never reaches %s" % (key, ", ".join(describe(o) for o in missing)))
        # Back to where the walk started, for the next one.
        if not same(control_of(focused_in(win) or start, known), start):
            walk(focus, win, start, "Tab", known, limit)
    check_regions(focus, win, known, start)
    return win


def arrow_through_toolbar(focus, known, tools, missed, start, key, told):
    """From the first tool the walk reaches, the arrow keys move along the
    toolbar; returns the tools they do not reach either."""
    limit = 2 * len(known) + 4
    for _ in range(limit):
        o = focus.press(key)
        if o is not None and any(same(control_of(o, known), t) for t in tools):
            break
    else:
        return missed
    left = list(missed)
    for arrow in ("Right", "Left"):
        for _ in range(len(tools)):
            o = focus.press(arrow)
            if o is None:
                continue
            ctl = control_of(o, known)
            if ident(o) not in told:
                told.add(ident(o))
                check_named("%s in the toolbar lands on %s, which" % (arrow, landing(o, ctl)), ctl,
                            announced(o, ctl))
            left = [t for t in left if not same(t, ctl)]
    if not left:
        note("the toolbar is one tab stop: its tools are reached with the arrow keys")
    # The walk goes on from the start again.
    for _ in range(limit):
        o = focus.press("Tab")
        if o is not None and same(control_of(o, known), start):
            break
    return left


def region(o, known):
    if o is None:
        return "nowhere"
    if inside(o, {R.ROLE_TOOL_BAR}) or role(o) == R.ROLE_TOOL_BAR:
        return "toolbar"
    ctl = control_of(o, known)
    return REGION_OF.get(name(ctl), "unknown: " + describe(ctl))


def check_regions(focus, win, known, start):
    at = region(start, known)
    seen = [at]
    for _ in range(len(REGIONS) + 2):
        o = focus.press("F6")
        seen.append(region(o, known) if o is not None else "(no focus change)")
        if seen[-1] == at or seen[-2:] == ["(no focus change)"] * 2:
            break
    print("F6: " + " -> ".join(seen), flush=True)
    if sorted(set(seen)) != sorted(REGIONS) or seen[-1] != at or any(
            a == b for a, b in zip(seen, seen[1:])):
        fault("F6 does not move through the regions %r and back (went %r)" % (REGIONS, seen))


def tab_to(app, wanted, wanted_role=None):
    focus = Focus()
    for w in windows(app):
        if R.STATE_ACTIVE in states(w):
            win = w
            break
    else:
        win = main_window(app)
    known = controls(win)
    o = focused_in(win)
    for _ in range(2 * len(known) + 4):
        if o is not None:
            ctl = control_of(o, known)
            for cand in (o, ctl):
                if name(cand) == wanted and (wanted_role is None or role_name(cand) == wanted_role):
                    return True
        o = focus.press("Tab")
    fault("Tab does not reach a control named %r%s" % (wanted, " (%s)" % wanted_role if wanted_role else ""))
    print_tree(win)
    return False


def file_table(win):
    """The file list: the table named File List, else the table with the
    columns File and Key."""
    return find_named(win, TABLE_ROLES, "File List") or next(
        (o for o in descendants(win) if role(o) in TABLE_ROLES and column_headers(o)[:2] == ["File", "Key"]),
        None)


def selected_files(table):
    t = safe(table.queryTable)
    rows = safe(t.getSelectedRows, []) if t is not None else []
    return [name(safe(lambda: t.getAccessibleAt(r, 0))) for r in rows]


def select_row(app, wanted):
    """In the file list, which has the focus, moves to its first row (Home)
    and down (Down) until the row of the file `wanted` is the one selected,
    as a screen reader's user does, listening to each row."""
    win = main_window(app)
    focus = Focus()
    table = file_table(win)
    if table is None:
        fault("the file list is not a table on the bus: its rows cannot be read")
        return win
    focus.press("Home")
    seen = []
    for _ in range(safe(lambda: table.queryTable().nRows, 0) + 1):
        now = selected_files(table)
        seen.append(now)
        if now == [wanted]:
            return None
        focus.press("Down")
    fault("Home and Down in the file list never select the row of %r alone (selected: %r)" % (wanted, seen))
    return win


def check_window(win, text=None, progress=False):
    check_controls_named(win)
    if text is not None:
        texts = [text_of(o) for o in descendants(win)]
        if not any(re.search(text, t) for t in texts):
            fault("no text of the window %s reads %r (texts: %r)"
                  % (describe(win), text, [t for t in texts if t.strip()]))
    if progress:
        bars = [o for o in descendants(win) if role(o) == R.ROLE_PROGRESS_BAR]
        if not bars:
            fault("the progress window %s has no progress bar" % describe(win))
        for bar in bars:
            if not name(bar).strip():
                fault("the progress bar of %s has no name" % describe(win))
            value = safe(bar.queryValue)
            if value is None or safe(lambda: value.maximumValue, 0) <= 0:
                fault("the progress bar of %s exposes no value" % describe(win))
            else:
                print("progress bar %r at %s of %s" % (name(bar), value.currentValue, value.maximumValue))


def check_during(app, title, keys, text, progress):
    # The window is there only while the work runs: looked for often.
    for k in keys:
        xdotool_key(k)
        time.sleep(0.2)
    win = window_titled(app, title, poll=0.02)
    if win is None:
        fault("no window \"%s\" appeared" % title)
        return None
    check_window(win, text, progress)
    snap(re.sub(r"\W+", "-", title.lower()))
    return win


def check_key_dialog(app):
    main = main_window(app)
    focus = Focus()
    xdotool_key("ctrl+n")
    win = window_titled(app, "Create Key", wait=4)
    if win is None:
        # (Not opened through the Create Key tool's action instead: GTK runs
        # the dialog inside the bus's call, and the program's bridge then
        # waits for itself at the next key press.)
        fault("Ctrl+N does not open the key dialog \"Create Key\"")
        return main
    focus.pump(0.3)
    check_controls_named(win)
    for label, roles in KEY_FIELDS:
        field = next((o for o in descendants(win) if role(o) in roles
                      and name(o) in (label, label.rstrip(":"))), None)
        if field is None:
            seen = [describe(o) for o in descendants(win) if role(o) in roles]
            fault("no field named by its label %r in the key dialog (of that role: %s)"
                  % (label, ", ".join(seen) or "none"))
    # Every control the focus lands on is announced with its name.
    known = controls(win)
    start = control_of(focused_in(win), known) if focused_in(win) else None
    seq = []
    for _ in range(len(known) + 3):
        o = focus.press("Tab")
        if o is None:
            continue
        ctl = control_of(o, known)
        seq.append((o, ctl))
        check_named("in the key dialog Tab lands on %s, which" % landing(o, ctl),
                    ctl if same(o, ctl) else o, announced(o, ctl))
        if start is not None and same(ctl, start):
            break
    print(show_walk("Tab in the key dialog", seq), flush=True)
    check_gauge(focus, app, win, known)
    if failures:
        print_tree(win)
    xdotool_key("Escape")
    return None


def check_gauge(focus, app, win, known):
    """The strength gauge's description names the strength the dialog shows,
    and follows the password typed."""
    pw = next((o for o in descendants(win) if role(o) == R.ROLE_PASSWORD_TEXT), None)
    if pw is None:
        fault("the key dialog has no password field")
        return
    for _ in range(len(known) + 3):
        o = focused_in(win)
        if o is not None and same(o, pw):
            break
        focus.press("Tab")
    else:
        fault("Tab does not reach the password field")
        return
    words = []
    for typed in ("ab", "cd Elephant-Harbour 42 violet!"):
        xdotool_key("type:" + typed)
        focus.pump(0.5)
        label = next((text_of(o) for o in descendants(win) if role(o) == R.ROLE_LABEL
                      and text_of(o).startswith("Strength: ")), None)
        gauge = next((o for o in descendants(win) if role(o) == R.ROLE_PROGRESS_BAR), None)
        if label is None or gauge is None:
            fault("the key dialog has no strength line or gauge (%s, %s)" % (label, describe(gauge)))
            return
        word = label[len("Strength: "):]
        desc = safe(lambda: gauge.description, "") or ""
        words.append(word)
        if word not in (desc, name(gauge)) and label not in (desc, name(gauge)):
            fault("with the password so far the dialog shows %r, but its gauge's description is %r "
                  "(name %r)" % (label, desc, name(gauge)))
    snap("typed")
    if len(set(words)) < 2:
        fault("the strength shown did not change between a short and a long password (%r)" % words)


# ---------------------------------------------------------------- main --

def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    command, pid = argv[1], int(argv[2])
    args = argv[3:]
    app = app_of(pid)
    if app is None:
        print("the program %d is not on the accessibility bus (GTK's bridge did not load?)" % pid)
        return 2
    looked = None
    if command == "wait":
        return 0 if window_titled(app, MAIN_TITLE) is not None else 2
    if command == "tree":
        for w in windows(app):
            if not args or name(w) == args[0]:
                print_tree(w)
        return 0
    if command == "focus":
        for w in windows(app):
            if R.STATE_ACTIVE in states(w):
                o = focused_in(w)
                known = controls(w)
                ctl = control_of(o, known) if o is not None else None
                print("%s\t%s" % (role_name(ctl), name(ctl)) if ctl is not None else "\t")
        return 0
    if command == "main":
        looked = check_main(app, *args[:3])
    elif command == "walk":
        looked = check_walk(app)
    elif command == "keydialog":
        looked = check_key_dialog(app)
    elif command == "select-row":
        looked = select_row(app, args[0])
    elif command == "tab-to":
        return 0 if tab_to(app, *args[:2]) else 1
    elif command in ("during", "window"):
        title, rest = args[0], args[1:]
        keys = rest[rest.index("--") + 1:] if "--" in rest else []
        opts = rest[:rest.index("--")] if "--" in rest else rest
        text = opts[opts.index("--text") + 1] if "--text" in opts else None
        progress = "--progress" in opts
        if command == "during":
            looked = check_during(app, title, keys, text, progress)
        else:
            looked = window_titled(app, title)
            if looked is None:
                print("no window \"%s\" on the accessibility bus" % title)
                return 2
            check_window(looked, text, progress)
    else:
        print(__doc__)
        return 2
    if failures:
        if looked is not None:
            print_tree(looked)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
