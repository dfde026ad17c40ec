// Update-signature verification of a 100 MB package: the updater's check
// against the minisign tool verifying the same file with the same key, runs
// interleaved in one session; prints the medians and the speed ratio (goal:
// the updater at least 0.9 times as fast).
//   build/.../bench/plugins/verify_bench [runs] [megabytes]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench/plugins/bench_files.h"
#include "bench/windows/bench_stats.h"
#include "shell/plugins/updater/minisign.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/minisign_keys.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quarn;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::size_t megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  testing::FixtureTree tree;
  const std::string package = tree.path("package.AppImage");
  bench::write_random_file(package, megabytes, 7);
  const testing::MinisignKeys keys(tree.root(), "update");
  const std::string signature_text = keys.sign(package);
  auto key = shell::plugins::decode_minisign_public_key(keys.public_key_base64());
  auto signature = shell::plugins::parse_minisign_signature_file(signature_text);
  if (!key || !signature) return 1;
  const std::string tool = "minisign -V -q -p '" + keys.public_file() + "' -x '" + package + ".minisig' -m '" + package + "'";

  // One unmeasured run of each: the file is in the page cache for both alike.
  if (testing::run_tool(tool).exit_code != 0 || !shell::plugins::verify_minisign_file(package, *signature, *key)) {
    std::fprintf(stderr, "the package does not verify\n");
    return 1;
  }
  std::vector<double> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    if (testing::run_tool(tool).exit_code != 0) return 1;
    theirs.push_back(bench::ms_since(start));
    start = Clock::now();
    if (!shell::plugins::verify_minisign_file(package, *signature, *key)) return 1;
    ours.push_back(bench::ms_since(start));
  }
  const double tool_ms = bench::median(theirs), updater_ms = bench::median(ours);
  std::printf("verifying a %zu MB package, %d runs each, medians:\n", megabytes, runs);
  std::printf("  minisign -V : %8.1f ms\n", tool_ms);
  std::printf("  updater     : %8.1f ms\n", updater_ms);
  std::printf("  speed ratio : %8.3f (goal >= 0.90)\n", tool_ms / updater_ms);
  return 0;
}
