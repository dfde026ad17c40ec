// One call of a named command from a page, as the shell hands it to a handler,
// with the channel its single answer goes back through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <rapidjson/document.h>

#include "os/utf8.h"
#include "shell/ipc/page_link.h"
#include "shell/resources/memory_budget.h"

namespace quarn::shell {

class WindowRef;  // the calling window; safe to hold after the window closed

// What a call is answered with.
struct Answer {
  enum class Kind { json, error, bytes, text };
  Answer() = default;
  Answer(Kind answer_kind, std::string text) : kind(answer_kind), payload(std::move(text)) {}
  Answer(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner)
      : kind(Kind::bytes), shared(bytes), keep(std::move(owner)) {}

  Kind kind = Kind::error;
  // kind json: the value as JSON text; error: the text the page receives;
  // bytes: the raw bytes, which the page receives as an ArrayBuffer; text: a
  // string value as well-formed UTF-8, which the page receives as the string.
  std::string payload;
  // kind bytes, in place of `payload`: bytes shared with their owner (an
  // image's pixels), which `keep` holds alive, so no answer copies them.
  std::span<const std::uint8_t> shared;
  std::shared_ptr<const void> keep;
  // The memory budget's count of a large answer while it is on its way: it
  // travels with the payload until the page has it.
  MemoryCharge charge;

  bool ok() const { return kind != Kind::error; }
  // The bytes of a bytes answer, wherever they are held.
  std::span<const std::uint8_t> bytes() const {
    if (keep) return shared;
    return {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()};
  }
};

// The answer side of a call. Move-only; the first answer wins, later ones and a
// reply dropped unanswered are handled by the bridge (the page always hears once).
// resolve()/reject() may be called from any thread: the answer is marshalled to
// the main thread and dropped there if the window has gone.
class Reply {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void deliver(Answer answer) = 0;
  };

  Reply() = default;
  explicit Reply(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // `json` is the answer as JSON text ("null", "\"1.0.18\"", "{...}").
  void resolve(std::string json) { send({Answer::Kind::json, std::move(json)}); }
  // The page receives an ArrayBuffer holding `bytes`.
  void resolve_bytes(std::string bytes) { send({Answer::Kind::bytes, std::move(bytes)}); }
  // The same without a copy: `keep` holds `bytes` alive until the page has them.
  void resolve_shared_bytes(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keep) {
    send(Answer(bytes, std::move(keep)));
  }
  // The page receives the string `text` (UTF-8), spared JSON's escaping on
  // the way and parsing on arrival: the answer for large texts. Each
  // ill-formed sequence becomes U+FFFD here, on the answering thread.
  void resolve_text(std::string text) {
    os::make_valid_utf8(text);
    send({Answer::Kind::text, std::move(text)});
  }
  // `text` is the error text exactly as the page should receive it.
  void reject(std::string text) { send({Answer::Kind::error, std::move(text)}); }
  bool answered() const { return !sink_; }

 private:
  void send(Answer answer) {
    if (auto sink = std::move(sink_)) sink->deliver(std::move(answer));
  }
  std::shared_ptr<Sink> sink_;
};

// Arguments arrive as one JSON object, or as raw bytes from a caller that sent bytes.
using RawBytes = std::vector<std::uint8_t>;
using CommandArguments = std::variant<rapidjson::Document, RawBytes>;

struct CommandCall {
  std::string name;
  CommandArguments arguments;
  std::shared_ptr<WindowRef> window;
  Reply reply;
  // The document that made the call, for what the command sends it later
  // (events, channel messages). Null where no page is behind the call.
  std::shared_ptr<PageLink> page = nullptr;
};

// Returns false, leaving `call` untouched, when the handler does not know the name.
using CommandHandler = std::function<bool(CommandCall& call)>;

}  // namespace quarn::shell
