/* Prints, as it happens, every map, move and unmap of a top-level window that has a
 * WM_WINDOW_ROLE: "<role> mapped <width>x<height>+<x>+<y>" (again after each move while shown)
 * or "<role> unmapped", one line each. It follows the
 * X server's events rather than polling, so a test also sees a window that is shown only briefly
 * (the indicator's preview) however slowly it gets to look. Ends when the display goes.
 * Usage: x_window_watch (with DISPLAY set); it prints "ready" first, once it follows the screen:
 * start it, and wait for that line, before the windows are made. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0; /* a window may be gone before we look at it */
}

/* The window's role, or "" (the caller frees nothing). */
static const char* role_of(Display* d, Window w, char* out, size_t size) {
  XTextProperty text;
  out[0] = '\0';
  if (XGetTextProperty(d, w, &text, XInternAtom(d, "WM_WINDOW_ROLE", False)) && text.value) {
    snprintf(out, size, "%.*s", (int)text.nitems, (const char*)text.value);
    XFree(text.value);
  }
  return out;
}

static void report(Display* d, Window w, int mapped) {
  char role[256];
  if (!*role_of(d, w, role, sizeof role)) return;
  if (!mapped) {
    printf("%s unmapped\n", role);
    return;
  }
  XWindowAttributes a;
  Window child;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(d, w, &a)) return;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  printf("%s mapped %dx%d+%d+%d\n", role, a.width, a.height, x, y);
}

/* Follows a new top-level window; reports it when it was mapped before we started following. */
static void follow(Display* d, Window w) {
  XWindowAttributes a;
  XSelectInput(d, w, StructureNotifyMask);
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) report(d, w, 1);
}

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x_window_watch: cannot open the display\n");
    return 1;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  XSetErrorHandler(ignore_errors);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  printf("ready\n");
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(d)) {
      follow(d, e.xcreatewindow.window);
    } else if (e.type == MapNotify && e.xmap.event == e.xmap.window) {
      report(d, e.xmap.window, 1);
    } else if (e.type == ConfigureNotify && e.xconfigure.event == e.xconfigure.window) {
      XWindowAttributes a; /* moved or resized while shown: its new place */
      Window w = e.xconfigure.window;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) report(d, w, 1);
    } else if (e.type == UnmapNotify && e.xunmap.event == e.xunmap.window) {
      report(d, e.xunmap.window, 0);
    }
  }
}
