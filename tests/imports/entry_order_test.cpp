// The browser's name order: full lower-casing, then bytes, shorter prefix first.
#include "host/src/commands/import_entry_order.h"

#include <gtest/gtest.h>

namespace quarn::commands {
namespace {

TEST(EntryNameOrder, ComparesFullyLowerCasedBytes) {
  struct Case {
    const char* first;
    const char* second;
  } ordered[] = {
      {"A.md", "b.txt"},
      {"b.txt", "c.TXT"},
      {"a", "B"},
      {"B", "c"},
      {"10", "2"},          // no numeric ordering
      {"a", "a.txt"},       // a proper prefix first
      {"_", "Z"},           // lower-cased first: "_" (0x5F) before "z" (0x7A)
      {"zeta", "卷一"},     // code point order
      {"卷一", "卷二"},
      {"ia", "\xC4\xB0" "b"},  // U+0130 becomes "i" + U+0307: after "ia" though "b" > "a"
      {"ic", "\xC4\xB0" "b"},
      {"ΑΣ", "ασ"},         // final sigma: "ας" (U+03C2) before "ασ" (U+03C3)
  };
  for (const Case& c : ordered) {
    EXPECT_TRUE(compare_entry_names(c.first, c.second)) << c.first << " < " << c.second;
    EXPECT_FALSE(compare_entry_names(c.second, c.first)) << c.second << " !< " << c.first;
  }
  EXPECT_FALSE(compare_entry_names("ABC", "abc"));
  EXPECT_FALSE(compare_entry_names("abc", "ABC"));
}

TEST(EntryNameOrder, SortKeysUseTheFullMapping) {
  EXPECT_EQ(entry_name_sort_key("Notes.TXT"), "notes.txt");
  EXPECT_EQ(entry_name_sort_key("\xC4\xB0"), "i\xCC\x87");  // İ -> i + combining dot above
  EXPECT_EQ(entry_name_sort_key("ΟΔΟΣ"), "οδος");           // final sigma at the end only
  EXPECT_EQ(entry_name_sort_key("ΣΑΣ Σ"), "σας σ");
  EXPECT_EQ(entry_name_sort_key("卷一"), "卷一");
}

}  // namespace
}  // namespace quarn::commands
