// The user interface embedded in the program: brotli streams in read-only data,
// found by a perfect hash (SipHash-1-3) and decoded anew on every lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::shell {

struct PerfectHashSlot {
  std::string_view key;
  std::span<const std::uint8_t> stored;  // brotli stream, never copied
  // Length of the file the stream decodes to, recorded at build time so a lookup
  // decodes in one pass straight into a buffer of the final size.
  std::size_t size = 0;
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// A map whose slots were placed at build time so that every key has its own slot.
struct PerfectHashMap {
  std::uint64_t seed = 0;
  std::span<const Displacement> displacements;
  std::span<const PerfectHashSlot> slots;

  // The slot holding exactly `key`, if any.
  const PerfectHashSlot* find(std::string_view key) const;
};

// The slot index the lookup rule sends `key` to; absent for a map without
// displacement pairs or slots. The caller still has to compare the slot's key.
std::optional<std::size_t> perfect_hash_index(std::uint64_t seed,
                                              std::span<const Displacement> displacements,
                                              std::size_t slot_count, std::string_view key);

enum class CspHashKind : std::uint8_t { script = 0, style = 1 };

struct CspHash {
  CspHashKind kind;
  std::string_view text;  // "'sha256-<base64>'"
};

struct PageHashSlot {
  std::string_view key;
  std::span<const CspHash> hashes;
};

struct PageHashMap {
  std::uint64_t seed = 0;
  std::span<const Displacement> displacements;
  std::span<const PageHashSlot> slots;

  const PageHashSlot* find(std::string_view key) const;
};

// The asset-provider interface the shell serves pages from.
class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable(PerfectHashMap entries, std::span<const CspHash> script_hashes,
                     PageHashMap page_hashes)
      : entries_(entries), script_hashes_(script_hashes), page_hashes_(page_hashes) {}

  void on_start() const {}
  // Decompressed bytes of the entry with exactly this key; absent when the key is
  // unknown or its stream does not decode to exactly the recorded size.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;
  std::span<const PerfectHashSlot> entries() const { return entries_.slots; }
  std::vector<CspHash> policy_hashes(std::string_view page_key) const;

  const PerfectHashMap& entry_map() const { return entries_; }

 private:
  PerfectHashMap entries_;
  std::span<const CspHash> script_hashes_;
  PageHashMap page_hashes_;
};

// What a window's request to the app's own origin is answered with.
struct ResolvedAsset {
  std::string key;  // the table key that answered
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// Resolves a request path (everything after the origin, query and fragment
// included) through the fallback chain: key, key + ".html", key + "/index.html",
// "/index.html".
std::optional<ResolvedAsset> resolve_request(const EmbeddedAssetTable& table,
                                             std::string_view path_and_query);

}  // namespace quarn::shell
