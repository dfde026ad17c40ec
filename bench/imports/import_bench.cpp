// Figures for the import commands, each beside a baseline measured in the same
// run from the page cache:
//   folder import of ~5,000 text files (~200 MB), answer built and serialised,
//   vs single-threaded open/read/close of the same files; peak memory beside
//   the text's size;
//   browsing a folder of 100,000 entries vs readdir + one stat per entry.
// Usage: quarn_import_bench [files] [entries]
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/src/commands/import_commands.h"

namespace {

using Clock = std::chrono::steady_clock;

// Creates a fresh folder under TMPDIR, or under /tmp when TMPDIR is unset or empty. mkdtemp
// replaces the six X characters in place, so the returned string is the created path. Any failure
// ends the benchmark at once.
std::string make_temp_folder(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quarn-bench-" + tag + ".XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

// Deletes the tree bottom-up: FTW_DEPTH visits a folder's entries before the folder itself, so
// remove succeeds on folders already emptied, and FTW_PHYS does not follow symbolic links. The
// walk stops at the first nonzero return from remove.
void remove_tree(const std::string& root) {
  ::nftw(root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 64,
         FTW_DEPTH | FTW_PHYS);
}

// A failed open or a short write ends the program, so every file the benchmarks time has its full
// contents.
void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(out);
}

// Prose-like text: mostly Chinese lines with some ASCII, quotes and newlines.
std::string sample_text(std::size_t size, unsigned seed) {
  static const char* const kLines[] = {
      "第一章 风起。她推开门，雪落在台阶上，远处传来钟声。\n",
      "\"We should leave before dawn,\" he said, folding the map twice.\n",
      "夜色渐深，灯火一盏一盏熄灭，只剩下河面上细碎的月光。\n",
      "Notes: revise the timeline of chapter 12; check the names in the outline.\n",
      "　　他没有回答，只是把那封信收进了袖中。\t（待修改）\n",
  };
  // Whole lines are appended until size is reached, so the text overshoots by at most one line.
  // The extra 128 bytes reserved cover that overshoot for these lines without regrowing.
  std::string text;
  text.reserve(size + 128);
  unsigned state = seed;
  while (text.size() < size) {
    // A linear congruential step; the bits from 16 up pick one of the five lines. Equal seeds give
    // equal text, and using the file index as the seed varies the files.
    state = state * 1103515245u + 12345u;
    text += kLines[(state >> 16) % 5];
  }
  return text;
}

// Takes its copy by value so it can sort it, and needs at least one value. With seven timings it
// returns the fourth smallest, at index 3; with an even count it picks the upper of the two middle
// values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double seconds_of(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The second field of statm is the resident size in pages. Multiplied by the page size in KiB (4
// for 4096-byte pages), it gives KiB. A missing file or an unparsable line yields 0.
long rss_kib() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  long pages_total = 0;
  long pages_resident = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(statm);
  }
  return pages_resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Peak resident memory added by `run`, measured in a child so earlier runs do not count.
long peak_added_kib(const std::function<void()>& run) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  // The child runs the work and reports through the pipe. The parent closes its write end first,
  // so if the child dies before writing, read sees end of file and the result becomes -1.
  const pid_t child = ::fork();
  if (child == 0) {
    const long before = rss_kib();
    run();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, the same unit as rss_kib, so the difference is the peak growth
    // over the resident size at the child's start.
    const long added = usage.ru_maxrss - before;
    if (::write(fds[1], &added, sizeof added) != sizeof added) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  long added = -1;
  if (::read(fds[0], &added, sizeof added) != sizeof added) added = -1;
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return added;
}

void bench_folder_import(int file_count) {
  const std::string root = make_temp_folder("import");
  // Spreads about 200 MB over the files: with the default 5,000 files, each is 40,000 bytes.
  const std::size_t file_size = 200u * 1000 * 1000 / static_cast<std::size_t>(file_count);
  std::vector<std::string> paths;
  std::size_t total = 0;
  // Each subfolder holds up to 100 files, so 5,000 files need 50 folders. The file_count / 100 + 1
  // bound leaves room for a partial last folder, and the size check stops the loop once enough
  // files exist.
  for (int folder = 0; folder < file_count / 100 + 1 && static_cast<int>(paths.size()) < file_count; ++folder) {
    const std::string sub = root + "/卷" + std::to_string(folder);
    ::mkdir(sub.c_str(), 0755);
    for (int i = 0; i < 100 && static_cast<int>(paths.size()) < file_count; ++i) {
      const std::string text = sample_text(file_size, static_cast<unsigned>(paths.size()));
      paths.push_back(sub + "/第" + std::to_string(i) + "章.txt");
      write_file(paths.back(), text);
      total += text.size();
    }
  }

  // Baseline: each file opened, read whole into a buffer of its size, closed.
  std::vector<char> buffer;
  auto plain_reads = [&] {
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info {};
      ::fstat(fd, &info);
      // One byte beyond the stat size leaves room, so the loop ends when read returns 0 at end of
      // file.
      buffer.resize(static_cast<std::size_t>(info.st_size) + 1);
      std::size_t length = 0;
      ssize_t got;
      while ((got = ::read(fd, buffer.data() + length, buffer.size() - length)) > 0) length += static_cast<std::size_t>(got);
      ::close(fd);
    }
  };
  // Baseline 2: the same reads, each file kept in a buffer of its own (malloc,
  // not zeroed) as holding the texts needs; freed after the timing.
  std::vector<char*> kept;
  auto plain_reads_kept = [&] {
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info {};
      ::fstat(fd, &info);
      const std::size_t size = static_cast<std::size_t>(info.st_size) + 1;
      char* bytes = static_cast<char*>(std::malloc(size));
      std::size_t length = 0;
      ssize_t got;
      while ((got = ::read(fd, bytes + length, size - length)) > 0) length += static_cast<std::size_t>(got);
      ::close(fd);
      kept.push_back(bytes);
    }
  };
  auto free_kept = [&] {
    for (char* bytes : kept) std::free(bytes);
    kept.clear();
  };
  // Set inside the timed lambda, so the size reported is that of the last import's answer.
  std::size_t answer_size = 0;
  auto import = [&] {
    const auto answer = quarn::commands::import_folder_text_files_from_path(root);
    if (!answer.ok()) {
      std::fprintf(stderr, "import failed: %s\n", answer.error().c_str());
      std::exit(1);
    }
    answer_size = answer->size();
  };

  // Both workloads run once untimed, so every timed round reads from a warm page cache and the
  // import's first-run costs are excluded.
  plain_reads();  // warm the page cache
  import();
  std::vector<double> plain_times;
  std::vector<double> kept_times;
  std::vector<double> import_times;
  for (int round = 0; round < 7; ++round) {
    plain_times.push_back(seconds_of(plain_reads));
    kept_times.push_back(seconds_of(plain_reads_kept));
    // Freeing runs between the timings, so its cost counts in neither baseline B nor the import.
    free_kept();
    import_times.push_back(seconds_of(import));
  }
  const double plain = median(plain_times);
  const double plain_kept = median(kept_times);
  const double imported = median(import_times);
  const double mb = static_cast<double>(total) / 1e6;
  std::printf("folder import: %d files, %.1f MB of text, answer %.1f MB; medians of 7 runs, page cache warm\n",
              file_count, mb, static_cast<double>(answer_size) / 1e6);
  std::printf("  baseline A: plain C open/read/close, one thread, one reused buffer  %8.1f ms  %7.0f MB/s\n",
              plain * 1e3, mb / plain);
  std::printf("  baseline B: plain C open/read/close, one thread, each file kept     %8.1f ms  %7.0f MB/s\n",
              plain_kept * 1e3, mb / plain_kept);
  std::printf("  import: walk, read, decode, JSON answer (workers as the host picks) %8.1f ms  %7.0f MB/s\n",
              imported * 1e3, mb / imported);
  // Baseline time divided by import time: a value above 1.0 means the import moved the same text
  // faster than that baseline.
  std::printf("  throughput import/baseline: %.2fx against A (goal >= 1.0x), %.2fx against B\n",
              plain / imported, plain_kept / imported);
  // Measured after the timings in a forked child, so memory the parent kept from earlier rounds is
  // not counted. The ratio turns KiB into bytes to compare with the text's byte count.
  const long peak = peak_added_kib(import);
  std::printf("  peak memory added by one import: %.1f MB (%.2fx the text)\n", static_cast<double>(peak) / 1024.0,
              static_cast<double>(peak) * 1024.0 / static_cast<double>(total));
  remove_tree(root);
}

void bench_browse(int entry_count) {
  const std::string root = make_temp_folder("browse");
  // Every 50th index becomes a folder, and the other multiples of 10 get the Chinese .MD name.
  // With 100,000 entries that makes 2,000 folders, 8,000 .MD files and 90,000 empty .txt files.
  for (int i = 0; i < entry_count; ++i) {
    char name[64];
    if (i % 50 == 0) {
      std::snprintf(name, sizeof name, "/Folder %06d", i);
      ::mkdir((root + name).c_str(), 0755);
      continue;
    }
    std::snprintf(name, sizeof name, i % 10 == 0 ? "/第%06d章.MD" : "/file-%06d.txt", i);
    const int fd = ::open((root + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
  }

  std::size_t listed = 0;
  auto bare_listing = [&] {
    DIR* dir = ::opendir(root.c_str());
    listed = 0;
    // The count includes the . and .. entries that readdir returns. fstatat with flag 0 follows
    // symbolic links.
    while (const dirent* entry = ::readdir(dir)) {
      struct stat info {};
      ::fstatat(::dirfd(dir), entry->d_name, &info, 0);
      ++listed;
    }
    ::closedir(dir);
  };
  std::size_t answer_size = 0;
  auto browse = [&] {
    const auto answer = quarn::commands::browse_import_directory(root);
    if (!answer.ok()) {
      std::fprintf(stderr, "browse failed: %s\n", answer.error().c_str());
      std::exit(1);
    }
    answer_size = answer->size();
  };
  // Untimed first runs warm the directory caches; the timed rounds then alternate the two
  // listings.
  bare_listing();
  browse();
  std::vector<double> bare_times;
  std::vector<double> browse_times;
  for (int round = 0; round < 7; ++round) {
    bare_times.push_back(seconds_of(bare_listing));
    browse_times.push_back(seconds_of(browse));
  }
  const double bare = median(bare_times);
  const double browsed = median(browse_times);
  std::printf("browse: %d entries, answer %.1f MB\n", entry_count, static_cast<double>(answer_size) / 1e6);
  std::printf("  readdir + stat per entry  %8.1f ms\n", bare * 1e3);
  std::printf("  browse_import_directory   %8.1f ms  (%.2fx the bare listing)\n", browsed * 1e3, browsed / bare);
  remove_tree(root);
}

}  // namespace

int main(int argc, char** argv) {
  // The defaults are 5,000 files and 100,000 entries. The browse benchmark runs after the import
  // benchmark has removed its folder.
  const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
  bench_folder_import(files);
  bench_browse(entries);
  return 0;
}
