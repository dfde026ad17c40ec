// A stream of messages from a command to the page that called it: the page
// passes a channel among the call's arguments (it writes as {"quarnChannel":
// <callback id>}), and the command sends it any number of JSON values, from
// any thread, while it works (a download's progress, say). The page receives
// them in the order they were sent, before the call's own answer when they
// were sent before it; once the page is gone they are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/ipc/command_call.h"

namespace quarn::shell {

class PageChannel {
 public:
  PageChannel(std::shared_ptr<PageLink> page, std::uint64_t id) : page_(std::move(page)), id_(id) {}

  // Any thread. `json` is one JSON value.
  void send(std::string json) const { page_->deliver(id_, std::move(json)); }
  std::uint64_t id() const { return id_; }

 private:
  std::shared_ptr<PageLink> page_;
  std::uint64_t id_;
};

// The channel under `key` of the call's arguments, with the command's argument
// error texts for a missing key or another value; an error too when no page
// made the call.
Result<PageChannel> take_channel(const CommandCall& call, std::string_view key);

}  // namespace quarn::shell
