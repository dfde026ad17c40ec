// See host_window.h. A window without decorations keeps the system's resize
// frame for hit testing but gives its whole area to the client; the program
// declares no DPI awareness, so logical pixels are the system's pixels.
#include "shell/win32/host_window.h"

#include <windowsx.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "os/win32/wide_text.h"

namespace quarn::shell::win32 {
namespace {

// Class name registered by register_window_class and passed to CreateWindowExW; the two must match
// for new windows to reach window_procedure.
constexpr wchar_t kWindowClass[] = L"QuarnHostWindow";
// Width in screen pixels of the band inside each edge that frameless_hit_test treats as a resize
// border; for a window rect from left 100 to right 500, x from 100 to 105 counts as left and 494
// to 499 as right.
constexpr int kResizeEdge = 6;

// Per-window data reached through GWLP_USERDATA: window_procedure reads the definition on each
// message, and on WM_NCDESTROY of an owned state destroys the icon, runs on_destroyed and frees
// the struct.
struct WindowState {
  WindowDefinition definition;
  std::function<void()> on_destroyed;
  HICON icon = nullptr;
  // Set once CreateWindowExW has succeeded: from then on the window owns this.
  bool owned_by_window = false;
};

// Null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY clears it, so callers must
// check.
WindowState* state_of(HWND window) { return reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// Where a frameless, resizable window is grabbed: its edges resize it.
LRESULT frameless_hit_test(HWND window, LPARAM position) {
  // GetWindowRect and the WM_NCHITTEST point are both screen coordinates, so no conversion is
  // needed; GET_X_LPARAM sign-extends, keeping points with negative coordinates on other monitors
  // correct.
  RECT frame{};
  GetWindowRect(window, &frame);
  const int x = GET_X_LPARAM(position);
  const int y = GET_Y_LPARAM(position);
  const bool left = x < frame.left + kResizeEdge;
  const bool right = x >= frame.right - kResizeEdge;
  const bool top = y < frame.top + kResizeEdge;
  const bool bottom = y >= frame.bottom - kResizeEdge;
  // Corners are tested first so a point in both a horizontal and a vertical band gets the diagonal
  // resize: on a rect whose top-left is (100,200), the point (102,203) gives HTTOPLEFT, not
  // HTLEFT.
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE is the first message carrying the CREATESTRUCTW, whose lpCreateParams is the
  // WindowState from create_host_window; messages arriving before it find no state and go straight
  // to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  WindowState* state = state_of(window);
  if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const WindowDefinition& definition = state->definition;
  switch (message) {
    // Only the TRUE form is answered: its first rect already holds the proposed window rect, and
    // returning 0 without changing it makes that whole rect the client area.
    case WM_NCCALCSIZE:
      // Without decorations the client area is the whole window.
      if (wparam == TRUE && !definition.decorations) return 0;
      break;
    case WM_NCHITTEST:
      // Decorated windows and fixed-size frameless windows keep default hit testing; a resizable
      // frameless window must report its edges here because WM_NCCALCSIZE gave its whole area to
      // the client.
      if (!definition.decorations && definition.resizable) return frameless_hit_test(window, lparam);
      break;
    // Only limits the definition sets replace the values the system filled in; they bound the
    // whole window rect, frame included, not the client size that create_host_window adjusts for.
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      if (definition.min_width) limits->ptMinTrackSize.x = static_cast<LONG>(*definition.min_width);
      if (definition.min_height) limits->ptMinTrackSize.y = static_cast<LONG>(*definition.min_height);
      if (definition.max_width) limits->ptMaxTrackSize.x = static_cast<LONG>(*definition.max_width);
      if (definition.max_height) limits->ptMaxTrackSize.y = static_cast<LONG>(*definition.max_height);
      return 0;
    }
    // Returning 0 drops the close request so DefWindowProcW never destroys the window; a
    // DestroyWindow call from the program still closes it.
    case WM_CLOSE:
      if (!definition.closable) return 0;
      break;
    // Clearing GWLP_USERDATA first means any later message for this handle finds no state.
    case WM_NCDESTROY: {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      // A window whose creation failed is torn down inside CreateWindowExW:
      // its state stays the creator's to free.
      if (!state->owned_by_window) return DefWindowProcW(window, message, wparam, lparam);
      // The state lives until this case returns, so on_destroyed and DefWindowProcW both run
      // before it is freed.
      const std::unique_ptr<WindowState> owned(state);
      // WM_SETICON does not take ownership of the icon, so it is destroyed here along with the
      // window.
      if (owned->icon != nullptr) DestroyIcon(owned->icon);
      if (owned->on_destroyed) owned->on_destroyed();
      return DefWindowProcW(window, message, wparam, lparam);
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The static's initialiser runs once, so later calls return the first outcome without retrying; a
// class already registered in the process counts as success.
bool register_window_class() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// A resizable window gets WS_THICKFRAME even without decorations; that frame gives the system's
// resize behaviour, and WM_NCCALCSIZE hides it.
DWORD window_style(const WindowDefinition& definition) {
  DWORD style = WS_CLIPCHILDREN | WS_SYSMENU;
  style |= definition.decorations ? WS_CAPTION : WS_POPUP;
  if (definition.resizable) style |= WS_THICKFRAME;
  if (definition.minimizable) style |= WS_MINIMIZEBOX;
  if (definition.maximizable) style |= WS_MAXIMIZEBOX;
  return style;
}

DWORD extended_style(const WindowDefinition& definition) {
  DWORD style = 0;
  if (definition.always_on_top) style |= WS_EX_TOPMOST;
  if (definition.skip_taskbar) style |= WS_EX_TOOLWINDOW;
  return style;
}

}  // namespace

// A 16x16 icon needs exactly 1024 bytes; std::size_t{4} makes the whole product be computed in
// size_t.
HICON icon_from_rgba(const WindowIcon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{4} * icon.width * icon.height) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(icon.width);
  header.bV5Height = -static_cast<LONG>(icon.height);  // rows from the top, as the pixels come
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  // With these masks each 32-bit pixel sits in memory as the bytes B, G, R, A, which is the order
  // the loop below writes.
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  // The screen DC serves only as a reference for CreateDIBSection; bits points into memory owned
  // by the section `color`.
  const HDC screen = GetDC(nullptr);
  const HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                         nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {  // RGBA -> BGRA
    out[i] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i];
    out[i + 3] = icon.rgba[i + 3];
  }
  // With 32-bit colour the system takes transparency from alpha; the mask is unused.
  const HBITMAP mask = CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
  // TRUE marks an icon rather than a cursor; CreateIconIndirect copies both bitmaps, so they are
  // deleted right after, whether or not it succeeded.
  ICONINFO info{TRUE, 0, 0, mask, color};
  const HICON made = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(color);
  return made;
}

Result<HWND> create_host_window(const WindowDefinition& definition, const std::optional<WindowIcon>& icon,
                                std::function<void()> on_destroyed) {
  if (!register_window_class()) return error("cannot register the window class");
  const DWORD style = window_style(definition);
  const DWORD ex_style = extended_style(definition);

  // The definition's size is the client area; a system frame comes on top.
  RECT bounds{0, 0, static_cast<LONG>(definition.width), static_cast<LONG>(definition.height)};
  // An 800x600 decorated window grows by its caption and frame, while a frameless one is created
  // at exactly 800x600, since its client is the whole window.
  if (definition.decorations) AdjustWindowRectEx(&bounds, style, FALSE, ex_style);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  // Centring wins over x and y and uses the primary work area: with a work area from 0 to 1920 and
  // a width of 816, x is 552. If only one of x and y is set, both stay CW_USEDEFAULT.
  if (definition.center) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    x = work.left + (work.right - work.left - width) / 2;
    y = work.top + (work.bottom - work.top - height) / 2;
  } else if (definition.x && definition.y) {
    x = static_cast<int>(*definition.x);
    y = static_cast<int>(*definition.y);
  }

  auto state = std::make_unique<WindowState>(WindowState{definition, std::move(on_destroyed), nullptr, false});
  if (icon) state->icon = icon_from_rgba(*icon);
  // If creation fails, the window was already torn down inside CreateWindowExW with
  // owned_by_window false, so `state` still frees the struct when the error returns.
  WindowState* handed = state.get();
  const HWND window = CreateWindowExW(ex_style, kWindowClass, os::win32::to_wide(definition.title).c_str(), style, x,
                                      y, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), handed);
  if (window == nullptr) {
    if (state->icon != nullptr) DestroyIcon(state->icon);
    return error("cannot create the window \"" + definition.label + "\"");
  }
  // Set only after success, so WM_NCDESTROY frees only states whose window exists; release keeps
  // `state` from freeing it a second time.
  handed->owned_by_window = true;
  state.release();  // freed on WM_NCDESTROY
  if (handed->icon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(handed->icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(handed->icon));
  }
  // A frame change makes the system ask WM_NCCALCSIZE again with the state attached.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // window_style never adds WS_VISIBLE, so the returned window stays hidden until the caller shows
  // it.
  return window;
}

}  // namespace quarn::shell::win32
