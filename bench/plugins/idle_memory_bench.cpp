// Idle memory: the anonymous resident memory of the program's whole process
// tree (the program and its web and network processes) 5 s after its page
// loaded, against a bare WebKitGTK program that loads the same page the same
// way (from memory through a custom scheme). Anonymous memory, not PSS: PSS
// moves with whatever else runs on the machine. Starts alternate; prints the
// medians and their ratio (goal: at most 1.03).
// Run under a display: scripts/in-sandbox.sh build/.../bench/plugins/idle_memory_bench [runs]
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/windows/bench_stats.h"
#include "tests/e2e/program_run.h"

namespace {

using namespace std::chrono_literals;

// Every process's parent, from /proc.
std::multimap<pid_t, pid_t> children_by_parent() {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2) children.emplace(parent, pid);
  }
  ::closedir(proc);
  return children;
}

long rss_anon_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  }
  return 0;
}

std::string name_of(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The anonymous resident memory of `root` and all its descendants, and how
// many they are; with QUARN_BENCH_DETAIL set, each process on standard error.
std::pair<long, int> tree_anon_kb(pid_t root) {
  const auto children = children_by_parent();
  std::vector<pid_t> pending{root};
  long total = 0;
  int processes = 0;
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    const long kb = rss_anon_kb(pid);
    if (std::getenv("QUARN_BENCH_DETAIL")) std::fprintf(stderr, "  %-20s %8ld kB\n", name_of(pid).c_str(), kb);
    total += kb;
    ++processes;
    const auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return {total, processes};
}

// MB of the tree 5 s after the page loaded; negative when it never loaded.
double idle_mb(const char* path, int* processes) {
  quarn::e2e::ProgramRun program(path, {{"QUARN_REPORT_STARTUP", "1"}});
  if (!program.wait_for("page loaded: main", std::chrono::seconds(60))) {
    std::fprintf(stderr, "%s did not load its page:\n%s\n", path, program.stderr_text().c_str());
    return -1;
  }
  std::this_thread::sleep_for(5s);
  const auto [kb, count] = tree_anon_kb(program.pid());
  *processes = count;
  kill(program.pid(), SIGTERM);
  (void)program.wait_end(std::chrono::seconds(10));
  return static_cast<double>(kb) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<double> bare, program;
  int bare_processes = 0, program_processes = 0;
  for (int i = 0; i < runs; ++i) {
    const double b = idle_mb(QUARN_BARE_PATH, &bare_processes);
    const double p = idle_mb(QUARN_APP_PATH, &program_processes);
    if (b < 0 || p < 0) return 1;
    bare.push_back(b);
    program.push_back(p);
  }
  const double bare_mb = quarn::bench::median(bare), program_mb = quarn::bench::median(program);
  std::printf("anonymous resident memory of the process tree 5 s after the page loaded, %d runs each, medians:\n",
              runs);
  std::printf("  bare WebKitGTK page : %7.1f MB in %d processes\n", bare_mb, bare_processes);
  std::printf("  quarn-app           : %7.1f MB in %d processes\n", program_mb, program_processes);
  std::printf("  ratio               : %7.3f (goal <= 1.03)\n", program_mb / bare_mb);
  return 0;
}
