// See worker_answer.h.
#include "shell/ipc/worker_answer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "shell/ipc/async_runtime.h"

namespace quarn::shell::plugins {

void answer_on_worker(CommandCall& call, std::function<Result<std::string>()> work) {
  // Shared: a task is a copyable function, a reply is not.
  auto reply = std::make_shared<Reply>(std::move(call.reply));
  spawn_task([reply, work = std::move(work)]() mutable {
    Result<std::string> answer = work();
    // What the work held (an open file, a downloaded package) is let go before
    // the page hears the answer, so what it does next finds it released.
    work = nullptr;
    if (answer) {
      reply->resolve(std::move(*answer));
    } else {
      reply->reject(answer.error());
    }
  });
}

std::string json_string(std::string_view text) {
  rapidjson::StringBuffer buffer;
  buffer.Reserve(text.size() + text.size() / 8 + 2);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace quarn::shell::plugins
