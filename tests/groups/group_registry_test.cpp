// How built-in groups join the application and answer "plugin:<group>|<command>"
// calls beside the plug-ins, and the "resources" group's close.
#include <gtest/gtest.h>

#include "shell/groups/builtin_groups.h"
#include "shell/app/command_group.h"
#include "tests/support/fake_window.h"
#include "tests/groups/group_call.h"

namespace quarn::shell {
namespace {

using quarn::testing::call_group;
using quarn::testing::FakeWindow;

// A plugin that answers only "ping", with a string naming itself; handle returns false for any
// other command.
class NamedPlugin final : public Plugin {
 public:
  explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view command, CommandCall& call) override {
    if (command != "ping") return false;
    call.reply.resolve("\"plugin " + name_ + "\"");
    return true;
  }

 private:
  std::string name_;
};

// The smallest Resource there is, of kind "token", used only to fill a window's book of handles.
class Token final : public Resource {
 public:
  static constexpr std::string_view kKind = "token";
  std::string_view kind() const override { return kKind; }
};

TEST(CommandGroups, AnswerBesideThePluginsAndShareNoNameWithThem) {
  App app(AppContext{}, nullptr);
  ASSERT_TRUE(register_builtin_groups(app).ok());
  auto echo = std::make_unique<CommandGroup>("echo");
  // An answer returns JSON text: the caller's label as a string, or an error when the call has no
  // window.
  echo->add_answer("who", [](App& running, CommandCall& call) -> Result<std::string> {
    (void)running;
    if (!call.window) return error("no caller");
    return "\"" + call.window->label() + "\"";
  });
  echo->add_answer("fail", [](App&, CommandCall&) -> Result<std::string> { return error("it failed"); });
  ASSERT_TRUE(app.add_group(std::move(echo)).ok());
  ASSERT_TRUE(app.add_plugin(std::make_unique<NamedPlugin>("fs")).ok());

  // Plugins and groups share one set of names: group echo blocks plugin echo, plugin fs blocks
  // group fs, and the built-in resources group blocks another group of that name.
  EXPECT_EQ(app.add_plugin(std::make_unique<NamedPlugin>("echo")).error(), "plugin echo is already registered");
  EXPECT_EQ(app.add_group(std::make_unique<CommandGroup>("fs")).error(), "command group fs is already registered");
  EXPECT_EQ(app.add_group(std::make_unique<CommandGroup>("resources")).error(),
            "command group resources is already registered");
  // Groups keep out of the plug-ins' list and order.
  ASSERT_EQ(app.plugins().size(), 1u);
  // Only the fs plugin is listed; neither echo nor the built-in groups appear in plugins().
  EXPECT_EQ(app.plugins()[0]->name(), "fs");

  auto notebook = std::make_shared<FakeWindow>("notebook");
  EXPECT_EQ(call_group(app, "plugin:echo|who", "{}", notebook), "ok \"notebook\"");
  EXPECT_EQ(call_group(app, "plugin:echo|fail", "{}", notebook), "err it failed");
  // An unknown command in a known group and an unknown group give different errors.
  EXPECT_EQ(call_group(app, "plugin:echo|whom", "{}", notebook), "err Command plugin:echo|whom not found");
  EXPECT_EQ(call_group(app, "plugin:fs|ping", "{}", notebook), "ok \"plugin fs\"");
  EXPECT_EQ(call_group(app, "plugin:nothing|ping", "{}", notebook), "err plugin nothing not found");
}

TEST(ResourcesGroup, ClosesOnlyTheCallersOwnHandles) {
  App app(AppContext{}, nullptr);
  ASSERT_TRUE(register_builtin_groups(app).ok());
  auto main = std::make_shared<FakeWindow>("main");
  auto notebook = std::make_shared<FakeWindow>("notebook");
  ASSERT_TRUE(app.register_window(main).ok());
  ASSERT_TRUE(app.register_window(notebook).ok());
  // The token is added under main's pointer, so main owns the handle and the returned id is its
  // rid.
  const auto id = app.resources().add(main.get(), std::make_shared<Token>());
  ASSERT_TRUE(id.ok());
  const std::string rid = R"({"rid":)" + std::to_string(*id) + "}";
  const std::string not_open = "err resource id " + std::to_string(*id) + " is not open in this window";

  struct Case {
    const char* args;
    const char* answer;
  };
  // rid must be a u32: a missing key, a string, a negative number and a fraction are each refused
  // with their own wording.
  const Case bad[] = {
      {"{}", "err invalid args `rid` for command `close`: command close missing required key rid"},
      {R"({"rid":"1"})", "err invalid args `rid` for command `close`: invalid type: string \"1\", expected u32"},
      {R"({"rid":-1})", "err invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32"},
      {R"({"rid":1.5})",
       "err invalid args `rid` for command `close`: invalid type: floating point `1.5`, expected u32"},
  };
  for (const auto& c : bad) EXPECT_EQ(call_group(app, "plugin:resources|close", c.args, main), c.answer) << c.args;

  // The notebook cannot close main's handle and gets the same message a closed handle gives.
  EXPECT_EQ(call_group(app, "plugin:resources|close", rid, notebook), not_open);
  EXPECT_EQ(call_group(app, "plugin:resources|close", rid, main), "ok null");
  EXPECT_EQ(call_group(app, "plugin:resources|close", rid, main), not_open);
  // The resources group has only close, so any other command is not found.
  EXPECT_EQ(call_group(app, "plugin:resources|open", rid, main), "err Command plugin:resources|open not found");
}

TEST(ResourcesGroup, AWindowsHandlesGoWithIt) {
  // No built-in groups are registered; resources() is used on the app directly.
  App app(AppContext{}, nullptr);
  auto notebook = std::make_shared<FakeWindow>("notebook");
  ASSERT_TRUE(app.register_window(notebook).ok());
  ASSERT_TRUE(app.resources().add(notebook.get(), std::make_shared<Token>()).ok());
  // forget_window drops every handle of the window, so its count falls to 0.
  app.forget_window("notebook");
  EXPECT_EQ(app.resources().count(notebook.get()), 0u);
  // A window of the same label opened later starts with a book of its own.
  auto reopened = std::make_shared<FakeWindow>("notebook");
  ASSERT_TRUE(app.register_window(reopened).ok());
  // The forgotten window's pointer is refused, even though a window with its label is registered
  // again.
  EXPECT_FALSE(app.resources().add(notebook.get(), std::make_shared<Token>()).ok());
  EXPECT_TRUE(app.resources().add(reopened.get(), std::make_shared<Token>()).ok());
}

}  // namespace
}  // namespace quarn::shell
