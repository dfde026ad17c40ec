// See page_channel.h.
#include "shell/ipc/page_channel.h"

#include "shell/ipc/argument_taker.h"

namespace quarn::shell {

// A channel must be an object with exactly one member, "quarnChannel", holding an unsigned 64-bit
// id. Any other shape, or an id of 0, leaves `id` at 0 and is refused below.
Result<PageChannel> take_channel(const CommandCall& call, std::string_view key) {
  const ArgumentTaker args(call.name, call.arguments);
  QUARN_TRY(value, args.value(key));
  if (value == nullptr) return args.missing(key);
  std::uint64_t id = 0;
  if (value->IsObject() && value->MemberCount() == 1) {
    const auto member = value->FindMember("quarnChannel");
    if (member != value->MemberEnd() && member->value.IsUint64()) id = member->value.GetUint64();
  }
  if (id == 0) return args.invalid(key, invalid_type(*value, "a channel"));
  // This is checked after the argument, so a malformed channel reports the argument error even
  // when no page is known.
  if (!call.page) return error("the calling page is unknown");
  return PageChannel(call.page, id);
}

}  // namespace quarn::shell
