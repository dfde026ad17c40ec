#include "host/src/commands/import_folder_answer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "host/src/commands/import_answer_memory.h"
#include "host/src/commands/json_writer.h"
#include "host/src/commands/import_records.h"
#include "host/src/commands/import_text_files.h"
#include "os/io_error.h"
#include "os/memory_advice.h"

namespace quarn::commands {

#if defined(QUARN_TEST_HOOKS)
namespace test_hooks {
unsigned import_worker_count = 0;
std::function<void()> import_between_passes;
}  // namespace test_hooks
#endif

namespace {

// Page-cache reads and encoding scale to a few threads; past that the memory
// bus is the limit and more threads only add contention.
constexpr unsigned kMaxWorkers = 8;

Error out_of_memory() { return error(std::string(kReadFileFailedPrefix) + os::out_of_memory_error_text()); }

// Huge pages cut the cost of faulting a large answer's fresh memory in several
// times over.
void advise_large_buffer(std::string& buffer) { os::advise_large_buffer(buffer.data(), buffer.capacity()); }

// Runs `work` on `count` workers, the calling thread one of them.
// Work is handed out by shared counters, so a thread that cannot start leaves
// its share to the others.
void run_workers(unsigned count, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (unsigned i = 1; i < count; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
}

// A record with empty content: the content, last in the record, goes in
// before its closing `"}`.
constexpr std::size_t kAfterContent = 2;
void encode_record_frame(std::string& out, const PlannedTextFile& file) {
  out.clear();
  JsonWriter json(out);
  write_text_record(json, file.relative_path, file.name, {});
}

unsigned worker_count(const TextFilePlan& plan) {
#if defined(QUARN_TEST_HOOKS)
  if (test_hooks::import_worker_count != 0) return test_hooks::import_worker_count;
#endif
  // The listing tells nothing of sizes: any two files may be large, and a
  // thread costs far less than reading a file.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min({cores, plan.files.size(), std::size_t{kMaxWorkers}}));
}

// The answer's opening, up to the first record.
std::string answer_head(const std::string& root_name) {
  std::string head;
  JsonWriter json(head);
  json.begin_object();
  json.key("root_name");
  json.string(root_name);
  json.key("files");
  json.begin_array();
  return head;
}

// One file at a time, each record appended as it is read: for a single file,
// and for a tree that changed while the workers were reading it.
Result<std::string> sequential_folder_json(const std::string& root_name, const TextFilePlan& plan) {
  std::string out = answer_head(root_name);
  JsonWriter json(out);
  bool first = true;
  TextFileReader reader;
  ImportAnswerMemory memory;
  QUARN_TRY(walked, read_planned_text_files(plan, reader, [&](std::string_view relative, std::string_view name,
                                                              std::string_view content) -> Status {
              QUARN_TRY(room, memory.make_room(out, relative, name, content));
              (void)room;
              if (!first) out.push_back(',');
              first = false;
              write_text_record(json, relative, name, content);
              return ok_status();
            }));
  (void)walked;
  out.append("]}");
  return out;
}

struct FileOutcome {
  std::size_t length = 0;  // of the encoded record
  std::size_t offset = 0;  // of the record in the answer
  bool present = false;    // read as a regular file
  bool out_of_memory = false;
  std::optional<Error> failure;
};

// Two passes over the planned files, each spread over the workers: the first
// reads every file to learn its record's exact length (and the first failure
// in walk order); the second reads and encodes them again, each straight to
// its place in an answer allocated once. Nothing is kept between the passes
// but lengths, so memory stays near the answer's own size.
class ParallelFolderAnswer {
 public:
  ParallelFolderAnswer(const TextFilePlan& plan, unsigned workers)
      : plan_(plan), workers_(workers), outcomes_(plan.files.size()), first_failure_(plan.files.size()) {}

  Result<std::string> build(const std::string& root_name) {
    run_workers(workers_, [this] { measure(); });
    if (first_failure_ < outcomes_.size()) {
      FileOutcome& failed = outcomes_[first_failure_];
      return failed.out_of_memory ? out_of_memory() : std::move(*failed.failure);
    }
    if (plan_.walk_error) return *plan_.walk_error;

    std::string out = answer_head(root_name);
    const std::size_t head_size = out.size();
    std::size_t total = head_size;
    bool first = true;
    for (FileOutcome& outcome : outcomes_) {
      if (!outcome.present) continue;
      if (!first) ++total;  // the comma before it
      first = false;
      outcome.offset = total;
      total += outcome.length;
    }
    total += 2;
    ImportAnswerMemory memory;
    QUARN_TRY(counted, memory.count(total));
    (void)counted;
    out.reserve(total);
    advise_large_buffer(out);
    out.resize(total);
    for (const FileOutcome& outcome : outcomes_) {
      if (outcome.present && outcome.offset != head_size) out[outcome.offset - 1] = ',';
    }
    out[total - 2] = ']';
    out[total - 1] = '}';

#if defined(QUARN_TEST_HOOKS)
    if (test_hooks::import_between_passes) test_hooks::import_between_passes();
#endif
    next_ = 0;
    run_workers(workers_, [this, &out] { write(out.data()); });
    if (changed_) {
      // A file changed between the passes: its place no longer fits. Read it
      // all again one by one, the answer's memory given back first.
      std::string().swap(out);
      return sequential_folder_json(root_name, plan_);
    }
    return out;
  }

 private:
  void note_failure(std::size_t index) {
    std::size_t seen = first_failure_.load(std::memory_order_relaxed);
    while (index < seen && !first_failure_.compare_exchange_weak(seen, index, std::memory_order_relaxed)) {
    }
  }

  void measure() noexcept {
    TextFileReader reader;
    std::string frame;
    for (std::size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < outcomes_.size();) {
      // Files after a failure are not needed: an earlier failure is the answer.
      if (i > first_failure_.load(std::memory_order_relaxed)) break;
      FileOutcome& outcome = outcomes_[i];
      try {
        auto text = reader.read(plan_.files[i].path);
        if (!text.ok()) {
          outcome.failure = std::move(text).take_error();
          note_failure(i);
          continue;
        }
        if (!*text) continue;  // became a FIFO or device since the walk
        encode_record_frame(frame, plan_.files[i]);
        outcome.length = frame.size() + json_escaped_size(**text);
        outcome.present = true;
      } catch (const std::exception&) {  // out of memory, or a record larger than a string can hold
        outcome.out_of_memory = true;
        note_failure(i);
      }
    }
  }

  void write(char* answer) noexcept {
    TextFileReader reader;
    std::string frame;
    for (std::size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < outcomes_.size();) {
      if (changed_.load(std::memory_order_relaxed)) break;
      const FileOutcome& outcome = outcomes_[i];
      if (!outcome.present) continue;
      try {
        auto text = reader.read(plan_.files[i].path);
        if (!text.ok() || !*text) {
          changed_ = true;
          break;
        }
        encode_record_frame(frame, plan_.files[i]);
        const std::string_view content = **text;
        // Writing a record that no longer fits its place would overwrite the next.
        if (frame.size() + json_escaped_size(content) != outcome.length) {
          changed_ = true;
          break;
        }
        char* at = answer + outcome.offset;
        const std::size_t before_content = frame.size() - kAfterContent;
        std::memcpy(at, frame.data(), before_content);
        at += before_content;
        at += write_json_escaped(at, content);
        std::memcpy(at, frame.data() + before_content, kAfterContent);
      } catch (const std::exception&) {
        changed_ = true;  // the one-by-one reading reports it
        break;
      }
    }
  }

  const TextFilePlan& plan_;
  const unsigned workers_;
  std::vector<FileOutcome> outcomes_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> first_failure_;
  std::atomic<bool> changed_{false};
};

}  // namespace

Result<std::string> folder_payload_json(const std::string& path) {
  try {
    const TextFilePlan plan = plan_text_files(path);
    const std::string root_name = imported_root_name(path);
    const unsigned workers = worker_count(plan);
    if (workers < 2) return sequential_folder_json(root_name, plan);
    return ParallelFolderAnswer(plan, workers).build(root_name);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  } catch (const std::length_error&) {  // an answer larger than a string can hold
    return out_of_memory();
  }
}

}  // namespace quarn::commands
