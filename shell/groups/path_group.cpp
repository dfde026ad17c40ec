// See path_group.h. Arguments: resolve_directory {directory: number, path?},
// resolve and join {paths: [text]}, basename {path, ext?}, the others {path}.
#include "shell/groups/path_group.h"

#include <glib.h>

#include "os/base_folder.h"
#include "shell/ipc/json_answer.h"
#include "shell/groups/page_path.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell {
namespace {

using PathRule = std::string (*)(std::string_view);

// g_get_current_dir returns newly allocated text that must be released with g_free, so it is
// copied into a std::string first.
std::string working_folder() {
  char* folder = g_get_current_dir();
  std::string text = folder;
  g_free(folder);
  return text;
}

// Both arguments are taken before the number is checked, so a wrongly typed `path` is reported
// ahead of an unknown base folder.
Result<std::string> resolve_directory(App& app, CommandCall& call) {
  const ArgumentTaker args("resolve_directory", call.arguments);
  QUARN_TRY(number, args.number("directory"));
  QUARN_TRY(path, args.optional_string("path"));
  const auto folder = os::base_folder_from_number(number);
  if (!folder) {
    // The raw value is fetched again only to quote it in the error; the valid range ends at the
    // count of base folders.
    QUARN_TRY(given, args.value("directory"));
    return args.invalid("directory", "invalid value: " + describe_unexpected(*given) + ", expected a base folder (1 to " +
                                         std::to_string(os::base_folders().size()) + ")");
  }
  const os::BaseFolderResolver resolver(app.context().configuration.identifier);
  QUARN_TRY(resolved, resolver.resolve(*folder));
  // An absent or empty `path` answers the base folder as resolved, without the normalising that
  // join would apply.
  if (path && !path->empty()) return json_string(page_path::join({resolved, *path}));
  return json_string(resolved);
}

// A command of one {path} argument answering text.
CommandGroup::AnswerCommand text_rule(std::string command, PathRule rule) {
  // The command name is moved into the closure so argument errors name it; the captureless lambdas
  // at the call sites convert to PathRule.
  return [command = std::move(command), rule](App&, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args(command, call.arguments);
    QUARN_TRY(path, args.string("path"));
    return json_string(rule(path));
  };
}

}  // namespace

std::unique_ptr<CommandGroup> make_path_group() {
  auto group = std::make_unique<CommandGroup>("path");
  group->add_answer("resolve_directory", resolve_directory);
  // The working folder is read on each call, so a change of the process's current folder after
  // start is seen.
  group->add_answer("resolve", [](App&, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(paths, ArgumentTaker("resolve", call.arguments).string_list("paths"));
    return json_string(page_path::resolve(paths, working_folder()));
  });
  group->add_answer("join", [](App&, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(paths, ArgumentTaker("join", call.arguments).string_list("paths"));
    return json_string(page_path::join(paths));
  });
  // normalize, dirname and extname share the single {path} shape; basename is written out below
  // because it also takes `ext`.
  group->add_answer("normalize", text_rule("normalize", [](std::string_view p) { return page_path::normalize(p); }));
  group->add_answer("dirname", text_rule("dirname", [](std::string_view p) { return page_path::dirname(p); }));
  group->add_answer("extname", text_rule("extname", [](std::string_view p) { return page_path::extname(p); }));
  group->add_answer("basename", [](App&, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args("basename", call.arguments);
    QUARN_TRY(path, args.string("path"));
    QUARN_TRY(ext, args.optional_string("ext"));
    // A missing `ext` becomes an empty suffix, which basename ignores.
    return json_string(page_path::basename(path, ext.value_or("")));
  });
  group->add_answer("is_absolute", [](App&, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(path, ArgumentTaker("is_absolute", call.arguments).string("path"));
    // Answers a JSON boolean rather than text.
    return json_bool(page_path::is_absolute(path));
  });
  return group;
}

}  // namespace quarn::shell
