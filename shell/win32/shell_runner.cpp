// run() on Windows: the Win32 message loop of the shell. Once the loop runs,
// each configured window gets its Win32 frame; its web view would come next,
// but the system web view (WebView2) needs an SDK this build was made without,
// so creating it fails and start-up stops there, as any failed window does.
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "os/win32/main_thread_loop.h"
#include "shell/app/fatal_stop.h"
#include "shell/app/shell.h"
#include "shell/window/window_ref.h"
#include "shell/win32/host_window.h"

namespace quarn::shell {
namespace {

class Win32WindowRef final : public WindowRef {
 public:
  explicit Win32WindowRef(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  GtkWindow* gtk_window() const override { return nullptr; }
  WebKitWebView* web_view() const override { return nullptr; }
  void* native_window() const override { return window_; }
  void attach(HWND window) { window_ = window; }

 private:
  std::string label_;
  HWND window_ = nullptr;
};

Status create_web_view(const WindowDefinition& definition) {
  return error("the window \"" + definition.label +
               "\" needs the system web view (WebView2), and this build of the program has none: its pages "
               "cannot be shown on Windows");
}

Result<std::shared_ptr<WindowRef>> create_window(const WindowDefinition& definition, App& app) {
  auto ref = std::make_shared<Win32WindowRef>(definition.label);
  QUARN_TRY(registered, app.register_window(ref));
  (void)registered;
  auto on_destroyed = [&app, ref] {
    ref->attach(nullptr);
    app.forget_window(ref->label());
    if (app.windows().empty()) PostQuitMessage(0);
  };
  auto window = win32::create_host_window(definition, app.context().default_window_icon, on_destroyed);
  if (!window) {
    app.forget_window(definition.label);
    return std::move(window).take_error();
  }
  ref->attach(*window);
  if (auto viewed = create_web_view(definition); !viewed) {
    DestroyWindow(*window);
    return std::move(viewed).take_error();
  }
  if (definition.visible) ShowWindow(*window, definition.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  return std::shared_ptr<WindowRef>(ref);
}

}  // namespace

Status run(ShellBuilder builder, AppContext context) {
  App app(std::move(context), std::move(builder.handler_));
  for (auto& plugin : builder.plugins_) {
    if (auto added = app.add_plugin(std::move(plugin)); !added) return added;
  }
  builder.plugins_.clear();

  os::win32::attach_main_thread();
  app.set_loop_ender([] { PostQuitMessage(0); });
  app.set_window_factory([&app](const WindowDefinition& definition) { return create_window(definition, app); });
  // The first work of the running loop: the configured windows, then set-up.
  os::win32::post_to_main_loop([&app, setup = std::move(builder.setup_)] {
    for (const WindowDefinition& definition : app.context().configuration.windows) {
      if (!definition.create) continue;
      if (auto created = create_window(definition, app); !created) {
        fatal_stop("Failed to setup app: " + created.error());
      }
    }
    if (setup) setup(app);
  });
  os::win32::run_main_loop();

  for (const auto& window : app.windows()) {
    if (auto* native = static_cast<HWND>(window->native_window())) DestroyWindow(native);
  }
  if (const auto& request = app.end_request()) {
    if (request->then) request->then();
    std::exit(request->code);
  }
  return ok_status();
}

}  // namespace quarn::shell
