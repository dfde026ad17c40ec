// Menu items as pages describe them, and as the group hands them back.
//
// An item is a handle number of the caller's, or a record {kind, options}:
//   kind: "Menu", "Submenu", "MenuItem", "Check", "Icon" or "Predefined";
//   options: id, text, enabled, accelerator (text or null), and by kind
//   checked (Check), icon (an image's handle number, Icon), item (the
//   predefined item's name) and about {name, version, comments, copyright,
//   website, authors, icon} (Predefined "About"), items (Menu, Submenu: items
//   as above, nested records made with their parent).
// Answers describe an item as {rid, id, kind}.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/result.h"
#include "shell/app/shell.h"
#include "shell/groups/menu/menu_node.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell::menu {

// Builds the item `kind` with `options` (null: none), taking handles of `owner`
// and making nested records, all or nothing; then gives each new node a handle
// of `owner`. `key` names the argument in error texts.
Result<std::shared_ptr<Node>> make_item(App& app, const WindowRef* owner, const ArgumentTaker& args,
                                        std::string_view key, Kind kind, const rapidjson::Value* options);

// The items of the list under `key`, made or taken as make_item does.
Result<std::vector<std::shared_ptr<Node>>> take_items(App& app, const WindowRef* owner, const ArgumentTaker& args,
                                                      std::string_view key);

// The menu of the default menu bar: File, Edit, Window and Help with the
// predefined items, every node with a handle of `owner`.
Result<std::shared_ptr<Node>> make_default_menu(App& app, const WindowRef* owner);

// {rid, id, kind}, giving `node` a handle of `owner` when its own is gone.
Result<std::string> describe_item(App& app, const WindowRef* owner, const std::shared_ptr<Node>& node);

}  // namespace quarn::shell::menu
