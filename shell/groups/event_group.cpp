// See event_group.h. The commands run on the main thread, where the bus lives.
#include "shell/groups/event_group.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "shell/events/event_bus.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell {
namespace {

Result<std::string> take_event(const ArgumentTaker& args) {
  QUARN_TRY(event, args.string("event"));
  if (!is_event_name(event)) return args.invalid("event", event_name_problem(event));
  return event;
}

Result<std::string> take_target(const ArgumentTaker& args) {
  QUARN_TRY(target, args.string("target"));
  // An empty label is refused here, before the bus sees it.
  if (target.empty()) return args.invalid("target", "a target is a window or web view label, not empty");
  return target;
}

// The payload as JSON text; null when absent.
Result<std::string> take_payload(const ArgumentTaker& args) {
  // A missing payload becomes "null"; any other value is written back as compact JSON text, which
  // the bus splices into messages unparsed.
  QUARN_TRY(value, args.value("payload"));
  if (value == nullptr) return std::string("null");
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value->Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// A page's listener id: a positive whole number the page chose.
Result<std::uint32_t> take_listener_id(const ArgumentTaker& args, std::string_view key) {
  QUARN_TRY(id, args.u32(key));
  // u32 already bounds the id, so the accepted range is 1 to 4294967295.
  if (id == 0) return args.invalid(key, "a listener id is a positive number");
  return id;
}

Result<std::string> listen(App& app, CommandCall& call) {
  const ArgumentTaker args("listen", call.arguments);
  QUARN_TRY(event, take_event(args));
  QUARN_TRY(target, args.optional_string("target"));
  QUARN_TRY(handler, take_listener_id(args, "handler"));
  // Arguments are checked first, so a bad argument is reported even when the page is unknown.
  if (!call.page) return error("the calling page is unknown");
  app.events().listen_page(call.page, std::move(event), std::move(target), handler);
  // The handler echoed back as a JSON number, the page's listener id.
  return std::to_string(handler);
}

Result<std::string> unlisten(App& app, CommandCall& call) {
  const ArgumentTaker args("unlisten", call.arguments);
  QUARN_TRY(event, take_event(args));
  // This key is "eventId", whereas listen takes "handler".
  QUARN_TRY(id, take_listener_id(args, "eventId"));
  // Unlistening twice, or after the listener went with its window, is harmless.
  if (call.page) app.events().unlisten_page(*call.page, event, id);
  return std::string("null");
}

Result<std::string> emit(App& app, CommandCall& call) {
  const ArgumentTaker args("emit", call.arguments);
  QUARN_TRY(event, take_event(args));
  QUARN_TRY(payload, take_payload(args));
  // Answers before delivery: the bus delivers on the main thread, possibly later.
  app.events().emit(std::move(event), std::move(payload));
  return std::string("null");
}

Result<std::string> emit_to(App& app, CommandCall& call) {
  const ArgumentTaker args("emit_to", call.arguments);
  // Target is checked before event and payload, so an empty target is the error reported first.
  QUARN_TRY(target, take_target(args));
  QUARN_TRY(event, take_event(args));
  QUARN_TRY(payload, take_payload(args));
  app.events().emit_to(std::move(target), std::move(event), std::move(payload));
  return std::string("null");
}

}  // namespace

std::unique_ptr<CommandGroup> make_event_group() {
  auto group = std::make_unique<CommandGroup>("event");
  group->add_answer("listen", listen);
  group->add_answer("unlisten", unlisten);
  group->add_answer("emit", emit);
  group->add_answer("emit_to", emit_to);
  return group;
}

}  // namespace quarn::shell
