// The decoder that turns a large string answer (JSON text) into the text handed
// to the page, against nlohmann's parser as the reference (after escaped lone
// surrogates became U+FFFD, as the decoder does too): the same string for
// every JSON string literal it accepts, nothing for any other text, and never
// a byte written past the room the caller gives (exactly the input's size).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/ipc/lone_surrogates.h"
#include "shell/ipc/string_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  // Exactly the promised room, on the heap, so AddressSanitizer sees any overrun.
  const auto out = std::make_unique<char[]>(size == 0 ? 1 : size);
  const std::optional<std::size_t> decoded = quarn::shell::decode_string_answer(json, out.get());

  std::string repaired(json);
  quarn::shell::replace_lone_surrogate_escapes(repaired);
  const nlohmann::json reference = nlohmann::json::parse(repaired, nullptr, /*allow_exceptions=*/false);
  // A raw NUL is valid nowhere in JSON, but the reference takes it for the end
  // of the text. An escaped one the page's text cannot carry; the reference keeps it.
  const bool expected = json.find('\0') == std::string_view::npos && !reference.is_discarded() &&
                        reference.is_string() &&
                        reference.get_ref<const std::string&>().find('\0') == std::string::npos;
  if (decoded.has_value() != expected) std::abort();
  if (expected && std::string_view(out.get(), *decoded) != reference.get_ref<const std::string&>()) std::abort();
  return 0;
}
