// See package_download.h.
#include "shell/plugins/updater/package_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "os/http_client.h"
#include "os/io_error.h"

namespace quarn::shell::plugins {
namespace {

using namespace std::chrono_literals;

// A server that accepted but sends nothing for this long has stalled.
constexpr std::chrono::milliseconds kConnectLimit = 30s;
constexpr std::chrono::milliseconds kStallLimit = 60s;
// Without the caller's bound, a download may take as long as it keeps moving.
constexpr std::chrono::milliseconds kNoTotalLimit = std::chrono::hours(24 * 366);

Status make_folder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return error("the program has no cache folder to download into");
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return error("cannot create " + prefix + ": " + os::last_io_error_text());
    }
    if (slash == std::string::npos) return ok_status();
  }
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return error("cannot write the package: " + os::last_io_error_text());
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return ok_status();
}

// Writes the package and digests it on a thread of its own, so the disk and the
// digest keep pace beside the transfer instead of after each chunk. At most
// kQueued chunks wait, which bounds the memory a fast link can take.
class PackageWriter {
 public:
  static constexpr std::size_t kQueued = 4;

  PackageWriter(int fd, MinisignCheck& check) : fd_(fd), check_(check), thread_([this] { work(); }) {}
  ~PackageWriter() { (void)finish(); }
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;

  // Queues a copy of `bytes`; fails once writing has failed.
  Status push(std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kQueued || !failure_.ok(); });
    if (!failure_) return failure_;
    std::vector<std::uint8_t> chunk;
    if (!spare_.empty()) {
      chunk = std::move(spare_.back());
      spare_.pop_back();
    }
    chunk.assign(bytes.begin(), bytes.end());
    queue_.push_back(std::move(chunk));
    ready_.notify_one();
    return ok_status();
  }

  // Waits until everything queued is written and digested.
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
      std::vector<std::uint8_t> chunk = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      Status written = write_all(fd_, chunk);
      if (written) check_.update(chunk);
      lock.lock();
      spare_.push_back(std::move(chunk));
      if (!written) {
        failure_ = std::move(written);
        queue_.clear();
      }
      room_.notify_one();
      if (!failure_) return;
    }
  }

  const int fd_;
  MinisignCheck& check_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::vector<std::vector<std::uint8_t>> spare_;
  bool done_ = false;
  Status failure_ = ok_status();
  std::thread thread_;
};

void report(const ProgressSink& progress, std::string message) {
  if (progress) progress(std::move(message));
}

}  // namespace

Result<std::string> download_package(const DownloadRequest& request) {
  const ReleaseDescription& release = *request.release;
  // What needs no package is checked before a byte is fetched.
  auto check = MinisignCheck::start(release.signature, *request.key);
  if (!check) return error("the update's signature is not valid: " + check.error());
  QUARN_TRY(folder, make_folder(request.folder));
  (void)folder;

  std::string path = request.folder + "/package-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return error("cannot create a file in " + request.folder + ": " + os::last_io_error_text());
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
    report(request.progress, "{\"kind\":\"started\",\"contentLength\":" +
                                 (head.content_length ? std::to_string(*head.content_length) : "null") + "}");
    return ok_status();
  };
  PackageWriter writer(fd, *check);
  sink.body = [&](std::span<const std::uint8_t> bytes) -> Status {
    QUARN_TRY(queued, writer.push(bytes));
    (void)queued;
    report(request.progress, "{\"kind\":\"progress\",\"chunkLength\":" + std::to_string(bytes.size()) + "}");
    return ok_status();
  };
  Status fetched = os::http_get(get, sink);
  if (Status written = writer.finish(); fetched && !written) fetched = std::move(written);
  if (::close(fd) != 0 && fetched) return give_up("cannot write the package: " + os::last_io_error_text());
  if (!fetched) return give_up("update download failed: " + fetched.error());
  report(request.progress, "{\"kind\":\"finished\"}");

  if (auto verified = check->finish(path); !verified) {
    return give_up("the update package failed its signature check: " + verified.error());
  }
  return path;
}

}  // namespace quarn::shell::plugins
