// Argument text to JSON value: an iterative parse (no recursion on page input)
// whose handler refuses nesting beyond the bridge's limit.
#include "shell/ipc/call_arguments.h"

#include <cstring>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "os/utf8.h"
#include "shell/ipc/bridge_limits.h"
#include "shell/ipc/bridge_refusals.h"
#include "shell/ipc/lone_surrogates.h"

namespace quarn::shell {
namespace {

// Forwards SAX events to the document, counting depth on the way.
class DepthLimitedHandler {
 public:
  explicit DepthLimitedHandler(rapidjson::Document& doc) : doc_(doc) {}

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(std::int64_t i) { return doc_.Int64(i); }
  bool Uint64(std::uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc_.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool StartObject() { return enter() && doc_.StartObject(); }
  bool EndObject(rapidjson::SizeType n) { --depth_; return doc_.EndObject(n); }
  bool StartArray() { return enter() && doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { --depth_; return doc_.EndArray(n); }

  bool too_deep() const { return too_deep_; }

 private:
  bool enter() {
    if (++depth_ > limits::kMaxJsonDepth) too_deep_ = true;
    return !too_deep_;
  }
  rapidjson::Document& doc_;
  unsigned depth_ = 0;
  bool too_deep_ = false;
};

struct Generator {
  const std::string& text;
  rapidjson::ParseResult result;
  bool too_deep = false;

  bool operator()(rapidjson::Document& doc) {
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    DepthLimitedHandler handler(doc);
    result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    too_deep = handler.too_deep();
    return !result.IsError();
  }
};

}  // namespace

Result<rapidjson::Document> parse_call_arguments(std::string_view command, std::string json) {
  const std::string prefix = "invalid args for command `" + std::string(command) + "`: ";
  if (json.size() > limits::kMaxCallPayloadBytes) return error(too_large_text(command));
  // The reader stops at a NUL; a NUL anywhere is not JSON the page could send.
  if (std::memchr(json.data(), '\0', json.size()) != nullptr)
    return error(prefix + "the arguments are not valid JSON");
  // Text from the page is UTF-8 by the time it is here, but a body of raw bytes
  // need not be: what is not becomes U+FFFD, as a lone surrogate does below,
  // so no command ever sees a string that is not UTF-8.
  os::make_valid_utf8(json);
  replace_lone_surrogate_escapes(json);
  if (json.capacity() < json.size() + kJsonScanPadding) json.reserve(json.size() + kJsonScanPadding);
  rapidjson::Document doc;
  Generator generator{json, {}, false};
  doc.Populate(generator);
  if (generator.too_deep)
    return error(prefix + "the arguments nest deeper than " + std::to_string(limits::kMaxJsonDepth) +
                 " levels");
  if (generator.result.IsError())
    return error(prefix + "the arguments are not valid JSON (" +
                 rapidjson::GetParseError_En(generator.result.Code()) + " at offset " +
                 std::to_string(generator.result.Offset()) + ")");
  return doc;
}

}  // namespace quarn::shell
