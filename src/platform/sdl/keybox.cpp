// A message box for a key wait in text mode without a terminal: the console's text and an OK
// button in a small X window that any key, a click on OK or the window's close button answers.
// SDL's own box takes only Enter and Esc, and the game asked for any key.
#include "platform/sdl/keybox.h"

#if defined(CHECKERS_HAVE_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Cuts at each '\n' and keeps blank lines inside the text, then drops the empty ones at the end:
// "a\n\nb\n" gives "a", "", "b". An empty text gives no lines at all, so the box then holds only
// the button.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}
}  // namespace

// Blocks the calling thread in an event loop of its own. The display connection is its own too, so
// the loop takes no events meant for another window of the program.
bool vpc_key_box(const char* title, const char* text) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XFontStruct* font = XLoadQueryFont(d, "fixed");
  if (!font) {
    XCloseDisplay(d);
    return false;
  }
  const std::vector<std::string> lines = split_lines(text);
  const int pad = 16, line_h = font->ascent + font->descent + 2;
  int text_w = 0;
  for (const std::string& l : lines) text_w = std::max(text_w, XTextWidth(font, l.c_str(), int(l.size())));
  const int button_w = 80, button_h = line_h + 10;
  const int width = std::max(text_w, button_w) + 2 * pad;
  // With an ascent of 11 and a descent of 2, line_h is 15 and button_h 25, so three lines need 16
  // + 45 + 16 + 25 + 16 = 118 pixels, and the button's top edge comes to 77.
  const int height = pad + int(lines.size()) * line_h + pad + button_h + pad;
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const unsigned long fg = 0xE0E0E0, bg = 0x303030, face = 0x505050;
  // A box larger than the screen starts at the edge, so the beginning of the text stays visible.
  const int x = std::max(0, (DisplayWidth(d, screen) - width) / 2);
  const int y = std::max(0, (DisplayHeight(d, screen) - height) / 2);
  const Window w = XCreateSimpleWindow(d, root, x, y, unsigned(width), unsigned(height), 1, fg, bg);
  XStoreName(d, w, title);
  Atom close_atom = XInternAtom(d, "WM_DELETE_WINDOW", False);
  // Without this protocol a window manager may cut the connection on close, and Xlib then ends the
  // whole process.
  XSetWMProtocols(d, w, &close_atom, 1);
  XSizeHints hints{};
  // Equal minimum and maximum sizes ask for a fixed window, as the layout is computed just once.
  hints.flags = PPosition | PMinSize | PMaxSize;
  hints.x = x;
  hints.y = y;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(d, w, &hints);
  // Selected before the window is mapped, or the first MapNotify and Expose could be missed.
  XSelectInput(d, w, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XMapRaised(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetFont(d, gc, font->fid);
  const int bx = (width - button_w) / 2, by = height - pad - button_h;
  bool pressed_on_button = false, done = false;
  while (!done) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      // The focus request waits for this event because X refuses focus to a window that is not
      // viewable.
      case MapNotify:
        // Without a window manager nobody else gives the box the keyboard.
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        break;
      case Expose:
        // More Expose events of the same series follow; the last one redraws everything.
        if (e.xexpose.count != 0) break;
        XSetForeground(d, gc, fg);
        for (size_t i = 0; i < lines.size(); i++)
          XDrawString(d, w, gc, pad, pad + int(i) * line_h + font->ascent, lines[i].c_str(), int(lines[i].size()));
        XSetForeground(d, gc, face);
        XFillRectangle(d, w, gc, bx, by, unsigned(button_w), unsigned(button_h));
        XSetForeground(d, gc, fg);
        XDrawRectangle(d, w, gc, bx, by, unsigned(button_w), unsigned(button_h));
        XDrawString(d, w, gc, bx + (button_w - XTextWidth(font, "OK", 2)) / 2,
                    by + (button_h + font->ascent - font->descent) / 2, "OK", 2);
        break;
      case KeyPress: {
        // A modifier alone (Shift, Ctrl, Alt+... before the key) is not yet a key.
        const KeySym sym = XLookupKeysym(&e.xkey, 0);
        if (!IsModifierKey(sym)) done = true;
        break;
      }
      case ButtonPress:
        // A press elsewhere or with another button clears the flag, so a click counts only if it
        // starts and ends on OK.
        pressed_on_button = e.xbutton.button == Button1 && e.xbutton.x >= bx && e.xbutton.x < bx + button_w &&
                            e.xbutton.y >= by && e.xbutton.y < by + button_h;
        break;
      case ButtonRelease:
        if (pressed_on_button && e.xbutton.x >= bx && e.xbutton.x < bx + button_w && e.xbutton.y >= by &&
            e.xbutton.y < by + button_h)
          done = true;
        pressed_on_button = false;
        break;
      case ClientMessage:
        if (Atom(e.xclient.data.l[0]) == close_atom) done = true;
        break;
      default:
        break;
    }
  }
  // The display goes last, since the other calls still need the connection.
  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  XFreeFont(d, font);
  XCloseDisplay(d);
  return true;
}
#else
bool vpc_key_box(const char*, const char*) { return false; }
#endif
