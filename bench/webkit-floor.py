"""A bare WebKitGTK window of the main window's size showing a static page of text, with the page
windows' WebKit settings (no accelerated compositing, frames through shared memory, the smallest
cache): what WebKitGTK itself takes to a first painted page, for bench/first-paint --floor.
Runs under the system's Python with its GObject bindings; ends on SIGTERM."""
import os

os.environ.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

context = WebKit2.WebContext.get_default()
context.set_cache_model(WebKit2.CacheModel.DOCUMENT_VIEWER)
window = Gtk.Window()
window.set_size_request(1000, 680)
window.set_resizable(False)
view = WebKit2.WebView.new_with_context(context)
view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
lines = "".join(f"<p style='color:hsl({i * 37 % 360},60%,35%)'>Строка {i}: текст на странице, "
                "как в окне программы.</p>" for i in range(30))
view.load_html(f"<html><body style='font:15px sans-serif;background:#f4f4f8'>{lines}</body></html>",
               None)
window.add(view)
window.show_all()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
Gtk.main()
