// Downloading a 100 MB update package from a local HTTPS server: the updater's
// download (streamed to its folder, digested for its signature check on the
// way, then verified) against the curl tool fetching the same file to disk,
// runs interleaved in one session. Prints the medians, the speed ratio (goal:
// at least 0.9) and how far the downloader's peak resident memory grew (goal:
// below 16 MB).
//   build/.../bench/plugins/download_bench [runs] [megabytes]
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/plugins/bench_files.h"
#include "bench/windows/bench_stats.h"
#include "os/http_client.h"
#include "shell/plugins/updater/package_download.h"
#include "tests/e2e/program_run.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/minisign_keys.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quarn;


// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Processor time spent so far (user and system), by this process or by its
// finished children.
double cpu_ms(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Starts the peak anew at the present resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::size_t megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  testing::FixtureTree tree;
  const std::string package = tree.path("package.AppImage");
  bench::write_random_file(package, megabytes, 11);
  const testing::MinisignKeys keys(tree.root(), "update");
  auto key = shell::plugins::decode_minisign_public_key(keys.public_key_base64());
  auto signature = shell::plugins::parse_minisign_signature_file(keys.sign(package));
  if (!key || !signature) return 1;

  e2e::ProgramRun server(QUARN_PACKAGE_SERVER_PATH, {}, {package});
  if (!server.wait_for(" ca ", std::chrono::seconds(30)) || !server.wait_for("\n", std::chrono::seconds(5))) {
    std::fprintf(stderr, "the package server did not start:\n%s\n", server.stderr_text().c_str());
    return 1;
  }
  std::istringstream line(server.stderr_text().substr(server.stderr_text().find("serving ")));
  std::string word, url, ca;
  line >> word >> url >> word >> ca;

  shell::plugins::ReleaseDescription release;
  release.package_url = url;
  release.signature = *signature;
  shell::plugins::DownloadRequest request;
  request.release = &release;
  request.key = &*key;
  request.folder = tree.path("updates");
  request.trusted_ca_file = ca;
  const std::string curl = "curl -s -S --fail -o '" + tree.path("curl.out") + "' --cacert '" + ca + "' '" + url + "'";

  std::vector<double> our_cpu, their_cpu;
  const auto ours_once = [&](long* peak_growth_kb) -> double {
    const long before = status_kb("VmRSS");
    reset_peak();
    const double cpu_before = cpu_ms(RUSAGE_SELF);
    const auto start = Clock::now();
    auto downloaded = shell::plugins::download_package(request);
    const double ms = bench::ms_since(start);
    our_cpu.push_back(cpu_ms(RUSAGE_SELF) - cpu_before);
    if (peak_growth_kb) *peak_growth_kb = status_kb("VmHWM") - before;
    if (!downloaded) {
      std::fprintf(stderr, "download failed: %s\n", downloaded.error().c_str());
      return -1;
    }
    ::unlink(downloaded->path.c_str());
    return ms;
  };
  const auto curl_once = [&]() -> double {
    const double cpu_before = cpu_ms(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    const auto run = testing::run_tool(curl);
    const double ms = bench::ms_since(start);
    their_cpu.push_back(cpu_ms(RUSAGE_CHILDREN) - cpu_before);
    ::unlink(tree.path("curl.out").c_str());
    if (run.exit_code != 0) {
      std::fprintf(stderr, "curl failed: %s\n", run.output.c_str());
      return -1;
    }
    return ms;
  };

  // The program has its HTTP and TLS libraries loaded long before it
  // downloads (the web engine uses them): one small request loads them here.
  {
    os::HttpGet get;
    get.url = url.substr(0, url.rfind('/')) + "/warm-up";
    get.trusted_ca_file = ca;
    (void)os::http_get(get, {});
  }
  // One unmeasured run of each warms the server and the page cache; the
  // updater's is its first download, whose memory growth counts too.
  long worst_growth_kb = 0;
  if (curl_once() < 0 || ours_once(&worst_growth_kb) < 0) return 1;
  std::vector<double> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    long growth = 0;
    const double c = curl_once(), o = ours_once(&growth);
    if (c < 0 || o < 0) return 1;
    theirs.push_back(c);
    ours.push_back(o);
    worst_growth_kb = std::max(worst_growth_kb, growth);
  }
  kill(server.pid(), SIGTERM);
  (void)server.wait_end(std::chrono::seconds(10));

  const double curl_ms = bench::median(theirs), updater_ms = bench::median(ours);
  std::printf("downloading a %zu MB package over https from 127.0.0.1, %d runs each, medians:\n", megabytes, runs);
  std::printf("  curl                    : %8.1f ms\n", curl_ms);
  std::printf("  updater (with its check): %8.1f ms\n", updater_ms);
  std::printf("  speed ratio             : %8.3f (goal >= 0.90)\n", curl_ms / updater_ms);
  std::printf("  processor time          : curl %.1f ms, updater %.1f ms (medians; the updater's includes its digest)\n",
              bench::median(their_cpu), bench::median(our_cpu));
  std::printf("  peak memory growth      : %8.1f MB, the largest of the runs (goal < 16)\n",
              static_cast<double>(worst_growth_kb) / 1024.0);
  return 0;
}
