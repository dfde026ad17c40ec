// See package_download.h.
#include "shell/plugins/updater/package_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "os/http_client.h"
#include "os/io_error.h"
#include "shell/plugins/updater/package_folder.h"

namespace quarn::shell::plugins {
namespace {

using namespace std::chrono_literals;

// A server that accepted but sends nothing for this long has stalled.
constexpr std::chrono::milliseconds kConnectLimit = 30s;
constexpr std::chrono::milliseconds kStallLimit = 60s;
// Without the caller's bound, a download may take as long as it keeps moving.
constexpr std::chrono::milliseconds kNoTotalLimit = std::chrono::hours(24 * 366);

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return error("cannot write the package: " + os::last_io_error_text());
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return ok_status();
}

// One stage of the package's way to disk (writing it, digesting it) on a
// thread of its own, taking chunks in order. At most kQueued chunks wait.
class ChunkStage {
 public:
  using Chunk = std::shared_ptr<const std::vector<std::uint8_t>>;
  static constexpr std::size_t kQueued = 4;

  explicit ChunkStage(std::function<Status(std::span<const std::uint8_t>)> consume)
      : consume_(std::move(consume)), thread_([this] { work(); }) {}
  ~ChunkStage() { (void)finish(); }
  ChunkStage(const ChunkStage&) = delete;
  ChunkStage& operator=(const ChunkStage&) = delete;

  // Waits for room; fails once the stage has failed.
  Status push(Chunk chunk) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kQueued || !failure_.ok(); });
    if (!failure_) return failure_;
    queue_.push_back(std::move(chunk));
    ready_.notify_one();
    return ok_status();
  }

  // Waits until every queued chunk is through.
  Status finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
      ready_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !queue_.empty() || done_; });
      if (queue_.empty()) return;
      Chunk chunk = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      Status consumed = consume_(*chunk);
      chunk.reset();
      lock.lock();
      room_.notify_one();
      if (!consumed) {
        failure_ = std::move(consumed);
        queue_.clear();
        return;
      }
    }
  }

  std::function<Status(std::span<const std::uint8_t>)> consume_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Chunk> queue_;
  bool done_ = false;
  Status failure_ = ok_status();
  std::thread thread_;
};

// The package's way to disk: each chunk is written and digested at once, on
// two threads beside the transfer, from one copy; copies are reused, so a
// fast link costs a few chunks of memory and no page faults per chunk.
class PackageWriter {
 public:
  PackageWriter(int fd, MinisignCheck& check)
      : writing_([fd](std::span<const std::uint8_t> bytes) { return write_all(fd, bytes); }),
        digesting_([&check](std::span<const std::uint8_t> bytes) {
          check.update(bytes);
          return ok_status();
        }) {}

  Status push(std::span<const std::uint8_t> bytes) {
    auto chunk = take_spare();
    chunk->assign(bytes.begin(), bytes.end());
    // The copy goes back to the spares when both stages are done with it.
    ChunkStage::Chunk shared(chunk.release(), [this](const std::vector<std::uint8_t>* done) {
      std::lock_guard lock(spares_mutex_);
      spares_.emplace_back(const_cast<std::vector<std::uint8_t>*>(done));
    });
    QUARN_TRY(written, writing_.push(shared));
    (void)written;
    return digesting_.push(std::move(shared));
  }

  Status finish() {
    Status written = writing_.finish();
    Status digested = digesting_.finish();
    return written ? digested : written;
  }

 private:
  std::unique_ptr<std::vector<std::uint8_t>> take_spare() {
    std::lock_guard lock(spares_mutex_);
    if (spares_.empty()) return std::make_unique<std::vector<std::uint8_t>>();
    auto spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
  }

  // Declared first: destroyed last, after the stages have let go of every chunk.
  std::mutex spares_mutex_;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> spares_;
  ChunkStage writing_;
  ChunkStage digesting_;
};

void report(const ProgressSink& progress, std::string message) {
  if (progress) progress(std::move(message));
}

}  // namespace

Result<DownloadedPackage> download_package(const DownloadRequest& request) {
  const ReleaseDescription& release = *request.release;
  // What needs no package is checked before a byte is fetched.
  auto check = MinisignCheck::start(release.signature, *request.key);
  if (!check) return error("the update's signature is not valid: " + check.error());
  QUARN_TRY(created, create_package_file(request.folder));
  const std::string& path = created.path;
  const int fd = created.file.get();
  const auto give_up = [&](const std::string& why) {
    ::unlink(path.c_str());
    return error(why);
  };

  os::HttpGet get;
  get.url = release.package_url;
  get.https_only = true;
  get.max_redirects = 5;
  get.connect_limit = request.timeout ? std::min(*request.timeout, kConnectLimit) : kConnectLimit;
  get.total_limit = request.timeout ? *request.timeout : kNoTotalLimit;
  get.stall_limit = kStallLimit;
  get.trusted_ca_file = request.trusted_ca_file;
  os::HttpAnswerSink sink;
  sink.head = [&](const os::HttpAnswerHead& head) -> Status {
    if (head.status != 200) {
      return error(release.package_url + " answered " + std::to_string(head.status) +
                   (head.reason.empty() ? "" : " " + head.reason));
    }
    report(request.progress, "{\"kind\":\"started\",\"totalBytes\":" +
                                 (head.content_length ? std::to_string(*head.content_length) : "null") + "}");
    return ok_status();
  };
  PackageWriter writer(fd, *check);
  sink.body = [&](std::span<const std::uint8_t> bytes) -> Status {
    QUARN_TRY(queued, writer.push(bytes));
    (void)queued;
    report(request.progress, "{\"kind\":\"progress\",\"bytes\":" + std::to_string(bytes.size()) + "}");
    return ok_status();
  };
  Status fetched = os::http_get(get, sink);
  if (Status written = writer.finish(); fetched && !written) fetched = std::move(written);
  if (const int failed = created.file.close(); failed != 0 && fetched) {
    return give_up("cannot write the package: " + os::io_error_text(failed));
  }
  if (!fetched) return give_up("update download failed: " + fetched.error());
  report(request.progress, "{\"kind\":\"finished\"}");

  if (auto verified = check->finish(path); !verified) {
    return give_up("the update package failed its signature check: " + verified.error());
  }
  return DownloadedPackage{std::move(created.path), std::move(created.hold)};
}

}  // namespace quarn::shell::plugins
