// The generated asset table against the UI build folder it was made from.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "shell/context/app_context.h"

namespace quarn::shell {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector, not an error.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// key -> bytes of every file of the UI build folder, read now.
std::map<std::string, std::vector<std::uint8_t>> dist_files() {
  // Keys are "/" plus the path relative to QUARN_DIST_DIR with forward slashes, so assets/app.js
  // becomes "/assets/app.js"; directories are skipped.
  std::map<std::string, std::vector<std::uint8_t>> files;
  const fs::path root = QUARN_DIST_DIR;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files["/" + e.path().lexically_relative(root).generic_string()] = read_file(e.path());
  return files;
}

// Quality 5 with a 22-bit window, the window the layout test expects in stored streams; size goes
// in as capacity and comes back as the compressed length that out is cut to.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

class AssetTableTest : public ::testing::Test {
 protected:
  // Built once per suite and shared by every test; table() dereferences context_->assets, so
  // build_app_context must have set it.
  static void SetUpTestSuite() {
    context_ = new AppContext;
    build_app_context(context_);
  }
  static void TearDownTestSuite() { delete context_; }
  const EmbeddedAssetTable& table() const { return *context_->assets; }
  static AppContext* context_;
};
AppContext* AssetTableTest::context_ = nullptr;

TEST_F(AssetTableTest, EveryFileIsAnEntryWithItsExactBytes) {
  const auto files = dist_files();
  ASSERT_FALSE(files.empty());
  // Equal counts plus every folder file being found means the table holds no extra entries.
  EXPECT_EQ(table().entries().size(), files.size());
  for (const auto& [key, bytes] : files) {
    const auto found = table().lookup(key);
    ASSERT_TRUE(found.has_value()) << key;
    EXPECT_EQ(found->size(), bytes.size()) << key;
    EXPECT_TRUE(*found == bytes) << key;
  }
}

TEST_F(AssetTableTest, LayoutIsPerfectAndStreamsUseA22BitWindow) {
  const auto& map = table().entry_map();
  // One displacement per five slots, rounded up: 12 slots need (12 + 4) / 5 = 3.
  EXPECT_EQ(map.displacements.size(), (map.slots.size() + 4) / 5);
  std::set<std::string_view> keys;
  for (std::size_t i = 0; i < map.slots.size(); ++i) {
    const auto& slot = map.slots[i];
    keys.insert(slot.key);
    // Each key sits in the very slot the lookup rule computes for it.
    EXPECT_EQ(perfect_hash_index(map.seed, map.displacements, map.slots.size(), slot.key), i) << slot.key;
    EXPECT_EQ(map.find(slot.key), &slot);
    // WBITS in the stream header: a set bit, then 5 (= 22 - 17) in three bits.
    ASSERT_FALSE(slot.stored.empty());
    EXPECT_EQ(slot.stored[0] & 0x0F, 0x0B) << slot.key;
  }
  // A set as large as the slot list proves no key appears twice.
  EXPECT_EQ(keys.size(), map.slots.size());
}

TEST_F(AssetTableTest, OtherKeysAreAbsent) {
  // Near misses of real keys: missing leading slash, other case, trailing slash, truncated
  // extension, bare directory names and an empty key.
  for (std::string_view key : {"", "/", "index.html", "/Index.html", "/index.htm", "/index.html/",
                               "/assets", "/assets/", "/logo.png.map", "/nope"})
    EXPECT_FALSE(table().lookup(key).has_value()) << key;
}

TEST_F(AssetTableTest, ScriptHashesAreRecomputedFromTheFilesInKeyOrder) {
  ASSERT_GE(sodium_init(), 0);
  std::vector<std::string> expected;
  // The expected list holds one CSP source token per .js file in ascending key order, and
  // policy_hashes for the page must return the same tokens in that order.
  for (const auto& [key, bytes] : dist_files()) {  // std::map: ascending key bytes
    if (!key.ends_with(".js")) continue;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    expected.push_back("'sha256-" + std::string(b64) + "'");
  }
  ASSERT_FALSE(expected.empty());
  const auto hashes = table().policy_hashes("/index.html");
  ASSERT_EQ(hashes.size(), expected.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    EXPECT_EQ(hashes[i].kind, CspHashKind::script);
    EXPECT_EQ(hashes[i].text, expected[i]);
    // 53 = 8 for "'sha256-", 44 base64 characters for 32 bytes, and 1 for the closing quote.
    EXPECT_EQ(hashes[i].text.size(), 53u);
  }
}

// A stream counts as present only when it decodes fully, has nothing after its end and decodes to
// exactly the recorded size; an empty file is present only with size 0 recorded.
TEST(EmbeddedAssetTable, CorruptTruncatedPaddedOrMissizedStreamsCountAsAbsent) {
  const std::string text(5000, 'q');
  const auto good = compress(text);
  auto corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x5A;
  corrupt[0] = 0x11;  // the large-window header, not allowed in these streams
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
  auto padded = good;
  padded.push_back(0);
  const std::vector<std::uint8_t> empty;
  const auto empty_file = compress("");

  const Displacement one_pair[] = {{0, 0}};
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* stored;
    std::size_t recorded_size;
    bool present;
  };
  const std::size_t n = text.size();
  for (const Case& c : {Case{"good", &good, n, true}, Case{"corrupt", &corrupt, n, false},
                        Case{"truncated", &truncated, n, false}, Case{"padded", &padded, n, false},
                        Case{"empty", &empty, n, false}, Case{"empty, nothing recorded", &empty, 0, false},
                        Case{"longer than recorded", &good, n - 1, false},
                        Case{"shorter than recorded", &good, n + 1, false},
                        Case{"nothing recorded", &good, 0, false}, Case{"empty file", &empty_file, 0, true},
                        Case{"empty file, size recorded", &empty_file, 1, false}}) {
    // A one-slot map: every key hashes to slot 0, so only the key comparison decides.
    const PerfectHashSlot slots[] = {{"/k", *c.stored, c.recorded_size}};
    const EmbeddedAssetTable table(PerfectHashMap{7, one_pair, slots}, {}, PageHashMap{});
    const auto found = table.lookup("/k");
    EXPECT_EQ(found.has_value(), c.present) << c.name;
    if (found) {
      EXPECT_EQ(std::string(found->begin(), found->end()), c.recorded_size == 0 ? "" : text) << c.name;
    }
    // "/other" lands in the same slot but fails the key comparison.
    EXPECT_FALSE(table.lookup("/other").has_value());
  }
}

// An empty displacement or slot list must make find return null, and an empty page map gives no
// policy hashes.
TEST(EmbeddedAssetTable, MapsWithoutPairsOrSlotsFindNothing) {
  const PerfectHashSlot slots[] = {{"/k", {}}};
  EXPECT_EQ((PerfectHashMap{1, {}, slots}).find("/k"), nullptr);
  const Displacement one_pair[] = {{0, 0}};
  EXPECT_EQ((PerfectHashMap{1, one_pair, {}}).find("/k"), nullptr);
  const EmbeddedAssetTable table(PerfectHashMap{}, {}, PageHashMap{});
  EXPECT_TRUE(table.policy_hashes("/index.html").empty());
}

}  // namespace
}  // namespace quarn::shell
