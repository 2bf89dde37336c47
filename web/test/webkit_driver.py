#!/usr/bin/python3
# WebKitGTK for the browser test, which has no automation protocol here: one window with
# a web view, told what to do by JSON lines on stdin and answering on stdout.
#
#   webkit_driver.py WIDTH HEIGHT
#
#   {"id": 1, "op": "init", "js": "..."}   a script run before each page's own
#   {"id": 2, "op": "goto", "url": "..."}  answered once the page has loaded
#   {"id": 3, "op": "eval", "js": "..."}   answered with the expression's value as JSON
#   {"id": 4, "op": "resize", "width": W, "height": H}  answered once the view has that size
# The first line it writes is {"ready": true, "xid": N}, the window's X id, for the test's
# keys and clicks (xdotool), which reach the page as a visitor's own.
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GdkX11, GLib, Gtk, WebKit2  # noqa: E402,F401


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    manager = WebKit2.UserContentManager()
    # An ephemeral context: the page's storage lives in memory, nothing is left in the
    # home folder.
    view = WebKit2.WebView(web_context=WebKit2.WebContext.new_ephemeral(), user_content_manager=manager)
    view.get_settings().set_enable_developer_extras(False)
    window = Gtk.Window()
    window.set_decorated(False)
    window.set_default_size(width, height)
    window.move(0, 0)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()

    def answer(**fields):
        sys.stdout.write(json.dumps(fields) + "\n")
        sys.stdout.flush()

    loading = []

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED and loading:
            answer(id=loading.pop())

    def on_failed(_view, _event, uri, error):
        if loading:
            answer(id=loading.pop(), error=f"{uri}: {error.message}")
        return True

    view.connect("load-changed", on_load)
    view.connect("load-failed", on_failed)

    def evaluated(source, result, ident):
        try:
            value = source.evaluate_javascript_finish(result)
            answer(id=ident, value=None if value.is_undefined() else json.loads(value.to_json(0)))
        except GLib.Error as error:
            answer(id=ident, error=error.message)

    def resized(ident, w, h):
        window.resize(w, h)

        def settled():
            allocation = view.get_allocation()
            if allocation.width == w and allocation.height == h:
                answer(id=ident)
                return False
            return True

        GLib.timeout_add(20, settled)

    pending = [b""]

    def on_input(_channel, _condition):
        chunk = os.read(0, 65536)
        if not chunk:
            Gtk.main_quit()
            return False
        pending[0] += chunk
        while b"\n" in pending[0]:
            line, pending[0] = pending[0].split(b"\n", 1)
            command = json.loads(line)
            ident, op = command.get("id"), command["op"]
            if op == "init":
                manager.add_script(WebKit2.UserScript(command["js"], WebKit2.UserContentInjectedFrames.TOP_FRAME,
                                                      WebKit2.UserScriptInjectionTime.START, None, None))
                answer(id=ident)
            elif op == "goto":
                loading.append(ident)
                view.load_uri(command["url"])
            elif op == "resize":
                resized(ident, command["width"], command["height"])
            elif op == "eval":
                view.evaluate_javascript(command["js"], -1, None, None, None, evaluated, ident)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      on_input)

    def ready():
        answer(ready=True, xid=window.get_window().get_xid())
        return False

    GLib.idle_add(ready)
    Gtk.main()


if __name__ == "__main__":
    main()
