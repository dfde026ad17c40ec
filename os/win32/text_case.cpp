// Full lower-casing on Windows: LCMapStringEx's invariant lower case, plus the
// two rules of the Unicode Standard's default conversion that a one-to-one
// mapping cannot give: U+0130 becomes "i" + U+0307, and a capital sigma at the
// end of a word becomes the final sigma U+03C2.
#include "os/text_case.h"

#include <windows.h>

#include <vector>

#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

constexpr wchar_t kCapitalDottedI = 0x0130;
constexpr wchar_t kCombiningDot = 0x0307;
constexpr wchar_t kCapitalSigma = 0x03A3;
constexpr wchar_t kFinalSigma = 0x03C2;

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

struct CharacterTypes {
  std::vector<WORD> ctype1;
  std::vector<WORD> ctype3;
};

// Letters with case, as the Final_Sigma rule counts them.
bool is_cased(const CharacterTypes& types, std::size_t i) { return (types.ctype1[i] & (C1_UPPER | C1_LOWER)) != 0; }

// Marks, format characters and the in-word punctuation that the rule looks
// across (apostrophes, periods, colons, the middle dot).
bool is_case_ignorable(const std::wstring& text, const CharacterTypes& types, std::size_t i) {
  switch (text[i]) {
    case L'\'': case L'.': case L':': case 0x00AD: case 0x00B7: case 0x0387: case 0x05F4: case 0x200B:
    case 0x200C: case 0x200D: case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52:
    case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
      return true;
    default:
      return (types.ctype3[i] & (C3_NONSPACING | C3_DIACRITIC)) != 0;
  }
}

// Whether the capital sigma at `at` ends a word: a cased letter before it and
// none after it, case-ignorable characters skipped on both sides.
bool ends_word(const std::wstring& text, const CharacterTypes& types, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && is_case_ignorable(text, types, before - 1)) --before;
  if (before == 0 || !is_cased(types, before - 1)) return false;
  std::size_t after = at + 1;
  while (after < text.size() && is_case_ignorable(text, types, after)) ++after;
  return after == text.size() || !is_cased(types, after);
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  std::wstring input;
  for (const wchar_t c : win32::to_wide(text)) {
    input.push_back(c == kCapitalDottedI ? L'i' : c);
    if (c == kCapitalDottedI) input.push_back(kCombiningDot);
  }
  if (input.empty()) return {};
  if (input.size() > 0x7FFFFFFF) return ascii_lower(text);
  const int length = static_cast<int>(input.size());
  std::wstring lower(input.size(), L'\0');
  const int mapped =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, input.data(), length, lower.data(), length, nullptr,
                    nullptr, 0);
  if (mapped != length) return ascii_lower(text);

  if (input.find(kCapitalSigma) != std::wstring::npos) {
    CharacterTypes types{std::vector<WORD>(input.size()), std::vector<WORD>(input.size())};
    if (GetStringTypeW(CT_CTYPE1, input.data(), length, types.ctype1.data()) &&
        GetStringTypeW(CT_CTYPE3, input.data(), length, types.ctype3.data())) {
      for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == kCapitalSigma && ends_word(input, types, i)) lower[i] = kFinalSigma;
      }
    }
  }
  return win32::from_wide(lower);
}

}  // namespace quarn::os
