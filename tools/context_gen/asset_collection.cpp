// Walks the UI build folder, compresses each file and hashes each script.
#include "tools/context_gen/asset_collection.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "shell/assets/request_path.h"
#include "tools/context_gen/generation_error.h"

namespace quarn::context_gen {
namespace {

// Reads the whole file as bytes; `shown` names it in the error, as "ui/dist/index.html: cannot be
// read".
std::vector<std::uint8_t> read_file(const std::filesystem::path& path, const std::string& shown) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw GenerationError(shown + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// BrotliEncoderCompress takes `size` as the buffer's capacity and sets it to the stream's length,
// so the vector is then cut down to that length.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& bytes) {
  std::size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
  // If the bound comes back as zero, the capacity falls back to the input size plus 1024 bytes.
  if (capacity == 0) capacity = bytes.size() + 1024;
  std::vector<std::uint8_t> out(capacity);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kBrotliQuality, kBrotliWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                             bytes.data(), &size, out.data()))
    throw GenerationError("brotli compression failed");
  out.resize(size);
  return out;
}

// Hashes the uncompressed bytes, encodes the digest in standard padded base64 and wraps it as
// 'sha256-…' with its single quotes, which is the form of a Content Security Policy hash source.
std::string script_hash(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

}  // namespace

// Lists the files, sorts them by key and requires /index.html; it then reads, compresses and
// hashes the files on several threads, each into a slot fixed by that sorted order.
AssetCollection collect_assets(const std::filesystem::path& folder, const std::string& display_name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    throw GenerationError(display_name + ": the UI build folder does not exist or is not a folder");
  // Runs once here, before any worker hashes.
  if (sodium_init() < 0) throw GenerationError("libsodium failed to initialise");

  struct Source {
    fs::path path;
    std::string key;
  };
  std::vector<Source> sources;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string relative = it->path().lexically_relative(folder).generic_string();
    // A file at <folder>/assets/app.js gets the key "/assets/app.js".
    const std::string key = "/" + relative;
    // Request paths decode to valid UTF-8 only: such a file could never be served.
    if (shell::utf8_lossy(key) != key)
      throw GenerationError(display_name + ": file name is not valid UTF-8: " + shell::utf8_lossy(relative));
    sources.push_back({it->path(), key});
  }
  // Listing stops at the first error, and that error fails the whole collection instead of giving
  // a partial table.
  if (ec) throw GenerationError(display_name + ": cannot be listed: " + ec.message());
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.key < b.key; });
  if (std::none_of(sources.begin(), sources.end(), [](const Source& s) { return s.key == "/index.html"; }))
    throw GenerationError(display_name + ": missing index.html, the page every unknown path falls back to");

  AssetCollection collection;
  collection.assets.resize(sources.size());
  std::vector<std::string> hashes(sources.size());
  std::vector<std::exception_ptr> failures(sources.size());
  // Files are independent; compressing them side by side keeps big builds quick.
  std::vector<std::jthread> workers;
  // hardware_concurrency may report 0, so at least one worker always runs.
  const std::size_t width = std::max(1u, std::thread::hardware_concurrency());
  for (std::size_t w = 0; w < width && w < sources.size(); ++w) {
    workers.emplace_back([&, w] {
      // Worker w takes indices w, w + width, w + 2·width and so on, so each slot of assets, hashes
      // and failures has a single writer and needs no lock.
      for (std::size_t i = w; i < sources.size(); i += width) {
        try {
          const auto bytes = read_file(sources[i].path, display_name + sources[i].key);
          collection.assets[i] = {sources[i].key, bytes.size(), compress(bytes)};
          if (sources[i].key.ends_with(".js")) hashes[i] = script_hash(bytes);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      }
    });
  }
  // Destroying the jthreads joins them, so every slot is written before it is read below.
  workers.clear();
  // The failure with the lowest index is rethrown, whatever order the threads met their faults in.
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  // Hashes stay in key order; non-script files leave an empty entry, which is dropped here.
  for (auto& hash : hashes)
    if (!hash.empty()) collection.script_hashes.push_back(std::move(hash));
  return collection;
}

}  // namespace quarn::context_gen
