// Update signatures against fixtures made by the minisign tool: what it signs
// verifies (prehashed and legacy forms), and each kind of tampering is caught
// with its own error text.
#include <gtest/gtest.h>

#include <functional>

#include "shell/plugins/updater/minisign.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/minisign_keys.h"

namespace quarn::shell::plugins {
namespace {

using testing::FixtureTree;
using testing::MinisignKeys;

// Line `index` (from 0) of a signature file's text, replaced.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
  // Splits on '\n'. A trailing newline leaves no empty last element, because the loop stops once
  // `start` reaches the size: "a\nb\n" becomes {"a","b"}. On rejoining, every line gets a '\n',
  // including a last line that had none.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // `at` throws std::out_of_range when the text has no line `index`.
  lines.at(index) = line;
  std::string joined;
  for (const auto& l : lines) joined += l + "\n";
  return joined;
}

// Skips `index` newlines and returns the line without its '\n'. When no further newline exists,
// `substr` runs to the end of the text.
std::string line_of(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// There are two key pairs in one fixture tree. The package holds 300000 'p' bytes followed by
// "end", 300003 bytes in all.
class MinisignTest : public ::testing::Test {
 protected:
  MinisignTest()
      : keys_(tree_.root(), "update"), other_keys_(tree_.root(), "other"),
        package_(tree_.file("package.AppImage", std::string(300000, 'p') + "end")) {}

  // Runs the three stages in order: decode the key, parse the signature file, then verify the
  // package. The first stage to fail returns its own error unchanged, so each case can pin which
  // stage refused.
  Status verify(const std::string& signature_text, const MinisignKeys& keys) {
    auto key = decode_minisign_public_key(keys.public_key_base64());
    if (!key) return std::move(key).take_error();
    auto signature = parse_minisign_signature_file(signature_text);
    if (!signature) return std::move(signature).take_error();
    return verify_minisign_file(package_, *signature, *key);
  }

  FixtureTree tree_;
  MinisignKeys keys_;
  MinisignKeys other_keys_;
  std::string package_;
};

TEST_F(MinisignTest, WhatTheToolSignsVerifiesInBothForms) {
  // This is the default form, the prehashed one.
  EXPECT_TRUE(verify(keys_.sign(package_), keys_).ok());
  // The legacy form counts because the tool itself still accepts it by default.
  EXPECT_TRUE(verify(keys_.sign(package_, /*legacy=*/true), keys_).ok());
  // Cross-checks with the tool: `minisign -V` must accept the same package against the key's
  // public file.
  EXPECT_EQ(testing::run_tool("minisign -V -q -p '" + keys_.public_file() + "' -m '" + package_ + "'").exit_code, 0);
  // An empty package has a signature too.
  const std::string empty = tree_.file("empty");
  // Uses the three stages directly because `verify` always checks `package_`, not the empty file.
  auto key = decode_minisign_public_key(keys_.public_key_base64());
  auto signature = parse_minisign_signature_file(keys_.sign(empty));
  ASSERT_TRUE(key.ok() && signature.ok());
  EXPECT_TRUE(verify_minisign_file(empty, *signature, *key).ok());
}

TEST_F(MinisignTest, TamperingIsCaught) {
  const std::string good = keys_.sign(package_);
  const std::string good_legacy = keys_.sign(package_, true);
  const std::string by_other_key = other_keys_.sign(package_);
  auto key = decode_minisign_public_key(keys_.public_key_base64());
  auto other = decode_minisign_public_key(other_keys_.public_key_base64());
  ASSERT_TRUE(key.ok() && other.ok());
  // This key id text appears in the expected "another key" error.
  const std::string our_id = key_id_text(key->key_id);

  // Another key's signature under our key id: the id alone proves nothing.
  std::string posing = by_other_key;
  {
    auto parsed = parse_minisign_signature_file(by_other_key);
    ASSERT_TRUE(parsed.ok());
    std::string raw = "ED";
    raw.append(reinterpret_cast<const char*>(key->key_id.data()), 8);
    raw.append(reinterpret_cast<const char*>(parsed->signature.data()), 64);
    posing = with_line(by_other_key, 1, testing::base64_of(raw));
  }

  // `signature` runs before `change_package`, so every signature is made over the restored
  // original package. `change_package` is null when the package stays as it is.
  struct Case {
    const char* what;
    std::function<std::string()> signature;
    std::function<void()> change_package;
    std::string error;
  };
  const Case cases[] = {
      {"another key", [&] { return by_other_key; }, nullptr,
       "the signature was made with key " + key_id_text(other->key_id) + ", not with the update key " + our_id},
      {"another key under our id", [&] { return posing; }, nullptr,
       "the signature's trusted comment does not match its signature"},
      {"altered trusted comment", [&] { return with_line(good, 2, "trusted comment: quarn test package, v9"); },
       nullptr, "the signature's trusted comment does not match its signature"},
      {"altered package", [&] { return good; }, [&] { tree_.file("package.AppImage", std::string(300000, 'p') + "enD"); },
       "the package does not match its signature"},
      {"altered package, legacy form", [&] { return good_legacy; },
       [&] { tree_.file("package.AppImage", std::string(300001, 'p') + "end"); },
       "the package does not match its signature"},
      {"truncated signature line", [&] { return with_line(good, 1, line_of(good, 1).substr(0, 60)); }, nullptr,
       "invalid signature: the signature line does not hold a signature"},
      {"signature line of the wrong length",
       [&] { return with_line(good, 1, testing::base64_of(std::string(75, 'A'))); }, nullptr,
       "invalid signature: the signature line does not hold a signature"},
      {"truncated file", [&] { return good.substr(0, good.find("trusted comment:")); }, nullptr,
       "invalid signature: not a minisign signature file"},
      {"short comment signature", [&] { return with_line(good, 3, line_of(good, 3).substr(0, 40)); }, nullptr,
       "invalid signature: the trusted comment's signature line does not hold a signature"},
      {"unknown algorithm",
       [&] {
         // Keeps the genuine key id and signature and changes only the algorithm tag, so only the
         // tag can cause the refusal.
         auto parsed = parse_minisign_signature_file(good);
         std::string raw = "EX";
         raw.append(reinterpret_cast<const char*>(parsed->key_id.data()), 8);
         raw.append(reinterpret_cast<const char*>(parsed->signature.data()), 64);
         return with_line(good, 1, testing::base64_of(raw));
       },
       nullptr, "invalid signature: unknown signature algorithm"},
      {"not a signature", [] { return std::string("hello\n"); }, nullptr,
       "invalid signature: not a minisign signature file"},
  };
  // Restores the package before every case, because earlier cases rewrote it.
  for (const Case& c : cases) {
    tree_.file("package.AppImage", std::string(300000, 'p') + "end");
    const std::string signature = c.signature();
    // Altering the package after signing makes the signature stale. Both the one-byte change and
    // the one-byte-longer package must be caught.
    if (c.change_package) c.change_package();
    const Status verified = verify(signature, keys_);
    // `ASSERT` stops the loop, since reading `error()` of a successful status would not mean
    // anything here.
    ASSERT_FALSE(verified.ok()) << c.what;
    EXPECT_EQ(verified.error(), c.error) << c.what;
  }
}

TEST(MinisignKey, OnlyTheBase64OfAPublicKeyFileIsAKey) {
  // Only the base64 of a whole public key file is accepted; plain text fails at base64 decoding.
  EXPECT_EQ(decode_minisign_public_key("not base64!").error(), "not valid base64");
  // This input decodes and has the shape of a key file, but its key line is far too short to be a
  // key.
  EXPECT_EQ(decode_minisign_public_key(testing::base64_of("untrusted comment: x\nRWQ=\n")).error(),
            "not a minisign public key");
  // Even well-formed base64 is reported as not valid base64 when it is this large.
  EXPECT_EQ(decode_minisign_public_key(testing::base64_of(std::string(200000, 'A'))).error(), "not valid base64");
  // A 1 MiB signature input is refused for its size alone.
  EXPECT_EQ(decode_minisign_signature(std::string(1 << 20, 'A')).error(),
            "invalid signature: larger than a signature file");
}

}  // namespace
}  // namespace quarn::shell::plugins
