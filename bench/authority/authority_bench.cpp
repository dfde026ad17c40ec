// The runtime authority's check of one call against a bare hash-map lookup of
// the same key in the same run; the goal is a ratio within 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The baseline: the command map's keys in the same kind of map, with the same
// hash, as the authority's own index.
using BareMap = std::unordered_map<std::string_view, int, RuntimeAuthority::CommandIndex::hasher>;

const BareMap& bare_map() {
  static const auto map = [] {
    BareMap m;
    int i = 0;
    // Filled in the same order as the authority's index, so the buckets come out alike.
    for (const auto& [key, grants] : authority().resolved().allowed_commands) m.emplace(key, i++);
    return m;
  }();
  return map;
}

struct Call {
  const char* command;
  const char* window;
};
// One grant, first in its list; the standalone grant behind main's three; and
// an event command granted to every window by two sets.
constexpr Call kCalls[] = {{"plugin:window|set_title", "main"},
                           {"plugin:window|scale_factor", "notebook"},
                           {"plugin:event|listen", "skill-share"}};
constexpr int kCallCount = static_cast<int>(std::size(kCalls));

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

// Interleaved rounds, so a change in the machine's load hits both sides alike.
constexpr int kRounds = 5;
[[maybe_unused]] const bool kRegistered = [] {
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kCallCount; ++i) {
      benchmark::RegisterBenchmark("check_call", check_call)->Arg(i)->MinTime(0.1);
      benchmark::RegisterBenchmark("bare_lookup", bare_lookup)->Arg(i)->MinTime(0.1);
    }
  }
  return true;
}();

// Keeps each run's time per iteration so main can print the ratios of medians,
// which one lucky or unlucky run on a busy machine does not move.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedRealTime());
      }
    }
  }
  std::map<std::string, std::vector<double>> times;
};

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  authority();
  bare_map();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < kCallCount; ++i) {
    const std::string arg = std::to_string(i);
    const auto check = reporter.times.find("check_call/" + arg);
    const auto bare = reporter.times.find("bare_lookup/" + arg);
    if (check == reporter.times.end() || bare == reporter.times.end()) continue;
    const double c = median(check->second);
    const double b = median(bare->second);
    std::printf("%s from %s: check %.1f ns, bare hash lookup %.1f ns (medians of %zu), ratio %.2fx (goal within 3x)\n",
                kCalls[i].command, kCalls[i].window, c, b, check->second.size(), c / b);
  }
  benchmark::Shutdown();
  return 0;
}
