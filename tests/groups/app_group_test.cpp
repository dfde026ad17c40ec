// The "app" group answers from the application context.
#include <gtest/gtest.h>

#include <array>

#include "shell/app/shell_version.h"
#include "shell/groups/builtin_groups.h"
#include "tests/support/fake_window.h"
#include "tests/groups/group_call.h"

namespace quarn::shell {
namespace {

using quarn::testing::call_group;
using quarn::testing::FakeWindow;

// Builds a context with an identifier, package name, version and icon, registers the built-in
// groups, and checks the JSON answer of each app command. The FakeWindow is only the caller and is
// never registered with the app.
TEST(AppGroup, AnswersWhoTheProgramIs) {
  // Eight bytes make the 2 by 1 icon at four bytes per pixel (2 × 1 × 4 = 8). The
  // default_window_icon answer must hand them back unchanged and in order.
  static constexpr std::array<std::uint8_t, 8> kPixels{246, 246, 246, 255, 62, 105, 179, 255};
  AppContext context;
  context.configuration.identifier = "com.quarn.app";
  context.package_info.name = "砚舟写作";
  // The test depends on "1.0.18" parsing, because the result is dereferenced without a check; the
  // version command then answers the same text as a JSON string.
  context.package_info.version = *parse_semantic_version("1.0.18");
  context.default_window_icon = WindowIcon{kPixels, 2, 1};
  // The context is moved into the App, so from here on every answer comes from the app's own copy
  // and not from the local variable.
  App app(std::move(context), nullptr);
  // The groups must be registered before the first call_group, or "plugin:app|..." would have no
  // command target to route to.
  ASSERT_TRUE(register_builtin_groups(app).ok());
  auto main = std::make_shared<FakeWindow>("main");
  EXPECT_EQ(call_group(app, "plugin:app|version", "{}", main), "ok \"1.0.18\"");
  EXPECT_EQ(call_group(app, "plugin:app|name", "{}", main), "ok \"砚舟写作\"");
  EXPECT_EQ(call_group(app, "plugin:app|identifier", "{}", main), "ok \"com.quarn.app\"");
  // shell_version answers the compiled kShellVersion constant, not the package version set above,
  // so the two can differ.
  EXPECT_EQ(call_group(app, "plugin:app|shell_version", "{}", main), "ok \"" + std::string(kShellVersion) + "\"");
  // A build that no packager made says so.
  EXPECT_EQ(call_group(app, "plugin:app|bundle_type", "{}", main), "ok null");
  // The icon comes back as an object holding the width, the height, and the rgba bytes as a list
  // of plain numbers.
  EXPECT_EQ(call_group(app, "plugin:app|default_window_icon", "{}", main),
            R"(ok {"width":2,"height":1,"rgba":[246,246,246,255,62,105,179,255]})");
}

// Listeners are kept per window. Another window cannot remove main's listener, a second removal
// fails, and a destroyed window event drops the listeners without any remove call.
TEST(AppGroup, KeepsEachWindowsListenersUntilRemovedOrTheWindowCloses) {
  App app(AppContext{}, nullptr);
  ASSERT_TRUE(register_builtin_groups(app).ok());
  auto main = std::make_shared<FakeWindow>("main");
  auto notebook = std::make_shared<FakeWindow>("notebook");
  const std::string listener = R"({"event":"back-button","handler":7})";
  // Prefixes the command with "plugin:app|", so each step below names only the command, its
  // arguments and the calling window.
  auto call = [&](const char* command, const std::string& args, const std::shared_ptr<FakeWindow>& window) {
    return call_group(app, std::string("plugin:app|") + command, args, window);
  };
  // One message covers all three misses: a listener held by another window, one already removed,
  // and one dropped on close.
  const std::string not_registered = R"(err no listener 7 of "back-button" is registered in this window)";

  EXPECT_EQ(call("register_listener", listener, main), "ok null");
  // The notebook never registered this event and handler pair, so removal from there fails even
  // though main holds the same pair.
  EXPECT_EQ(call("remove_listener", listener, notebook), not_registered);
  EXPECT_EQ(call("remove_listener", listener, main), "ok null");
  EXPECT_EQ(call("remove_listener", listener, main), not_registered);

  EXPECT_EQ(call("register_listener", listener, main), "ok null");
  // Only the destroyed event happens between registering and removing, so the failure on the next
  // line shows that the event alone cleared main's listeners.
  app.window_event(main, WindowEvent(WindowEvent::Kind::destroyed));
  EXPECT_EQ(call("remove_listener", listener, main), not_registered);

  // The event name is checked against the allowed characters; the space in "a b" is outside them,
  // and the error names the `event` argument.
  EXPECT_EQ(call("register_listener", R"({"event":"a b","handler":1})", main),
            R"(err invalid args `event` for command `register_listener`: "a b" is no event name: letters, digits, )"
            R"("-", "/", ":" and "_")");
  // handler is a required key, and its absence is reported under `handler` rather than as a
  // general parse failure.
  EXPECT_EQ(call("register_listener", R"({"event":"x"})", main),
            "err invalid args `handler` for command `register_listener`: command register_listener missing required "
            "key handler");
}

}  // namespace
}  // namespace quarn::shell
