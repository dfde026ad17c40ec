// Expansion of the compact catalogue data and resolution of the window
// permission sets; every fault names its file.
#include "tools/permissions_gen/permission_model.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "shell/authority/glob_pattern.h"

namespace quarn::permissions_gen {
namespace {

using Json = nlohmann::ordered_json;

// Every fault starts with its source, a file path or a description such as "manifest \"fs\"".
Error fault(const std::string& source, const std::string& text) { return error(source + ": " + text); }

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Turns command names into identifier spelling: "read_file" becomes "read-file", giving
// "allow-read-file".
std::string hyphenated(std::string text) {
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

// Replaces every occurrence. The search resumes after the inserted text, so a replacement is never
// scanned again. replaced("{b}-{b}", "{b}", "home") gives "home-home".
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Refuses non-objects and any key outside the list. Listed keys may be absent; each caller checks
// for the ones it needs.
Status only_keys(const Json& object, std::initializer_list<std::string_view> keys, const std::string& source,
                 const std::string& what) {
  if (!object.is_object()) return fault(source, what + " must be a JSON object");
  for (const auto& item : object.items()) {
    if (std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
      return fault(source, "unknown key " + in_quotes(item.key()) + " in " + what);
    }
  }
  return ok_status();
}

// Every element must be a non-empty text. Order is kept and repeats are allowed here.
Result<std::vector<std::string>> string_list(const Json& value, const std::string& source, const std::string& what) {
  if (!value.is_array()) return fault(source, what + " must be a list of texts");
  std::vector<std::string> list;
  for (const auto& item : value) {
    if (!item.is_string() || item.get<std::string>().empty()) {
      return fault(source, what + " must hold only non-empty texts");
    }
    list.push_back(item.get<std::string>());
  }
  return list;
}

// An absent key gives an empty list. A present key must hold a valid list.
Result<std::vector<std::string>> optional_list(const Json& object, const char* key, const std::string& source,
                                               const std::string& what) {
  if (!object.contains(key)) return std::vector<std::string>{};
  return string_list(object.at(key), source, what);
}

// Non-empty, using only lowercase ASCII letters, digits and underscores.
bool is_command_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Builds a permission with commands only; scope fields are left for the callers to fill.
shell::Permission permission(std::string identifier, std::vector<std::string> allowed,
                             std::vector<std::string> denied) {
  shell::Permission p;
  p.identifier = std::move(identifier);
  p.commands_allowed = std::move(allowed);
  p.commands_denied = std::move(denied);
  return p;
}

// Reads one manifest object into a LoadedManifest: key and group, commands, generated and listed
// permissions and sets, the default set, then a cross-check. The first fault ends the load with
// the source's name.
class ManifestLoader {
 public:
  ManifestLoader(const Json& data, std::string source) : data_(data), source_(std::move(source)) {}

  // Order matters: the command pairs need the full command list, and check_command_entries runs
  // last so it sees every permission from every source.
  Result<LoadedManifest> load() {
    if (auto s = only_keys(data_, {"key", "default_commands", "commands", "default_members", "allow_covers",
                                   "permissions", "permission_sets", "base_directories"},
                           source_, "the manifest");
        !s) {
      return std::move(s).take_error();
    }
    if (!data_.contains("key") || !data_["key"].is_string()) return fault(source_, "the manifest needs a text \"key\"");
    out_.key = data_["key"].get<std::string>();
    // The group is derived from the key: "core" gives the empty group, "core:window" gives
    // "window", "fs" gives "fs". "core:" leaves an empty group and fails the name check below.
    if (out_.key == "core") {
      out_.group.clear();
    } else if (out_.key.starts_with("core:")) {
      out_.group = out_.key.substr(5);
    } else {
      out_.group = out_.key;
    }
    if (out_.key != "core" && !is_command_name(out_.group)) {
      return fault(source_, "invalid manifest key " + in_quotes(out_.key));
    }

    QUARN_TRY(default_commands, optional_list(data_, "default_commands", source_, "\"default_commands\""));
    QUARN_TRY(other_commands, optional_list(data_, "commands", source_, "\"commands\""));
    // Default commands come first, then the others; both lists together make the manifest's
    // commands.
    out_.commands = default_commands;
    out_.commands.insert(out_.commands.end(), other_commands.begin(), other_commands.end());
    if (out_.key == "core" && !out_.commands.empty()) return fault(source_, "\"core\" holds no commands");
    // Each command must be a valid name, and none may appear twice across the two lists.
    std::set<std::string> seen;
    for (const auto& command : out_.commands) {
      if (!is_command_name(command)) return fault(source_, "invalid command name " + in_quotes(command));
      if (!seen.insert(command).second) return fault(source_, "command " + in_quotes(command) + " listed twice");
    }

    if (auto s = add_command_pairs(); !s) return std::move(s).take_error();
    if (auto s = add_listed_permissions(); !s) return std::move(s).take_error();
    if (auto s = add_listed_sets(); !s) return std::move(s).take_error();
    if (auto s = add_base_directories(); !s) return std::move(s).take_error();

    // The default set comes from default_members or from default_commands, never both. From
    // commands, ["read_file"] gives the member "allow-read-file". An absent or empty
    // default_commands with default_members present is accepted.
    const bool has_members = data_.contains("default_members");
    if (has_members && !default_commands.empty()) {
      return fault(source_, "write the default set either as \"default_commands\" or as \"default_members\"");
    }
    shell::PermissionSet default_set{"default", "", {}};
    if (has_members) {
      QUARN_TRY(members, string_list(data_["default_members"], source_, "\"default_members\""));
      default_set.members = std::move(members);
    } else {
      for (const auto& command : default_commands) default_set.members.push_back("allow-" + hyphenated(command));
    }
    // Every manifest needs a default set with at least one member.
    if (default_set.members.empty()) return fault(source_, "the manifest has no default set");
    out_.manifest.default_set = std::move(default_set);

    if (auto s = check_command_entries(); !s) return std::move(s).take_error();
    return std::move(out_);
  }

 private:
  // The identifier is copied before p is moved into the map. A clash between a generated
  // allow-/deny- pair and a listed permission is reported as defined twice.
  Status add_permission(shell::Permission p) {
    const std::string id = p.identifier;
    if (!out_.manifest.permissions.emplace(id, std::move(p)).second) {
      return fault(source_, "permission " + in_quotes(id) + " defined twice");
    }
    return ok_status();
  }

  // Empty sets are refused, including ones generated from base-directory templates.
  Status add_set(shell::PermissionSet set) {
    const std::string id = set.identifier;
    if (set.members.empty()) return fault(source_, "permission set " + in_quotes(id) + " has no members");
    if (!out_.manifest.permission_sets.emplace(id, std::move(set)).second) {
      return fault(source_, "permission set " + in_quotes(id) + " defined twice");
    }
    return ok_status();
  }

  // Every command gets "allow-X" and "deny-X". allow_covers replaces only the allowed list of
  // "allow-X"; "deny-X" always denies just X. Entries of a cover list are checked later by
  // check_command_entries.
  Status add_command_pairs() {
    std::map<std::string, std::vector<std::string>> covers;
    if (data_.contains("allow_covers")) {
      const Json& object = data_["allow_covers"];
      if (!object.is_object()) return fault(source_, "\"allow_covers\" must be a JSON object");
      for (const auto& item : object.items()) {
        if (!contains(out_.commands, item.key())) {
          return fault(source_, "\"allow_covers\" names unknown command " + in_quotes(item.key()));
        }
        QUARN_TRY(list, string_list(item.value(), source_, "\"allow_covers\" of " + in_quotes(item.key())));
        covers[item.key()] = std::move(list);
      }
    }
    for (const auto& command : out_.commands) {
      const auto cover = covers.find(command);
      auto allowed = cover == covers.end() ? std::vector<std::string>{command} : cover->second;
      if (auto s = add_permission(permission("allow-" + hyphenated(command), std::move(allowed), {})); !s) return s;
      if (auto s = add_permission(permission("deny-" + hyphenated(command), {}, {command})); !s) return s;
    }
    return ok_status();
  }

  // Listed permissions may allow or deny commands. Each scope_allow text becomes a {"path": text}
  // object.
  Status add_listed_permissions() {
    if (!data_.contains("permissions")) return ok_status();
    const Json& object = data_["permissions"];
    if (!object.is_object()) return fault(source_, "\"permissions\" must be a JSON object");
    for (const auto& item : object.items()) {
      const std::string what = "permission " + in_quotes(item.key());
      if (auto s = only_keys(item.value(), {"allow", "deny", "scope_allow"}, source_, what); !s) return s;
      QUARN_TRY(allowed, optional_list(item.value(), "allow", source_, what + " \"allow\""));
      QUARN_TRY(denied, optional_list(item.value(), "deny", source_, what + " \"deny\""));
      auto p = permission(item.key(), std::move(allowed), std::move(denied));
      if (item.value().contains("scope_allow")) {
        QUARN_TRY(paths, string_list(item.value()["scope_allow"], source_, what + " \"scope_allow\""));
        // Makes scope_allowed present even when the list is empty, so the permission still counts
        // as scoped.
        p.scope_allowed.emplace();
        for (const auto& path : paths) p.scope_allowed->push_back(nlohmann::json{{"path", path}});
      }
      if (auto s = add_permission(std::move(p)); !s) return s;
    }
    return ok_status();
  }

  // Each entry is an identifier mapped to its member list. Members are resolved later, in
  // validate_references.
  Status add_listed_sets() {
    if (!data_.contains("permission_sets")) return ok_status();
    const Json& object = data_["permission_sets"];
    if (!object.is_object()) return fault(source_, "\"permission_sets\" must be a JSON object");
    for (const auto& item : object.items()) {
      QUARN_TRY(members, string_list(item.value(), source_, "permission set " + in_quotes(item.key())));
      if (auto s = add_set({item.key(), "", std::move(members)}); !s) return s;
    }
    return ok_status();
  }

  // Per base directory b: the scope permissions and sets written once as templates.
  Status add_base_directories() {
    if (!data_.contains("base_directories")) return ok_status();
    const Json& bases = data_["base_directories"];
    if (auto s = only_keys(bases, {"names", "variables", "scope_permissions", "permission_sets"}, source_,
                           "\"base_directories\"");
        !s) {
      return s;
    }
    if (!bases.contains("names")) return fault(source_, "\"base_directories\" needs \"names\"");
    QUARN_TRY(names, string_list(bases["names"], source_, "\"base_directories\" \"names\""));
    // Absent parts default to a local empty object, so their loops run zero times; it lives until
    // the function returns.
    const Json empty = Json::object();
    const Json& variables = bases.contains("variables") ? bases["variables"] : empty;
    const Json& scope_templates = bases.contains("scope_permissions") ? bases["scope_permissions"] : empty;
    const Json& set_templates = bases.contains("permission_sets") ? bases["permission_sets"] : empty;
    if (!variables.is_object() || !scope_templates.is_object() || !set_templates.is_object()) {
      return fault(source_, "\"variables\", \"scope_permissions\" and \"permission_sets\" must be JSON objects");
    }
    // Every variables entry must belong to a listed base directory.
    for (const auto& item : variables.items()) {
      if (!contains(names, item.key())) {
        return fault(source_, "\"variables\" names unknown base directory " + in_quotes(item.key()));
      }
    }
    // Each name stands for its listed variables, or by default "$" plus its uppercased name, so
    // "home" gives "$HOME". In scope templates, {b} becomes the name in the key and {B} becomes
    // each variable in the entries, variable by variable: two variables and three entries give six
    // paths. Set templates replace {b} in the key and the members.
    for (const auto& name : names) {
      if (!is_command_name(name)) return fault(source_, "invalid base directory name " + in_quotes(name));
      std::vector<std::string> stands_for;
      if (variables.contains(name)) {
        QUARN_TRY(list, string_list(variables[name], source_, "\"variables\" of " + in_quotes(name)));
        stands_for = std::move(list);
      } else {
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
          return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        });
        stands_for.push_back("$" + upper);
      }
      for (const auto& item : scope_templates.items()) {
        QUARN_TRY(entries, string_list(item.value(), source_, "scope template " + in_quotes(item.key())));
        auto p = permission(replaced(item.key(), "{b}", name), {}, {});
        p.scope_allowed.emplace();
        for (const auto& variable : stands_for) {
          for (const auto& entry : entries) {
            p.scope_allowed->push_back(nlohmann::json{{"path", replaced(entry, "{B}", variable)}});
          }
        }
        if (auto s = add_permission(std::move(p)); !s) return s;
      }
      for (const auto& item : set_templates.items()) {
        QUARN_TRY(members, string_list(item.value(), source_, "set template " + in_quotes(item.key())));
        for (auto& member : members) member = replaced(member, "{b}", name);
        if (auto s = add_set({replaced(item.key(), "{b}", name), "", std::move(members)}); !s) return s;
      }
    }
    return ok_status();
  }

  // A command entry names a command of the group or, as in the fs manifest,
  // a scope permission of the same manifest (which grants no command).
  Status check_command_entries() {
    // A command entry must be a command of this manifest or the identifier of a permission in it.
    for (const auto& [id, p] : out_.manifest.permissions) {
      for (const auto* list : {&p.commands_allowed, &p.commands_denied}) {
        for (const auto& entry : *list) {
          if (!contains(out_.commands, entry) && !out_.manifest.permissions.contains(entry)) {
            return fault(source_, "permission " + in_quotes(id) + " names unknown command " + in_quotes(entry));
          }
        }
      }
    }
    // find_referent tries permissions before sets, so an identifier shared by both would hide the
    // set; such clashes are refused.
    for (const auto& [id, set] : out_.manifest.permission_sets) {
      if (out_.manifest.permissions.contains(id)) {
        return fault(source_, in_quotes(id) + " is both a permission and a permission set");
      }
    }
    return ok_status();
  }

  const Json& data_;
  std::string source_;
  LoadedManifest out_;
};

// What a reference stands for: one permission of a manifest, or a set.
struct Referent {
  // After a successful lookup, manifest is always set, and exactly one of permission and set is.
  const LoadedManifest* manifest = nullptr;
  const shell::Permission* permission = nullptr;
  const shell::PermissionSet* set = nullptr;
};

// The reference is split at its last colon: "fs:allow-exists" gives key "fs" and id
// "allow-exists", while "core:window:default" gives key "core:window". Without a colon,
// context_key is used, so set members can name items of their own manifest.
Result<Referent> find_referent(const Catalogue& catalogue, const std::string& context_key,
                               const std::string& reference, const std::string& source) {
  std::string key = context_key;
  std::string id = reference;
  if (const auto colon = reference.rfind(':'); colon != std::string::npos) {
    key = reference.substr(0, colon);
    id = reference.substr(colon + 1);
  }
  const auto unknown = [&] { return fault(source, "unknown permission " + in_quotes(reference)); };
  const auto manifest = catalogue.manifests.find(key);
  if (manifest == catalogue.manifests.end()) return unknown();
  const shell::PermissionManifest& m = manifest->second.manifest;
  Referent referent{&manifest->second};
  // "default" means the default set only when one exists. Otherwise it is looked up like any other
  // permission or set name.
  if (id == "default" && m.default_set) {
    referent.set = &*m.default_set;
  } else if (const auto p = m.permissions.find(id); p != m.permissions.end()) {
    referent.permission = &p->second;
  } else if (const auto s = m.permission_sets.find(id); s != m.permission_sets.end()) {
    referent.set = &s->second;
  } else {
    return unknown();
  }
  return referent;
}

struct Reached {
  const LoadedManifest* manifest;
  const shell::Permission* permission;
};

// Expands depth first into leaf permissions, in member order. Members are resolved in the set's
// own manifest. trail holds the "key:set" names now open, so reaching one again is reported as a
// cycle. A permission reached by several paths appears once per path.
Status expand(const Catalogue& catalogue, const std::string& context_key, const std::string& reference,
              const std::string& source, std::vector<std::string>& trail, std::vector<Reached>& out) {
  QUARN_TRY(referent, find_referent(catalogue, context_key, reference, source));
  if (referent.permission) {
    out.push_back({referent.manifest, referent.permission});
    return ok_status();
  }
  const std::string full = referent.manifest->key + ":" + referent.set->identifier;
  if (contains(trail, full)) return fault(source, "permission set " + in_quotes(full) + " includes itself");
  trail.push_back(full);
  for (const auto& member : referent.set->members) {
    if (auto s = expand(catalogue, referent.manifest->key, member, source, trail, out); !s) return s;
  }
  // Popped only on success; after a fault the trail is abandoned along with the result.
  trail.pop_back();
  return ok_status();
}

// Accepts path texts or objects with a single "path" text. The dump-and-parse round trip turns the
// ordered_json value into a plain nlohmann::json.
Result<std::vector<nlohmann::json>> scope_entries(const Json& value, const std::string& source,
                                                  const std::string& what) {
  if (!value.is_array()) return fault(source, what + " must be a list");
  std::vector<nlohmann::json> entries;
  for (const auto& entry : value) {
    const bool path_object = entry.is_object() && entry.size() == 1 && entry.contains("path") &&
                             entry["path"].is_string();
    if (!entry.is_string() && !path_object) {
      return fault(source, what + " entries must be path texts or {\"path\": text} objects");
    }
    entries.push_back(nlohmann::json::parse(entry.dump()));
  }
  return entries;
}

// Adds window permission sets one at a time into the shared Resolution. Each set's grants carry
// its index, which is the number of identifiers stored so far.
class WindowSetResolver {
 public:
  WindowSetResolver(const Catalogue& catalogue, Resolution& out) : catalogue_(catalogue), out_(out) {}

  Status add(const Json& data, const std::string& source) {
    if (auto s = only_keys(data, {"identifier", "description", "windows", "webviews", "local", "permissions"},
                           source, "the window permission set");
        !s) {
      return s;
    }
    if (!data.contains("identifier") || !data["identifier"].is_string()) {
      return fault(source, "the window permission set needs a text \"identifier\"");
    }
    // "local" may be absent; if present, it must be true.
    if (data.contains("local") && data["local"] != true) {
      return fault(source, "only local pages can be granted commands (\"local\": true)");
    }
    GrantPlan grant;
    // The identifier is pushed only after every entry succeeds, so this index equals that
    // identifier's position once add returns successfully.
    grant.window_set = out_.window_set_identifiers.size();
    QUARN_TRY(windows, optional_list(data, "windows", source, "\"windows\""));
    QUARN_TRY(webviews, optional_list(data, "webviews", source, "\"webviews\""));
    if (windows.empty() && webviews.empty()) return fault(source, "the window permission set names no window");
    for (const auto* labels : {&windows, &webviews}) {
      for (const auto& label : *labels) {
        // Only compilation is checked; the raw label text is what gets stored.
        if (auto compiled = shell::GlobPattern::compile(label); !compiled) {
          return fault(source, "label " + in_quotes(label) + ": " + compiled.error());
        }
      }
    }
    grant.window_labels = std::move(windows);
    grant.webview_labels = std::move(webviews);
    if (!data.contains("permissions") || !data["permissions"].is_array()) {
      return fault(source, "the window permission set needs a \"permissions\" list");
    }
    for (const auto& entry : data["permissions"]) {
      if (auto s = add_entry(entry, grant, source); !s) return s;
    }
    out_.window_set_identifiers.push_back(data["identifier"].get<std::string>());
    return ok_status();
  }

 private:
  // An entry is a reference text or an object holding "identifier" and optional "allow" and "deny"
  // scopes. It must name its manifest, because it is expanded with an empty context key.
  Status add_entry(const Json& entry, const GrantPlan& grant, const std::string& source) {
    std::string reference;
    const Json* scope_entry = nullptr;
    if (entry.is_string()) {
      reference = entry.get<std::string>();
    } else {
      if (auto s = only_keys(entry, {"identifier", "allow", "deny"}, source, "a scoped permission entry"); !s) {
        return s;
      }
      if (!entry.contains("identifier") || !entry["identifier"].is_string()) {
        return fault(source, "a scoped permission entry needs a text \"identifier\"");
      }
      reference = entry["identifier"].get<std::string>();
      scope_entry = &entry;
    }
    if (reference.find(':') == std::string::npos) {
      return fault(source, "permission " + in_quotes(reference) + " must name its manifest (\"fs:allow-exists\")");
    }
    std::vector<Reached> reached;
    std::vector<std::string> trail;
    if (auto s = expand(catalogue_, "", reference, source, trail, reached); !s) return s;

    // For each reached permission, every allowed or denied name that is a command of its manifest
    // records this grant under "plugin:<group>|<command>". Other names are skipped.
    for (const Reached& r : reached) {
      const shell::Permission& p = *r.permission;
      bool grants_command = false;
      for (const auto& command : p.commands_allowed) {
        if (!contains(r.manifest->commands, command)) continue;  // a scope name: grants nothing
        out_.allowed_commands[command_key(*r.manifest, command)].push_back(grant);
        grants_command = true;
      }
      for (const auto& command : p.commands_denied) {
        if (!contains(r.manifest->commands, command)) continue;
        out_.denied_commands[command_key(*r.manifest, command)].push_back(grant);
        grants_command = true;
      }
      // Scope may come from the permission itself or from the entry. Any permission reached by a
      // scoped entry that grants commands makes the whole entry a fault.
      const bool has_scope = p.scope_allowed || p.scope_denied || scope_entry != nullptr;
      if (has_scope && grants_command) {
        return fault(source, "scope on " + in_quotes(reference) +
                                 ", which grants commands, is not supported: list the scope permission apart");
      }
      // Scopes are merged per group into global_scopes, shared by all window sets, and not tied to
      // this grant.
      if (has_scope) add_global_scope(r.manifest->group, p);
    }
    // The entry's own allow and deny scopes go to the group of the manifest the reference names,
    // after any scopes taken from the expansion.
    if (scope_entry) {
      QUARN_TRY(referent, find_referent(catalogue_, "", reference, source));
      auto& scope = out_.global_scopes[referent.manifest->group];
      for (const char* key : {"allow", "deny"}) {
        if (!scope_entry->contains(key)) continue;
        QUARN_TRY(entries, scope_entries((*scope_entry)[key], source, in_quotes(reference) + " " + in_quotes(key)));
        auto& list = std::string_view(key) == "allow" ? scope.allow : scope.deny;
        list.insert(list.end(), entries.begin(), entries.end());
      }
    }
    return ok_status();
  }

  void add_global_scope(const std::string& group, const shell::Permission& p) {
    auto& scope = out_.global_scopes[group];
    if (p.scope_allowed) scope.allow.insert(scope.allow.end(), p.scope_allowed->begin(), p.scope_allowed->end());
    if (p.scope_denied) scope.deny.insert(scope.deny.end(), p.scope_denied->begin(), p.scope_denied->end());
  }

  // For example "plugin:fs|read_file", or "plugin:window|..." for the manifest "core:window".
  static std::string command_key(const LoadedManifest& manifest, const std::string& command) {
    return "plugin:" + manifest.group + "|" + command;
  }

  const Catalogue& catalogue_;
  Resolution& out_;
};

}  // namespace

// Copies each loaded manifest's stored part under its key; the command list and group are left
// behind.
shell::PermissionCatalogue Catalogue::stored() const {
  shell::PermissionCatalogue catalogue;
  for (const auto& [key, loaded] : manifests) catalogue.emplace(key, loaded.manifest);
  return catalogue;
}

Result<LoadedManifest> load_manifest(const Json& data, const std::string& source) {
  return ManifestLoader(data, source).load();
}

// A parser callback keeps one key set per open object and records only the first repeated key. It
// always returns true, so nothing is dropped. With exceptions off, bad JSON yields a discarded
// value, which is reported before any repeated key.
Result<nlohmann::ordered_json> read_json_file(const std::filesystem::path& file) {
  const std::string source = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) return fault(source, "cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  // nlohmann keeps the last of two equal keys silently; a repeated key is a fault here.
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  const Json::parser_callback_t note_keys = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == Json::parse_event_t::key && !open_objects.empty()) {
      if (!open_objects.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
        duplicate = parsed.get<std::string>();
      }
    }
    return true;
  };
  Json data = Json::parse(text.str(), note_keys, /*allow_exceptions=*/false);
  if (data.is_discarded()) return fault(source, "is not valid JSON");
  if (!duplicate.empty()) return fault(source, "key " + in_quotes(duplicate) + " written twice in one object");
  return data;
}

// Loads every file, refusing a manifest key seen before. References are checked only once all
// manifests are present, since sets may name permissions of other manifests.
Result<Catalogue> load_catalogue(const std::vector<std::filesystem::path>& files) {
  Catalogue catalogue;
  for (const auto& file : files) {
    QUARN_TRY(data, read_json_file(file));
    QUARN_TRY(manifest, load_manifest(data, file.string()));
    const std::string key = manifest.key;
    if (!catalogue.manifests.emplace(key, std::move(manifest)).second) {
      return fault(file.string(), "manifest " + in_quotes(key) + " defined twice");
    }
  }
  if (auto s = validate_references(catalogue); !s) return std::move(s).take_error();
  return catalogue;
}

// Expands every set, the default included, from its own manifest. The trail is seeded with the
// set's own name, so a member leading back to it is reported as a cycle. The reached permissions
// are discarded: only faults matter here.
Status validate_references(const Catalogue& catalogue) {
  for (const auto& [key, loaded] : catalogue.manifests) {
    const std::string source = "manifest " + in_quotes(key);
    std::vector<const shell::PermissionSet*> sets;
    if (loaded.manifest.default_set) sets.push_back(&*loaded.manifest.default_set);
    for (const auto& [id, set] : loaded.manifest.permission_sets) sets.push_back(&set);
    for (const auto* set : sets) {
      std::vector<std::string> trail{key + ":" + set->identifier};
      std::vector<Reached> reached;
      for (const auto& member : set->members) {
        if (auto s = expand(catalogue, key, member, source, trail, reached); !s) return s;
      }
    }
  }
  return ok_status();
}

// Window sets are added in the order given; the first fault ends the resolution.
Result<Resolution> resolve(const Catalogue& catalogue, const std::vector<WindowSetSource>& window_sets) {
  Resolution resolution;
  WindowSetResolver resolver(catalogue, resolution);
  for (const auto& window_set : window_sets) {
    if (auto s = resolver.add(window_set.data, window_set.source); !s) return std::move(s).take_error();
  }
  return resolution;
}

// Every file is read before any set is resolved, so a read or JSON fault in any file is reported
// ahead of resolution faults.
Result<Resolution> resolve_files(const Catalogue& catalogue, const std::vector<std::filesystem::path>& files) {
  std::vector<WindowSetSource> sets;
  for (const auto& file : files) {
    QUARN_TRY(data, read_json_file(file));
    sets.push_back({std::move(data), file.string()});
  }
  return resolve(catalogue, sets);
}

}  // namespace quarn::permissions_gen
