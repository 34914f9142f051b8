#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""A small window that offers one file for dragging, as a file manager does.

Usage: dragsource.py FILE
The window, titled "Drag Source", shows one button with the file's name; a
person drags the file by pressing the mouse button on it, moving the mouse and
releasing it over the drop target.  The drop hands the target the file's URI
(text/uri-list).  Prints "dropped" when the target accepted the drop.
"""
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    path = os.path.abspath(sys.argv[1])
    uri = GLib.filename_to_uri(path, None)

    window = Gtk.Window(title="Drag Source")
    window.set_default_size(220, 80)
    window.move(0, 0)
    button = Gtk.Button(label=os.path.basename(path))
    window.add(button)

    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    button.drag_source_add_uri_targets()

    def on_get(_widget, _context, data, _info, _time):
        data.set_uris([uri])

    def on_end(_widget, _context):
        print("drag ended", flush=True)

    def on_failed(_widget, _context, result):
        print("drag failed: %s" % result.value_nick, flush=True)
        return False

    button.connect("drag-data-get", on_get)
    button.connect("drag-end", on_end)
    button.connect("drag-failed", on_failed)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
