// Asset lookup of the table's largest entry against libbrotli's one-shot
// decoder on the same stream, into a buffer of the already known size (the
// most it could be). Prints lookup speed / baseline speed; the goal is >= 0.95.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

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
      const auto bytes = x->context.assets->lookup(slot.key);
      if (bytes && bytes->size() > x->size) {
        x->size = bytes->size();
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

BENCHMARK(BM_BrotliOneShot)->MinTime(1.0);
BENCHMARK(BM_TableLookup)->MinTime(1.0);
BENCHMARK(BM_BrotliOneShot)->MinTime(1.0);
BENCHMARK(BM_TableLookup)->MinTime(1.0);

// Keeps each benchmark's best time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate) continue;
      const double per_iteration = run.GetAdjustedRealTime();
      auto [it, fresh] = best_.try_emplace(run.run_name.function_name, per_iteration);
      if (!fresh && per_iteration < it->second) it->second = per_iteration;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& best = reporter.best_;
  if (best.count("BM_TableLookup") && best.count("BM_BrotliOneShot")) {
    const double ratio = best.at("BM_BrotliOneShot") / best.at("BM_TableLookup");
    std::printf("lookup of %s (%zu bytes): %.3fx the speed of libbrotli one-shot (goal >= 0.95)\n",
                std::string(largest().slot->key).c_str(), largest().size, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
