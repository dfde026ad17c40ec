// Start-up benchmark: process start to the first finished load of the main
// window's page, the program against the bare WebKitGTK baseline, alternating
// runs in one session; prints the medians and their ratio (goal: <= 1.10).
// Run under a display: scripts/in-sandbox.sh build/.../startup_bench [runs]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/program_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from spawn to "page loaded: main"; negative when it never came.
double time_to_first_load(const char* path) {
  const auto start = Clock::now();
  quarn::e2e::ProgramRun program(path, {{"QUARN_REPORT_STARTUP", "1"}});
  const bool loaded = program.wait_for("page loaded: main", std::chrono::seconds(60));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  kill(program.pid(), SIGTERM);
  (void)program.wait_end(std::chrono::seconds(10));
  if (!loaded) std::fprintf(stderr, "%s did not load its page:\n%s\n", path, program.stderr_text().c_str());
  return loaded ? ms : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // One unmeasured start of each warms the file cache for both alike.
  time_to_first_load(QUARN_BARE_PATH);
  time_to_first_load(QUARN_APP_PATH);
  std::vector<double> bare, program;
  for (int i = 0; i < runs; ++i) {
    const double b = time_to_first_load(QUARN_BARE_PATH);
    const double p = time_to_first_load(QUARN_APP_PATH);
    if (b < 0 || p < 0) return 1;
    bare.push_back(b);
    program.push_back(p);
  }
  const double bare_median = median(bare), program_median = median(program);
  std::printf("start to first finished load, %d runs each, medians:\n", runs);
  std::printf("  bare WebKitGTK page : %7.1f ms\n", bare_median);
  std::printf("  quarn-app           : %7.1f ms\n", program_median);
  std::printf("  ratio               : %7.3f (goal <= 1.10)\n", program_median / bare_median);
  return 0;
}
