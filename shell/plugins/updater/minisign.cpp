// See minisign.h. Layouts: a key line is base64 of "Ed", the 8-byte key id and
// the 32-byte Ed25519 key; a signature line base64 of the algorithm ("ED" or
// "Ed"), the key id and the 64-byte signature; the global signature signs the
// signature's 64 bytes followed by the trusted comment's text.
#include "shell/plugins/updater/minisign.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "os/io_error.h"
#include "shell/plugins/file_descriptor.h"

namespace quarn::shell::plugins {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Both files are a few lines; anything much larger is not one of them.
constexpr std::size_t kMaxFileText = 64 * 1024;
// A decoded key line is 2 algorithm bytes, an 8-byte key id and a 32-byte key, 42 bytes in all.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
// A decoded signature line is 2 algorithm bytes, an 8-byte key id and a 64-byte signature, 74
// bytes in all.
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;
// Prehashed packages are read and digested in 1 MiB pieces, so memory use does not grow with
// package size.
constexpr std::size_t kReadChunk = 1 << 20;

// The result is ignored on purpose, so a failed initialisation never stops a check.
void ensure_sodium() {
  // Idempotent and thread-safe; fails only without a random source, which
  // verification does not use.
  if (sodium_init() < 0) return;
}

// The buffer is sized from the text before decoding: 56 characters give 56/4*3+3 = 45 bytes, which
// holds the 42 that a key line decodes to. No characters are ignored, so decoding that stops
// early, for example at a trailing space, leaves `end` short of the text's end and gives nothing.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The file's lines without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // Empty text gives no lines, and a final line feed adds no empty line. For example, "a\nb\n"
  // yields "a" and "b", while "a\n\nb" yields "a", "" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The view points into `bytes` and is valid only while that vector lives and is not resized.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Any nonzero result from libsodium is reported as a mismatch, with no finer reason.
Status verify_detached(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message,
                       std::size_t length, const MinisignPublicKey& key) {
  if (crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) != 0) {
    return error("the package does not match its signature");
  }
  return ok_status();
}


Status unreadable(const std::string& path) {
  return error("cannot read the package " + path + ": " + os::last_io_error_text());
}

// The legacy form signs the whole file: it is mapped, not read into memory.
Status verify_legacy_file(const std::string& path, const MinisignSignature& signature,
                          const MinisignPublicKey& key) {
  // The descriptor closes itself when this function returns, on every path.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat facts {};
  if (file.get() < 0 || ::fstat(file.get(), &facts) != 0) return unreadable(path);
  const auto size = static_cast<std::size_t>(facts.st_size);
  // A zero-length mapping cannot be made, so an empty file is verified as an empty message without
  // mapping it.
  if (size == 0) return verify_detached(signature.signature, nullptr, 0, key);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
  if (mapped == MAP_FAILED) return unreadable(path);
  // The mapping is released only after verification, and the status is then returned unchanged.
  Status verified = verify_detached(signature.signature, static_cast<const std::uint8_t*>(mapped), size, key);
  ::munmap(mapped, size);
  return verified;
}

}  // namespace

// The bytes are written from last to first, as two uppercase hex digits each. For example, the id
// 01 02 03 04 05 06 07 08 becomes "0807060504030201", and every id gives 16 characters.
std::string key_id_text(const MinisignKeyId& id) {
  // As the minisign tool shows it: the id read as a little-endian number.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += kDigits[*byte >> 4];
    text += kDigits[*byte & 15];
  }
  return text;
}

// Only the first two lines are read, and anything after the key line is ignored. The key line must
// decode to exactly 42 bytes starting with "Ed"; bytes 2 to 9 become the key id and bytes 10 to 41
// the key.
Result<MinisignPublicKey> parse_minisign_public_key_file(std::string_view text) {
  static constexpr const char* kBad = "not a minisign public key";
  if (text.size() > kMaxFileText) return error(kBad);
  const auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return error(kBad);
  const auto bytes = from_base64(lines[1]);
  if (!bytes || bytes->size() != kKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return error(kBad);
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64) {
  // The length is checked before decoding, so oversized text is never decoded. Every failure,
  // including a size that is too large, reports "not valid base64".
  const auto file = base64.size() <= kMaxFileText ? from_base64(base64) : std::nullopt;
  if (!file) return error("not valid base64");
  return parse_minisign_public_key_file(as_text(*file));
}

// There must be at least four lines, and lines past the fourth may only be empty, so trailing
// blank lines are accepted. Both decoded lines are size-checked before any of their bytes are
// read.
Result<MinisignSignature> parse_minisign_signature_file(std::string_view text) {
  if (text.size() > kMaxFileText) return error("invalid signature: larger than a signature file");
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return error("invalid signature: not a minisign signature file");
  }
  const auto signature_line = from_base64(lines[1]);
  if (!signature_line || signature_line->size() != kSignatureBytes) {
    return error("invalid signature: the signature line does not hold a signature");
  }
  const auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) {
    return error("invalid signature: the trusted comment's signature line does not hold a signature");
  }
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if (!lines[i].empty()) return error("invalid signature: unexpected text after the signature");
  }
  MinisignSignature signature;
  // The decoded line is already known to hold 74 bytes, so its first two bytes always exist.
  const std::string_view algorithm = as_text(*signature_line).substr(0, 2);
  if (algorithm == "ED") {
    signature.algorithm = MinisignAlgorithm::prehashed;
  } else if (algorithm == "Ed") {
    signature.algorithm = MinisignAlgorithm::legacy;
  } else {
    return error("invalid signature: unknown signature algorithm");
  }
  std::copy_n(signature_line->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(signature_line->begin() + 10, 64, signature.signature.begin());
  // The comment is kept without its prefix and line end, because that exact text is what the
  // global signature covers.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global->begin(), 64, signature.global_signature.begin());
  return signature;
}

Result<MinisignSignature> decode_minisign_signature(std::string_view base64) {
  if (base64.size() > kMaxFileText) return error("invalid signature: larger than a signature file");
  const auto file = from_base64(base64);
  if (!file) return error("invalid signature: not valid base64");
  return parse_minisign_signature_file(as_text(*file));
}

MinisignCheck::MinisignCheck(const MinisignSignature& signature, const MinisignPublicKey& key)
    : signature_(signature), key_(key) {
  // A BLAKE2b state with no key and a 64-byte output is started for both forms, but only the
  // prehashed form feeds it.
  crypto_generichash_init(&digest_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

// The key ids are compared first, so a package signed with another key names both ids. The global
// signature then covers the 64 signature bytes followed by the comment: a 20-character comment
// gives an 84-byte message.
Result<MinisignCheck> MinisignCheck::start(const MinisignSignature& signature, const MinisignPublicKey& key) {
  ensure_sodium();
  if (signature.key_id != key.key_id) {
    return error("the signature was made with key " + key_id_text(signature.key_id) + ", not with the update key " +
                 key_id_text(key.key_id));
  }
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return error("the signature's trusted comment does not match its signature");
  }
  return MinisignCheck(signature, key);
}

// The legacy form ignores the bytes passed here, because finish reads the whole file back from
// disk.
void MinisignCheck::update(std::span<const std::uint8_t> bytes) {
  if (signature_.algorithm == MinisignAlgorithm::prehashed) {
    crypto_generichash_update(&digest_, bytes.data(), bytes.size());
  }
}

// The legacy form verifies the file at `path`. The prehashed form closes the digest and verifies
// the signature over those 64 bytes.
Status MinisignCheck::finish(const std::string& path) {
  if (signature_.algorithm == MinisignAlgorithm::legacy) return verify_legacy_file(path, signature_, key_);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&digest_, digest.data(), digest.size());
  return verify_detached(signature_.signature, digest.data(), digest.size(), key_);
}

Status verify_minisign_file(const std::string& path, const MinisignSignature& signature,
                            const MinisignPublicKey& key) {
  // The key and the trusted comment are checked before the package is opened, so a bad signature
  // fails without reading any of the package.
  QUARN_TRY(check, MinisignCheck::start(signature, key));
  if (signature.algorithm == MinisignAlgorithm::prehashed) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return unreadable(path);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (;;) {
      const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
      // An interrupted read is retried. Short reads need no handling, because the loop keeps
      // reading until read returns 0.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return unreadable(path);
      if (got == 0) break;
      check.update(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)));
    }
  }
  // For the legacy form nothing was streamed, so finish maps the file itself.
  return check.finish(path);
}

}  // namespace quarn::shell::plugins
