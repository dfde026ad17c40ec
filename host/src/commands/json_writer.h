// A small JSON text writer for the commands' answers: fixed-order keys,
// strings of any length (imported files have no size limit), a fast escape loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::commands {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // `name` is one of the records' own snake_case keys: written without escaping.
  void key(std::string_view name);
  // `text` must be valid UTF-8.
  void string(std::string_view text);
  void boolean(bool value);
  void null();

 private:
  void open(char bracket);
  void close(char bracket);
  void before_value();

  std::string& out_;
  std::vector<bool> has_items_;  // per open container: a comma is due
  bool after_key_ = false;
};

// Appends `text` to `out` as the body of a JSON string (no quotes).
void append_json_escaped(std::string& out, std::string_view text);

// The length append_json_escaped would add, without writing it.
std::size_t json_escaped_size(std::string_view text);

// Writes the same at `out`, which must have json_escaped_size(text) bytes of
// room: nothing is written past them. Answers the length written.
std::size_t write_json_escaped(char* out, std::string_view text);

// The same, written from the end backwards, so that `text` may lie in the same
// buffer at or below `out`: a text read to one place moves up to its place in
// an answer as it is escaped. `escaped_size` is json_escaped_size(text);
// nothing is written outside [out, out + escaped_size).
void move_json_escaped(char* out, std::string_view text, std::size_t escaped_size);

}  // namespace quarn::commands
