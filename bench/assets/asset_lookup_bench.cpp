// Asset lookup of the table's largest entry against libbrotli's one-shot
// decoder on the same stream, into a buffer of the size the table records.
// Prints lookup speed / baseline speed; the goal is >= 0.95.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "shell/context/app_context.h"

namespace {

using quarn::shell::AppContext;
using quarn::shell::PerfectHashSlot;

struct Largest {
  AppContext context;
  const PerfectHashSlot* slot = nullptr;
  std::size_t size = 0;
};

Largest& largest() {
  static Largest* l = [] {
    auto* x = new Largest;
    quarn::shell::build_app_context(&x->context);
    for (const auto& slot : x->context.assets->entries()) {
      if (slot.size > x->size) {
        x->size = slot.size;
        x->slot = &slot;
      }
    }
    return x;
  }();
  return *l;
}

void BM_TableLookup(benchmark::State& state) {
  const auto& l = largest();
  const auto& table = *l.context.assets;
  for (auto _ : state) {
    auto bytes = table.lookup(l.slot->key);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * l.size));
  state.SetLabel(std::string(l.slot->key));
}

void BM_BrotliOneShot(benchmark::State& state) {
  const auto& l = largest();
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[l.size]);
    std::size_t size = l.size;
    const auto result = BrotliDecoderDecompress(l.slot->stored.size(), l.slot->stored.data(), &size, out.get());
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * l.size));
}

// Interleaved rounds, so a change in the machine's load hits both sides alike.
constexpr int kRounds = 9;
[[maybe_unused]] const bool kRegistered = [] {
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_BrotliOneShot", BM_BrotliOneShot)->MinTime(0.2);
    benchmark::RegisterBenchmark("BM_TableLookup", BM_TableLookup)->MinTime(0.2);
  }
  return true;
}();

// Collects every run's time per iteration; the ratio compares medians, which
// one lucky or unlucky run on a busy machine does not move.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type != Run::RT_Aggregate) times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  double median(const std::string& name) {
    auto& t = times_.at(name);
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.times_.count("BM_TableLookup") && reporter.times_.count("BM_BrotliOneShot")) {
    const double ratio = reporter.median("BM_BrotliOneShot") / reporter.median("BM_TableLookup");
    std::printf("lookup of %s (%zu bytes): %.3fx the speed of libbrotli one-shot (goal >= 0.95)\n",
                std::string(largest().slot->key).c_str(), largest().size, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
