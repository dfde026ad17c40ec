// The runtime authority's check of one call against a bare hash-map lookup of
// the same key in the same run; the goal is a ratio within 3x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/authority/generated_authority.h"

namespace {

using quarn::shell::PageOrigin;
using quarn::shell::RuntimeAuthority;

const RuntimeAuthority& authority() {
  static const std::unique_ptr<RuntimeAuthority> instance = quarn::shell::make_runtime_authority();
  return *instance;
}

// The baseline: the command map's keys in a plain hash map.
const std::unordered_map<std::string, int>& bare_map() {
  static const auto map = [] {
    std::unordered_map<std::string, int> m;
    int i = 0;
    for (const auto& [key, grants] : authority().resolved().allowed_commands) m.emplace(key, i++);
    return m;
  }();
  return map;
}

struct Call {
  const char* command;
  const char* window;
};
// One grant, first in its list; and the standalone grant behind main's three.
constexpr Call kCalls[] = {{"plugin:window|set_title", "main"}, {"plugin:window|scale_factor", "notebook"}};

void check_call(benchmark::State& state) {
  const Call call = kCalls[state.range(0)];
  const std::string command = call.command;
  const std::string window = call.window;
  for (auto _ : state) {
    benchmark::DoNotOptimize(command);
    auto refusal = authority().check(command, window, window, PageOrigin::local);
    benchmark::DoNotOptimize(refusal);
  }
}

void bare_lookup(benchmark::State& state) {
  const std::string command = kCalls[state.range(0)].command;
  for (auto _ : state) {
    benchmark::DoNotOptimize(command);  // the key is opaque in both loops
    auto found = bare_map().find(command);
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(check_call)->Arg(0)->Arg(1);
BENCHMARK(bare_lookup)->Arg(0)->Arg(1);

// Keeps each run's time per iteration so main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  authority();
  bare_map();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 2; ++i) {
    const std::string arg = "/" + std::to_string(i);
    const auto check = reporter.nanoseconds.find("check_call" + arg);
    const auto bare = reporter.nanoseconds.find("bare_lookup" + arg);
    if (check == reporter.nanoseconds.end() || bare == reporter.nanoseconds.end()) continue;
    std::printf("%s from %s: check %.1f ns, bare hash lookup %.1f ns, ratio %.2fx (goal within 3x)\n",
                kCalls[i].command, kCalls[i].window, check->second, bare->second, check->second / bare->second);
  }
  benchmark::Shutdown();
  return 0;
}
