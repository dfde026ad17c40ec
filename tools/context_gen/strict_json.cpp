// Strict reading of the generator's JSON inputs.
#include "tools/context_gen/strict_json.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "tools/context_gen/generation_error.h"

namespace quarn::context_gen {
namespace {

// Joins key paths with a dot, except at the root: key "windows" under "" gives "windows", and
// "width" under "windows[0]" gives "windows[0].width".
std::string child_path(const std::string& parent, std::string_view key) {
  return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

// Names the type that was found, for error messages; a value that is none of the earlier kinds
// falls through to "an object".
std::string type_name(const Json& v) {
  if (v.is_number()) return "a number";
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a boolean";
  if (v.is_string()) return "a text";
  if (v.is_array()) return "an array";
  return "an object";
}

}  // namespace

// Reads the file in binary, then parses it. A parse error is rethrown as GenerationError under the
// display name, so messages show that name rather than the disk path.
Json JsonNode::load(const std::string& disk_path, const std::string& display_name) {
  std::ifstream in(disk_path, std::ios::binary);
  if (!in) throw GenerationError(display_name + ": cannot be read");
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    return Json::parse(buffer.str());
  } catch (const Json::parse_error& e) {
    throw GenerationError(display_name + ": malformed JSON: " + e.what());
  }
}

void JsonNode::fail(std::string_view what) const { fail_at(what, path_); }

// The path goes after the message, so "expected a text, found null at" plus " windows[0].title"
// reads as one sentence; an empty path adds nothing.
void JsonNode::fail_at(std::string_view what, const std::string& path) const {
  throw GenerationError(file_ + ": " + std::string(what) + (path.empty() ? "" : " " + path));
}

void JsonNode::expect_object() const {
  if (!value_->is_object()) fail("expected an object, found " + type_name(*value_) + " at");
}

// The child path is built before the lookup, so the missing-key error names the absent key itself
// rather than its parent.
JsonNode JsonNode::key(std::string_view name) const {
  expect_object();
  const std::string path = child_path(path_, name);
  const auto it = value_->find(std::string(name));
  if (it == value_->end()) fail_at("missing key", path);
  return JsonNode(*it, file_, path);
}

// The first pass rejects any key not in the list. The second pass calls key() only for its
// missing-key error. Together they refuse extra keys and absent keys alike.
void JsonNode::expect_keys(std::initializer_list<std::string_view> keys) const {
  expect_object();
  for (const auto& [name, value] : value_->items()) {
    bool known = false;
    for (std::string_view k : keys) known = known || k == name;
    if (!known) fail_at("unknown key", child_path(path_, name));
  }
  for (std::string_view k : keys) (void)key(k);
}

// Each element carries its index in its path, for example "windows[2]", so faults inside it point
// at the right element.
std::vector<JsonNode> JsonNode::items() const {
  if (!value_->is_array()) fail("expected an array, found " + type_name(*value_) + " at");
  std::vector<JsonNode> out;
  for (std::size_t i = 0; i < value_->size(); ++i)
    out.emplace_back((*value_)[i], file_, path_ + "[" + std::to_string(i) + "]");
  return out;
}

std::string JsonNode::text() const {
  if (!value_->is_string()) fail("expected a text, found " + type_name(*value_) + " at");
  return value_->get<std::string>();
}

// Only null counts as absent; any other non-text value still fails through text().
std::optional<std::string> JsonNode::optional_text() const {
  if (value_->is_null()) return std::nullopt;
  return text();
}

bool JsonNode::flag() const {
  if (!value_->is_boolean()) fail("expected a boolean, found " + type_name(*value_) + " at");
  return value_->get<bool>();
}

// Only a finite double is returned; an infinite or NaN value is reported with the node's path.
double JsonNode::number() const {
  if (!value_->is_number()) fail("expected a number, found " + type_name(*value_) + " at");
  const double v = value_->get<double>();
  if (!std::isfinite(v)) fail("number out of range at");
  return v;
}

std::optional<double> JsonNode::optional_number() const {
  if (value_->is_null()) return std::nullopt;
  return number();
}

}  // namespace quarn::context_gen
