// Lossy UTF-8 decoding: one U+FFFD per maximal ill-formed subpart.
#include "os/utf8.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <string>

namespace quarn::os {
namespace {

// The UTF-8 bytes of U+FFFD, which each maximal ill-formed subpart turns into.
const std::string kFffd = "\xEF\xBF\xBD";

// Builds the expected text for a run of replacement characters; a count of zero gives the empty
// string.
std::string repeat_fffd(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFffd;
  return out;
}

// The examples of the Unicode Standard, chapter 3 (U+FFFD substitution of
// maximal subparts), and a few more edges.
TEST(Utf8Lossy, UnicodeStandardExamples) {
  // name labels the case in failures, bytes is the input and text the expected lossy output. Where
  // the two are equal, the input counts as valid.
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + repeat_fffd(3) + "b" + kFffd + "c" + repeat_fffd(2) + "d"},
      {"non-shortest forms", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", repeat_fffd(8) + "A"},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", repeat_fffd(8) + "A"},
      {"other ill-formed", "\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42", repeat_fffd(5) + "A" + repeat_fffd(2) + "B"},
      {"truncated", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", repeat_fffd(4) + "A"},
      {"truncated at the end", "ab\xF0\x9F\x98", "ab" + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", repeat_fffd(4)},
      {"largest scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"byte-order mark kept", "\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi"},
      {"NUL is text", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"UTF-16 is not converted", std::string("\xFF\xFE\x61\x00", 4), repeat_fffd(2) + std::string("a\0", 2)},
      {"empty", "", ""},
  };
  // Each case is checked three ways. The copying utf8_lossy must give the text, the in-place
  // make_valid_utf8 must agree with it, and is_valid_utf8 must hold exactly when nothing was
  // replaced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.bytes), c.text);
    std::string in_place = c.bytes;
    make_valid_utf8(in_place);
    EXPECT_EQ(in_place, c.text);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
  }
}

// A single stray continuation byte is moved through all 40 positions of an ASCII run. It therefore
// lands at every offset inside and across the word-sized blocks the fast path skips. The valid
// prefix must stop exactly at it, and only that byte may be replaced.
TEST(Utf8Lossy, ErrorsFoundAcrossTheWordSizedAsciiSkip) {
  for (std::size_t at = 0; at < 40; ++at) {
    std::string bytes(40, 'x');
    bytes[at] = '\x80';
    EXPECT_EQ(valid_utf8_prefix(bytes), at);
    std::string expected = bytes.substr(0, at) + kFffd + bytes.substr(at + 1);
    EXPECT_EQ(utf8_lossy(bytes), expected);
  }
}

// ICU substitutes maximal subparts the same way: random bytes, biased towards
// lead and continuation bytes, must come out identical.
TEST(Utf8Lossy, MatchesIcuOnRandomInput) {
  // A fixed seed gives every run the same inputs, so a failing round number can be replayed.
  std::mt19937 random(20240607);
  const unsigned char interesting[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                       0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 40, '\0');
    // One byte in three is drawn from all 256 values and the rest from the list above; lengths run
    // from 0 to 39.
    for (char& b : bytes) {
      b = static_cast<char>(random() % 3 == 0 ? random() % 256 : interesting[random() % sizeof interesting]);
    }
    // The UTF-16 length never exceeds the byte count, since every sequence or subpart yields at
    // most one unit per byte. The extra unit leaves room for ICU's terminating NUL.
    std::u16string icu(bytes.size() + 1, u'\0');
    int32_t icu_length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(icu.data()), static_cast<int32_t>(icu.size()), &icu_length,
                         bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    icu.resize(static_cast<std::size_t>(icu_length));

    // Our output is converted back strictly, without substitution. A failure here means utf8_lossy
    // produced invalid UTF-8, and the comparison happens in UTF-16 so both sides have the same
    // form.
    const std::string ours = utf8_lossy(bytes);
    std::u16string ours16(ours.size() + 1, u'\0');
    int32_t ours_length = 0;
    status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(ours16.data()), static_cast<int32_t>(ours16.size()), &ours_length,
                  ours.data(), static_cast<int32_t>(ours.size()), &status);
    ASSERT_TRUE(U_SUCCESS(status)) << "our output is not valid UTF-8";
    ours16.resize(static_cast<std::size_t>(ours_length));
    ASSERT_EQ(ours16, icu) << "round " << round;
  }
}

}  // namespace
}  // namespace quarn::os
