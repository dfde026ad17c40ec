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

// Decodes a whole brotli stream; absent when it is corrupt, ends early or has
// bytes after its end.
std::optional<std::vector<std::uint8_t>> decode_stream(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  const std::uint8_t* next_in = stored.data();
  std::size_t avail_in = stored.size();
  for (;;) {
    // No output buffer of our own: the decoder's ring buffer is taken directly,
    // so each byte is copied once and the vector is never zero-filled.
    std::size_t avail_out = 0;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;
      const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
      out.insert(out.end(), chunk, chunk + size);
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::lookup(std::string_view key) const {
  const PerfectHashSlot* slot = entries_.find(key);
  if (!slot) return std::nullopt;
  return decode_stream(slot->stored);
}

std::vector<CspHash> EmbeddedAssetTable::policy_hashes(std::string_view page_key) const {
  std::vector<CspHash> hashes(script_hashes_.begin(), script_hashes_.end());
  if (const PageHashSlot* page = page_hashes_.find(page_key))
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  return hashes;
}

}  // namespace quarn::shell
