// Update signatures in the minisign format, checked with libsodium: the public
// key of the configuration, the signature the release description carries for
// a package, and the package's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "base/result.h"

namespace quarn::shell::plugins {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The text of a public-key file: a comment line, then the key line.
Result<MinisignPublicKey> parse_minisign_public_key_file(std::string_view text);
// Base64 of that text, as the configuration holds it.
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64);

enum class MinisignAlgorithm {
  prehashed,  // "ED": the signature covers the BLAKE2b-512 digest of the file
  legacy,     // "Ed": the signature covers the file itself
};

struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::prehashed;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a signature file: untrusted comment, signature line, trusted
// comment, global signature line.
Result<MinisignSignature> parse_minisign_signature_file(std::string_view text);
// Base64 of that text, as release descriptions carry it.
Result<MinisignSignature> decode_minisign_signature(std::string_view base64);

// Checks one package against a signature, fed with the package's bytes as they
// come. Creating it already checks what needs no package: the key id and the
// global signature over the trusted comment.
class MinisignCheck {
 public:
  static Result<MinisignCheck> start(const MinisignSignature& signature, const MinisignPublicKey& key);

  // The next bytes of the package (digested at once for the prehashed form).
  void update(std::span<const std::uint8_t> bytes);
  // Verifies the package whose bytes were fed, which `path` now holds whole
  // (the legacy form reads it back from there, mapped, never copied to memory).
  Status finish(const std::string& path);

 private:
  MinisignCheck(const MinisignSignature& signature, const MinisignPublicKey& key);
  MinisignSignature signature_;
  MinisignPublicKey key_;
  crypto_generichash_state digest_{};
};

// The whole check of a package file on disk.
Status verify_minisign_file(const std::string& path, const MinisignSignature& signature,
                            const MinisignPublicKey& key);

std::string key_id_text(const MinisignKeyId& id);

}  // namespace quarn::shell::plugins
