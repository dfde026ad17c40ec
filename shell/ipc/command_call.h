// One call of a named command from a page, as the shell hands it to a handler,
// with the channel its single answer goes back through.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <rapidjson/document.h>

namespace quarn::shell {

class WindowRef;  // the calling window; safe to hold after the window closed

// The answer side of a call. Move-only; the first answer wins, later ones and a
// reply dropped unanswered are handled by the bridge (the page always hears once).
// resolve()/reject() may be called from any thread: the answer is marshalled to
// the main thread and dropped there if the window has gone.
class Reply {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void deliver(bool ok, std::string payload) = 0;  // ok: JSON text; else error text
  };

  Reply() = default;
  explicit Reply(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // `json` is the answer as JSON text ("null", "\"1.0.18\"", "{...}").
  void resolve(std::string json) { send(true, std::move(json)); }
  // `text` is the error text exactly as the page should receive it.
  void reject(std::string text) { send(false, std::move(text)); }
  bool answered() const { return !sink_; }

 private:
  void send(bool ok, std::string payload) {
    if (auto sink = std::move(sink_)) sink->deliver(ok, std::move(payload));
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
};

// Returns false, leaving `call` untouched, when the handler does not know the name.
using CommandHandler = std::function<bool(CommandCall& call)>;

}  // namespace quarn::shell
