// The asset provider's operations: decoding an entry on demand and the
// content-security hashes of a page.
#include <brotli/decode.h>

#include <memory>

#include "shell/assets/asset_table.h"

namespace quarn::shell {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes a whole brotli stream in one pass into a buffer of the recorded size;
// absent when it is corrupt, ends early, has bytes after its end or decodes to
// another length than recorded.
std::optional<std::vector<std::uint8_t>> decode_stream(std::span<const std::uint8_t> stored, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out(size);
  const std::uint8_t* next_in = stored.data();
  std::size_t avail_in = stored.size();
  std::uint8_t* next_out = out.data();
  std::size_t avail_out = out.size();
  // All input and all room at once: anything but a clean end with both used up
  // is a fault (more output wanted means the stream is longer than recorded).
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0 || avail_out != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::lookup(std::string_view key) const {
  const PerfectHashSlot* slot = entries_.find(key);
  if (!slot) return std::nullopt;
  return decode_stream(slot->stored, slot->size);
}

std::vector<CspHash> EmbeddedAssetTable::policy_hashes(std::string_view page_key) const {
  std::vector<CspHash> hashes(script_hashes_.begin(), script_hashes_.end());
  if (const PageHashSlot* page = page_hashes_.find(page_key))
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  return hashes;
}

}  // namespace quarn::shell
