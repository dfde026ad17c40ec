// Writing an answer in the channel's wire form.
#include "shell/ipc/call_message.h"

namespace quarn::shell {

std::string answer_message(char kind, std::string text) {
  text.insert(text.begin(), kind);
  return text;
}

}  // namespace quarn::shell
