// See x11_window.h.
#include "tests/e2e/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

namespace quarn::e2e {

namespace {

// Asks only for the first 32-bit CARDINAL value of the named property, and yields nullopt when the
// request fails, the property is absent, or its type or format differ.
std::optional<unsigned long> cardinal_property(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && count == 1 && format == 32) {
    // Xlib hands format-32 data back as an array of long, so the value is read at the width of a
    // long, even where that is 64 bits.
    value = *reinterpret_cast<unsigned long*>(data);
  }
  // Xlib may allocate data even when the checks above fail, so it is freed on every path.
  if (data) XFree(data);
  return value;
}

// Windows of other tests on the same display come and go while we look at
// them: a request about one that is gone fails, and must not end the test.
int ignore_vanished_windows(Display*, XErrorEvent* event) {
  (void)event;
  // Returning at all replaces Xlib's default handler, which would print the error and end the
  // process.
  return 0;
}

}  // namespace

// The error handler is process-wide, not tied to display_; display_ stays null when no X server
// answers, and connected() reports that.
X11Window::X11Window() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignore_vanished_windows); }

X11Window::~X11Window() {
  if (display_) XCloseDisplay(display_);
}

// Looks only at the root's direct children and keeps the first one that is viewable and whose
// _NET_WM_PID equals pid.
bool X11Window::find_for(pid_t pid) {
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  // On this early return window_ is not reset, so an earlier find keeps its window.
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return false;
  window_ = 0;
  for (unsigned int i = 0; i < count && !window_; ++i) {
    XWindowAttributes attributes;
    // A window without _NET_WM_PID gives nullopt, which never equals a pid; a window that vanished
    // mid-search fails quietly through the error handler and is skipped.
    if (cardinal_property(display_, children[i], "_NET_WM_PID") == static_cast<unsigned long>(pid) &&
        XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
      window_ = children[i];
    }
  }
  if (children) XFree(children);
  return window_ != 0;
}

WindowFacts X11Window::facts() {
  WindowFacts facts;
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window_, &attributes);
  Window child = 0;
  // Translating the window's origin into root coordinates gives its place on screen, whatever
  // frame or parent it sits in.
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &facts.x, &facts.y, &child);
  facts.width = attributes.width;
  facts.height = attributes.height;
  // The test checks centring against these, e.g. a 1920-wide screen and a 392-wide window expect x
  // = 764.
  facts.screen_width = DisplayWidth(display_, DefaultScreen(display_));
  facts.screen_height = DisplayHeight(display_, DefaultScreen(display_));

  XSizeHints hints{};
  long supplied = 0;
  // Minimum sizes stay nullopt unless the hints carry PMinSize.
  if (XGetWMNormalHints(display_, window_, &hints, &supplied) && (hints.flags & PMinSize)) {
    facts.min_width = hints.min_width;
    facts.min_height = hints.min_height;
  }

  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
  // At least three longs are needed: flags, functions, then decorations at index 2.
  if (XGetWindowProperty(display_, window_, motif, 0, 5, False, motif, &type, &format, &count, &after, &data) ==
          Success && data && count >= 3) {
    const auto* fields = reinterpret_cast<unsigned long*>(data);
    facts.undecorated = (fields[0] & 2) != 0 && fields[2] == 0;  // flags has DECORATIONS; decorations none
  }
  if (data) XFree(data);
  // Reset so that a request that fails without allocating cannot free the previous buffer twice.
  data = nullptr;
  if (XGetWindowProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256, False,
                         XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after, &data) ==
          Success && data) {
    // For a format-8 string, count is a byte count; at most 256 longs, i.e. 1024 bytes, are
    // fetched.
    facts.title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  data = nullptr;
  // Format-32 properties arrive as longs, whatever the size of a long.
  if (XGetWindowProperty(display_, window_, XInternAtom(display_, "_NET_WM_ICON", False), 0, 1 << 20, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // Each value is narrowed to 32 bits: width, height, then ARGB pixels, image after image.
    for (unsigned long i = 0; i < count; ++i) facts.icon.push_back(static_cast<std::uint32_t>(values[i]));
  }
  if (data) XFree(data);
  return facts;
}

// Scanning stops once stop_at distinct values are seen, so painted() with 2 needs only the first
// change of colour; 0 means no image could be taken.
std::size_t X11Window::distinct_colours(std::size_t stop_at) {
  // Other tests' windows share the display: ours must be on top to be read.
  XRaiseWindow(display_, window_);
  // XSync makes the server handle the raise before the capture.
  XSync(display_, False);
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window_, &attributes);
  XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  for (int y = 0; y < image->height && colours.size() < stop_at; ++y) {
    // Only the low 24 RGB bits count, so differing alpha or padding bits never count as a second
    // colour.
    for (int x = 0; x < image->width && colours.size() < stop_at; ++x) colours.insert(XGetPixel(image, x, y) & 0xffffff);
  }
  XDestroyImage(image);
  return colours.size();
}

// Sends the client message straight to the window with no event mask; XFlush pushes it out, since
// nothing else would before the test waits.
void X11Window::request_close() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // l[0] names the protocol being invoked, l[1] carries its timestamp.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window_, False, NoEventMask, &event);
  XFlush(display_);
}

}  // namespace quarn::e2e
