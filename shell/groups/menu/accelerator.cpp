// See accelerator.h.
#include "shell/groups/menu/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace quarn::shell::menu {
namespace {

// Lowers each byte separately; the unsigned char cast keeps std::tolower from getting a negative
// value for bytes above 127.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Several aliases map to one bit, so "Ctrl+Control+S" sets Control only once through the OR in
// parse_accelerator.
constexpr std::array<std::pair<std::string_view, unsigned>, 13> kModifiers = {{
    {"shift", Accelerator::shift},
    {"ctrl", Accelerator::control},
    {"control", Accelerator::control},
    {"cmdorctrl", Accelerator::control},
    {"cmdorcontrol", Accelerator::control},
    {"commandorcontrol", Accelerator::control},
    {"commandorctrl", Accelerator::control},
    {"alt", Accelerator::alt},
    {"option", Accelerator::alt},
    {"super", Accelerator::super},
    {"cmd", Accelerator::super},
    {"command", Accelerator::super},
    {"meta", Accelerator::super},
}};

// Key words and characters, lower case, with the key tables' names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 52> kKeys = {{
    {"space", "space"},         {"tab", "Tab"},
    {"enter", "Return"},        {"return", "Return"},
    {"escape", "Escape"},       {"esc", "Escape"},
    {"backspace", "BackSpace"}, {"delete", "Delete"},
    {"del", "Delete"},          {"insert", "Insert"},
    {"home", "Home"},           {"end", "End"},
    {"pageup", "Page_Up"},      {"pagedown", "Page_Down"},
    {"up", "Up"},               {"down", "Down"},
    {"left", "Left"},           {"right", "Right"},
    {"arrowup", "Up"},          {"arrowdown", "Down"},
    {"arrowleft", "Left"},      {"arrowright", "Right"},
    {"printscreen", "Print"},   {"plus", "plus"},
    {"minus", "minus"},         {"equal", "equal"},
    {"comma", "comma"},         {"period", "period"},
    {"slash", "slash"},         {"backslash", "backslash"},
    {"semicolon", "semicolon"}, {"quote", "apostrophe"},
    {"backquote", "grave"},     {"bracketleft", "bracketleft"},
    {"bracketright", "bracketright"}, {"+", "plus"},
    {"-", "minus"},             {"=", "equal"},
    {",", "comma"},             {".", "period"},
    {"/", "slash"},             {"\\", "backslash"},
    {";", "semicolon"},         {"'", "apostrophe"},
    {"`", "grave"},             {"[", "bracketleft"},
    {"]", "bracketright"},      {"numadd", "KP_Add"},
    {"numsubtract", "KP_Subtract"}, {"nummultiply", "KP_Multiply"},
    {"numdivide", "KP_Divide"}, {"numdecimal", "KP_Decimal"},
}};

// Tries the cases in order: one letter or digit gives itself in lower case ("S" gives "s"), "f1"
// to "f24" give "F1" to "F24", "num0" to "num9" give "KP_0" to "KP_9", and any other word is
// looked up in kKeys, or no key at all.
std::optional<std::string> key_name(std::string_view word) {
  const std::string key = lower(word);
  if (key.size() == 1 && (std::isalnum(static_cast<unsigned char>(key[0])) != 0)) return key;
  // Limiting the word to two or three characters keeps stoi in range; "F07" gives "F7", while "f0"
  // and "f25" fall through to the table, find nothing, and give no key.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
      std::all_of(key.begin() + 1, key.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    const int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  // Only four-character words qualify, so "numadd" and similar words go on to the table.
  if (key.size() == 4 && key.starts_with("num") && std::isdigit(static_cast<unsigned char>(key[3])) != 0) {
    return "KP_" + key.substr(3);
  }
  for (const auto& [word_text, name] : kKeys) {
    if (word_text == key) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  const auto invalid = [text](const std::string& why) {
    return error("invalid accelerator \"" + std::string(text) + "\": " + why);
  };
  // An empty text is rejected at once, before any splitting.
  if (text.empty()) return invalid("it is empty");
  // Words joined by "+"; a "+" at the end right after the joining one is the plus key: "Ctrl++".
  std::string_view modifiers_text = text;
  std::string_view key_word;
  // A "+" that is the last character and follows another "+" (or stands alone) is the key:
  // "Ctrl++" gives modifiers "Ctrl" and key "+", and "+" alone gives key "+" with no modifiers.
  if (text.ends_with('+') && (text.size() == 1 || text[text.size() - 2] == '+')) {
    key_word = text.substr(text.size() - 1);
    modifiers_text = text.substr(0, text.size() >= 2 ? text.size() - 2 : 0);
  } else {
    // Splits at the last "+": "Alt+F4" gives modifiers "Alt" and key "F4", and "S" gives key "S"
    // with none. "Ctrl+" gives an empty key, which fails below.
    const std::size_t last = text.rfind('+');
    key_word = last == std::string_view::npos ? text : text.substr(last + 1);
    modifiers_text = last == std::string_view::npos ? std::string_view() : text.substr(0, last);
  }
  std::vector<std::string_view> words;
  // Allowing start to equal the size pushes a trailing empty word, so the modifiers "Ctrl+" of
  // "Ctrl++Shift" give "Ctrl" and "", and the empty word fails as an unknown modifier.
  for (std::size_t start = 0; !modifiers_text.empty() && start <= modifiers_text.size();) {
    const std::size_t end = std::min(modifiers_text.find('+', start), modifiers_text.size());
    words.push_back(modifiers_text.substr(start, end - start));
    start = end + 1;
  }

  Accelerator accelerator;
  for (const std::string_view word : words) {
    const std::string name = lower(word);
    const auto found = std::find_if(kModifiers.begin(), kModifiers.end(), [&](const auto& m) { return m.first == name; });
    if (found == kModifiers.end()) return invalid("unknown modifier \"" + std::string(word) + "\"");
    // "CmdOrCtrl+Shift+S" gives control | shift = 3 with key "s".
    accelerator.modifiers |= found->second;
  }
  // Checked after the modifiers, so an unknown modifier is reported before a missing key.
  if (key_word.empty()) return invalid("no key after the modifiers");
  auto key = key_name(key_word);
  // For example, "Ctrl+F25" fails here, since F keys stop at 24.
  if (!key) return invalid("unknown key \"" + std::string(key_word) + "\"");
  accelerator.key = std::move(*key);
  return accelerator;
}

}  // namespace quarn::shell::menu
