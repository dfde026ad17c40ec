// run() on Windows: the Win32 message loop of the shell. Once the loop runs,
// each configured window gets its Win32 frame; its web view would come next,
// but the system web view (WebView2) needs an SDK this build was made without,
// so creating it fails and start-up stops there, as any failed window does.
#include <windows.h>

#include <memory>

#include "shell/app/fatal_stop.h"
#include "shell/app/shell.h"
#include "shell/app/window_ref.h"
#include "shell/groups/builtin_groups.h"
#include "shell/win32/host_window.h"

namespace quarn::shell {
namespace {

constexpr UINT kLoopReady = WM_APP + 1;

class Win32WindowRef final : public WindowRef {
 public:
  Win32WindowRef(std::string label, HWND window) : label_(std::move(label)), window_(window) {}
  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  GtkWindow* gtk_window() const override { return nullptr; }
  WebKitWebView* web_view() const override { return nullptr; }
  void* native_window() const override { return window_; }
  void attach(HWND window) { window_ = window; }
  void detach() { window_ = nullptr; }

 private:
  std::string label_;
  HWND window_;
};

Status create_web_view(const WindowDefinition& definition) {
  return error("the window \"" + definition.label +
               "\" needs the system web view (WebView2), and this build of the program has none: its pages "
               "cannot be shown on Windows");
}

Status create_window(const WindowDefinition& definition, App& app) {
  auto ref = std::make_shared<Win32WindowRef>(definition.label, nullptr);
  QUARN_TRY(registered, app.register_window(ref));
  (void)registered;
  auto on_destroyed = [&app, ref] {
    ref->detach();
    app.forget_window(ref->label());
    if (app.windows().empty()) PostQuitMessage(0);
  };
  auto window = win32::create_host_window(definition, app.context().default_window_icon, on_destroyed);
  if (!window) {
    app.forget_window(definition.label);
    return std::move(window).take_error();
  }
  ref->attach(*window);
  QUARN_TRY(viewed, create_web_view(definition));
  (void)viewed;
  if (definition.visible) ShowWindow(*window, definition.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  return ok_status();
}

}  // namespace

Status run(ShellBuilder builder, AppContext context) {
  App app(std::move(context), std::move(builder.handler_));
  if (auto groups = register_builtin_groups(app); !groups) return groups;
  for (auto& plugin : builder.plugins_) {
    if (auto added = app.add_plugin(std::move(plugin)); !added) return added;
  }
  builder.plugins_.clear();

  // The queue exists once the thread has asked for a message; the first one
  // in it says the loop is running.
  MSG message{};
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  PostThreadMessageW(GetCurrentThreadId(), kLoopReady, 0, 0);
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == kLoopReady) {
      for (const WindowDefinition& definition : app.context().configuration.windows) {
        if (!definition.create) continue;
        if (auto created = create_window(definition, app); !created) {
          fatal_stop("Failed to setup app: " + created.error());
        }
      }
      if (builder.setup_) builder.setup_(app);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  for (const auto& window : app.windows()) {
    if (auto* native = static_cast<HWND>(window->native_window())) DestroyWindow(native);
  }
  return ok_status();
}

}  // namespace quarn::shell
