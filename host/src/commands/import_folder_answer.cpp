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
#include "host/src/commands/string_for_overwrite.h"
#include "os/file_system.h"
#include "os/io_error.h"
#include "os/utf8.h"
#include "os/memory_advice.h"

namespace quarn::commands {

#if defined(QUARN_TEST_HOOKS)
namespace test_hooks {
unsigned import_worker_count = 0;
std::function<void()> import_before_reading;
}  // namespace test_hooks
#endif

namespace {

// Page-cache reads and encoding scale to a few threads; past that the memory
// bus is the limit and more threads only add contention.
constexpr unsigned kMaxWorkers = 8;

Error out_of_memory() { return error(std::string(kReadFileFailedPrefix) + os::out_of_memory_error_text()); }

// Huge pages cut the cost of faulting a large answer's fresh memory in several
// times over.
void advise_large_buffer(char* data, std::size_t size) { os::advise_large_buffer(data, size); }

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

// One planned file on its way into the answer.
struct FileSlot {
  std::string frame;                  // its record with empty content
  std::optional<std::uint64_t> size;  // before reading: a regular file of this size
  std::size_t raw_at = 0;             // its record where the file is read: the content after the frame's start
  std::size_t final_at = 0;           // its record in the answer
  std::size_t escaped = 0;            // the content's length once escaped
  bool present = false;               // read whole as the regular file it was
  bool in_side = false;               // its content is `side`, not the bytes read in place
  std::string side;                   // the repaired text of ill-formed UTF-8, or the read bytes saved
  bool out_of_memory = false;
  std::optional<Error> failure;

  std::size_t before_content() const { return frame.size() - kAfterContent; }
};

// Each file is read once, straight into the answer's memory, and never copied
// whole again. The answer is first laid out as if no content needed escaping
// (the sizes the system reports give every record its place); each file is
// read to its place and measured there. Escaping only lengthens a text, so
// every record then moves up to its final place: the workers take contiguous
// runs of records and go through each run from its end, escaping each text
// backwards into place. A run's writes can reach into the start of the next
// run, whose texts there are copied aside first. The answer is allocated once
// with room for escapes to lengthen it by a quarter; more than that is written
// afresh into an answer of its own size.
class ParallelFolderAnswer {
 public:
  ParallelFolderAnswer(const TextFilePlan& plan, unsigned workers)
      : plan_(plan), workers_(workers), slots_(plan.files.size()), first_failure_(plan.files.size()) {}

  Result<std::string> build(const std::string& root_name) {
    head_ = answer_head(root_name);
    next_ = 0;
    run_workers(workers_, [this] { measure_before_reading(); });
    if (out_of_memory_) return out_of_memory();
    std::size_t raw_end = head_.size();
    bool first = true;
    for (FileSlot& slot : slots_) {
      if (!slot.size) continue;
      if (*slot.size > kMaxAnswerBytes) throw std::length_error("a file larger than an answer can hold");
      if (!first) ++raw_end;  // the comma before it
      first = false;
      slot.raw_at = raw_end;
      raw_end += slot.frame.size() + static_cast<std::size_t>(*slot.size);
      if (raw_end > kMaxAnswerBytes) throw std::length_error("an answer larger than a string can hold");
    }
    read_runs_.push_back(0);
    for (std::size_t i = 1, run_start = 0; i < slots_.size(); ++i) {
      if (slots_[i].size && slots_[i].raw_at >= run_start + kReadRunBytes) {
        read_runs_.push_back(i);
        run_start = slots_[i].raw_at;
      }
    }
    read_runs_.push_back(slots_.size());
    raw_end += 2;

#if defined(QUARN_TEST_HOOKS)
    if (test_hooks::import_before_reading) test_hooks::import_before_reading();
#endif
    // Room for escapes to lengthen the answer by a quarter: memory that is
    // never written is never faulted in.
    const std::size_t capacity = raw_end + raw_end / 4 + 64;
    ImportAnswerMemory memory;
    QUARN_TRY(counted, memory.count(capacity));
    (void)counted;
    std::optional<Result<std::string>> outcome;
    std::string answer = string_for_overwrite(capacity, [&](char* data) noexcept -> std::size_t {
      try {
        return write_answer(data, capacity, outcome);
      } catch (const std::exception&) {  // out of memory, writing afresh
        out_of_memory_ = true;
        return 0;
      }
    });
    if (changed_) {
      // Read again one by one, the answer's memory given back first.
      std::string().swap(answer);
      return sequential_folder_json(root_name, plan_);
    }
    if (outcome) return std::move(*outcome);
    if (out_of_memory_) return out_of_memory();
    return answer;
  }

 private:
  static constexpr std::size_t kMaxAnswerBytes = std::size_t{1} << 46;
  static constexpr std::size_t kReadRunBytes = std::size_t{4} << 20;

  // Reads every file into `data` and makes the answer there; answers its
  // length. Otherwise 0, with `outcome` set to the answer made another way
  // (or `changed_` or `out_of_memory_` set).
  std::size_t write_answer(char* data, std::size_t capacity, std::optional<Result<std::string>>& outcome) {
    advise_large_buffer(data, capacity);
    next_ = 0;
    run_workers(workers_, [this, data] { read_in_place(data); });
    if (changed_) return 0;
    if (first_failure_ < slots_.size()) {
      FileSlot& failed = slots_[first_failure_];
      outcome = failed.out_of_memory ? out_of_memory() : std::move(*failed.failure);
      return 0;
    }
    if (plan_.walk_error) {
      outcome = *plan_.walk_error;
      return 0;
    }
    const std::size_t total = place_records();
    if (total > capacity) {
      outcome = string_for_overwrite(total, [&](char* fresh) { return write_afresh(data, fresh, total); });
      return 0;
    }
    return escape_in_place(data, total);
  }

  void note_failure(std::size_t index) {
    std::size_t seen = first_failure_.load(std::memory_order_relaxed);
    while (index < seen && !first_failure_.compare_exchange_weak(seen, index, std::memory_order_relaxed)) {
    }
  }

  // Each record's frame, and each file's size as the system reports it.
  void measure_before_reading() noexcept {
    for (std::size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < slots_.size();) {
      try {
        encode_record_frame(slots_[i].frame, plan_.files[i]);
      } catch (const std::exception&) {
        out_of_memory_ = true;
      }
      slots_[i].size = os::regular_file_size(plan_.files[i].path);
    }
  }

  // Workers take runs of files that fill a few megabytes of the answer each:
  // threads writing to the same huge page would wait for each other while
  // the first one to touch it has it cleared.
  void read_in_place(char* answer) noexcept {
    for (std::size_t run; (run = next_.fetch_add(1, std::memory_order_relaxed)) + 1 < read_runs_.size();) {
      for (std::size_t i = read_runs_[run]; i < read_runs_[run + 1]; ++i) {
        // Files after a failure are not needed: an earlier failure is the answer.
        if (i > first_failure_.load(std::memory_order_relaxed) || changed_.load(std::memory_order_relaxed)) return;
        try {
          read_one(i, answer);
        } catch (const std::exception&) {  // out of memory, repairing a text
          slots_[i].out_of_memory = true;
          note_failure(i);
        }
      }
    }
  }

  // A file that is not what its size said (grown, shrunk, replaced, now a
  // FIFO) means the tree changed under the import, which then reads it again
  // one file at a time.
  void read_one(std::size_t i, char* answer) {
    FileSlot& slot = slots_[i];
    auto fail = [&](std::string io_error) {
      slot.failure = error(std::string(kReadFileFailedPrefix) + std::move(io_error));
      note_failure(i);
    };
    auto opened = os::ReadableFile::open(plan_.files[i].path);
    if (!opened) return fail(std::move(opened).take_error().text);
    os::ReadableFile& file = *opened;
    if (!file.is_regular() && !slot.size) return;  // not a file to import
    if (!file.is_regular() || !slot.size || file.reported_size() != *slot.size) {
      changed_ = true;
      return;
    }
    const auto size = static_cast<std::size_t>(*slot.size);
#if defined(QUARN_TEST_HOOKS)
    if (test_hooks::import_read_allocation_limit != 0 && size >= test_hooks::import_read_allocation_limit) {
      slot.out_of_memory = true;
      note_failure(i);
      return;
    }
#endif
    // One byte more is asked for, to see a file grown: it lands on the
    // record's own closing bytes, which are written later. A regular file
    // reads short only at its end (or when a signal cut the read short, as
    // if it had grown a moment later).
    char* content = answer + slot.raw_at + slot.before_content();
    std::size_t have = 0;
    do {  // at least once: a file that reports no size may still hold text
      auto got = file.read(content + have, size + 1 - have);
      if (!got) return fail(std::move(got).take_error().text);
      if (*got == 0) break;
      have += *got;
    } while (have < size);
    if (have != size) {
      changed_ = true;
      return;
    }
    std::string_view text(content, size);
    if (!os::is_valid_utf8(text)) {
      slot.side.reserve(size + size / 2);
      os::append_utf8_lossy(slot.side, text);
      slot.in_side = true;
      text = slot.side;
    }
    slot.escaped = json_escaped_size(text);
    slot.present = true;
  }

  std::string_view content_of(const FileSlot& slot, const char* answer) const {
    if (slot.in_side) return slot.side;
    return {answer + slot.raw_at + slot.before_content(), static_cast<std::size_t>(*slot.size)};
  }

  // Every record's final place; answers the answer's length.
  std::size_t place_records() {
    std::size_t at = head_.size();
    for (FileSlot& slot : slots_) {
      if (!slot.present) continue;
      if (!present_.empty()) ++at;
      present_.push_back(&slot);
      slot.final_at = at;
      at += slot.frame.size() + slot.escaped;
    }
    return at + 2;
  }

  void write_between_records(char* answer, std::size_t total) const {
    std::memcpy(answer, head_.data(), head_.size());
    for (std::size_t i = 1; i < present_.size(); ++i) answer[present_[i]->final_at - 1] = ',';
    answer[total - 2] = ']';
    answer[total - 1] = '}';
  }

  static void write_record(char* answer, const FileSlot& slot, std::string_view content, bool in_place) {
    char* record = answer + slot.final_at;
    const std::size_t before = slot.before_content();
    if (in_place) {
      move_json_escaped(record + before, content, slot.escaped);
    } else {
      write_json_escaped(record + before, content);
    }
    std::memcpy(record, slot.frame.data(), before);
    std::memcpy(record + before + slot.escaped, slot.frame.data() + before, kAfterContent);
  }

  // Runs of records of about equal length in the answer, one per worker:
  // where each starts in `present_`, then the end.
  std::vector<std::size_t> record_runs(std::size_t total) const {
    const std::size_t runs = std::min<std::size_t>(workers_, present_.size());
    std::vector<std::size_t> starts{0};
    const std::size_t share = total / std::max<std::size_t>(runs, 1) + 1;
    for (std::size_t i = 1; i < present_.size() && starts.size() < runs; ++i) {
      if (present_[i]->final_at >= share * starts.size()) starts.push_back(i);
    }
    starts.push_back(present_.size());
    return starts;
  }

  // Every record from where it was read into an answer of its own.
  std::size_t write_afresh(const char* read, char* answer, std::size_t total) {
    const std::vector<std::size_t> starts = record_runs(total);
    next_ = 0;
    run_workers(workers_, [&] {
      for (std::size_t r; (r = next_.fetch_add(1, std::memory_order_relaxed)) + 1 < starts.size();) {
        for (std::size_t i = starts[r]; i < starts[r + 1]; ++i) {
          write_record(answer, *present_[i], content_of(*present_[i], read), false);
        }
      }
    });
    write_between_records(answer, total);
    return total;
  }

  std::size_t escape_in_place(char* answer, std::size_t total) {
    const std::vector<std::size_t> starts = record_runs(total);

    // The texts of each run that the run before it overwrites: read in place
    // below where the run's first record goes.
    next_ = 1;
    run_workers(workers_, [&]() noexcept {
      for (std::size_t r; (r = next_.fetch_add(1, std::memory_order_relaxed)) + 1 < starts.size();) {
        const std::size_t reach = present_[starts[r]]->final_at;
        for (std::size_t i = starts[r]; i < starts[r + 1]; ++i) {
          FileSlot& slot = *present_[i];
          if (slot.raw_at + slot.before_content() >= reach) break;
          if (slot.in_side) continue;
          try {
            slot.side.assign(content_of(slot, answer));
            slot.in_side = true;
          } catch (const std::exception&) {
            out_of_memory_ = true;
          }
        }
      }
    });
    if (out_of_memory_) return 0;

    next_ = 0;
    run_workers(workers_, [&] {
      for (std::size_t r; (r = next_.fetch_add(1, std::memory_order_relaxed)) + 1 < starts.size();) {
        for (std::size_t i = starts[r + 1]; i-- > starts[r];) {
          const FileSlot& slot = *present_[i];
          write_record(answer, slot, content_of(slot, answer), !slot.in_side);
        }
      }
    });
    write_between_records(answer, total);
    return total;
  }

  const TextFilePlan& plan_;
  const unsigned workers_;
  std::string head_;
  std::vector<FileSlot> slots_;
  std::vector<FileSlot*> present_;  // in walk order
  std::vector<std::size_t> read_runs_;  // where each run of files to read starts, then the end
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> first_failure_;
  std::atomic<bool> changed_{false};
  std::atomic<bool> out_of_memory_{false};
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
