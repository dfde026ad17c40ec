// A 20 MB text file into the page: plugin:fs|read_text_file against fetching
// the same bytes as text from the app's own origin, in the same window, runs
// interleaved. Prints the medians and the speed ratio (goal: at least 0.9).
// Run under a display: scripts/in-sandbox.sh build/.../bench/plugins/read_text_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <libsoup/soup.h>

#include "bench/windows/bench_stats.h"
#include "os/base_folder.h"
#include "shell/plugins/fs/fs_plugin.h"
#include "tests/plugins/plugin_window.h"

namespace {

using namespace quarn;
using Clock = std::chrono::steady_clock;

// 20u << 20 is 20 × 1,048,576 = 20,971,520 bytes, and manuscript() makes the text exactly this
// long.
constexpr std::size_t kBytes = 20u << 20;

// Manuscript-like text: Chinese prose with quotes and line breaks, some ASCII.
std::string manuscript() {
  // The line mixes multi-byte UTF-8 characters with ASCII, so both the plugin read and the fetch
  // have to decode real UTF-8 rather than single-byte text.
  const std::string line = "第一章　夜色\u201c你来了。\u201d她说，\"Quarn\" 的灯还亮着——风从窗外吹进来。\n";
  std::string text;
  // Reserving one line more than kBytes lets the loop and the padding run without reallocating.
  text.reserve(kBytes + line.size());
  while (text.size() + line.size() <= kBytes) text += line;
  // Whole lines are appended only while they fit, then ASCII dots fill the rest, so the size is
  // exactly kBytes and no multi-byte character is cut at the end.
  text.append(kBytes - text.size(), '.');
  return text;
}

// Times one evaluation of body in the page and checks that it returned the text's length in UTF-16
// units; a non-number or a wrong length prints the first 300 characters of what came back and
// gives -1, which main treats as failure.
double page_ms(testing::PluginWindow& window, const std::string& body, std::size_t expected_length) {
  const auto start = Clock::now();
  const auto got = window.run(body, 120);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!got.is_number() || got.get<std::size_t>() != expected_length) {
    std::fprintf(stderr, "the page got %s\n", got.dump().substr(0, 300).c_str());
    return -1;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives 9 runs; zero, a negative number or non-numeric text gives 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string text = manuscript();
  auto app_data = os::BaseFolderResolver("com.quarn.app").resolve(os::BaseFolder::AppData);
  if (!app_data) return 1;
  std::filesystem::create_directories(*app_data);
  const std::string path = *app_data + "/read-text-bench.txt";
  std::ofstream(path, std::ios::binary) << text;

  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  plugins.push_back(shell::plugins::make_fs_plugin());
  testing::PluginWindow window(std::move(plugins));
  // g_bytes_new_static does not copy, so the route serves text's own buffer, which lives until
  // main returns; the GBytes is released only at the very end.
  GBytes* served = g_bytes_new_static(text.data(), text.size());
  // Every path under /__bench/ answers the same bytes, so the name big.txt in the fetch is never
  // looked up.
  window.view().add_route("/__bench/", [served](WebKitURISchemeRequest* request) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(served);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(served)));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  });
  if (!window.load()) return 1;
  // The page's length of the text: UTF-16 units.
  const glong units = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
  // Counts UTF-16 units the way JavaScript's length does: a character above U+FFFF, such as
  // U+1F600, is a surrogate pair and counts 2, and every other character counts 1.
  std::size_t expected = 0;
  {
    const char* p = text.data();
    for (glong i = 0; i < units; ++i, p = g_utf8_next_char(p)) expected += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  }
  const std::string fetch_body = "const t = await (await fetch('/__bench/big.txt')).text(); return t.length;";
  // dump() turns the path into a quoted JSON string, which is also a valid JavaScript string
  // literal with any quote or backslash escaped.
  const std::string read_body = "const t = await window.__quarn.invoke('plugin:fs|read_text_file', {path: " +
                                nlohmann::json(path).dump() + "}); return t.length;";
  // One unmeasured call of each comes first, so neither measured series alone carries a first-use
  // cost.
  if (page_ms(window, fetch_body, expected) < 0 || page_ms(window, read_body, expected) < 0) return 1;
  std::vector<double> fetched, read;
  for (int i = 0; i < runs; ++i) {
    // Fetch and read alternate within each run, so drift in the machine affects both series alike.
    const double f = page_ms(window, fetch_body, expected), r = page_ms(window, read_body, expected);
    if (f < 0 || r < 0) return 1;
    fetched.push_back(f);
    read.push_back(r);
  }
  std::filesystem::remove(path);
  const double fetch_ms = bench::median(fetched), read_ms = bench::median(read);
  std::printf("a 20 MB text into the page, %d runs each, medians:\n", runs);
  std::printf("  fetch from the app's origin : %7.1f ms\n", fetch_ms);
  std::printf("  plugin:fs|read_text_file    : %7.1f ms\n", read_ms);
  // Fetch time over read time, so above 1 means the plugin was faster; for example, 180 ms against
  // 200 ms gives 0.900, just at the goal.
  std::printf("  speed ratio                 : %7.3f (goal >= 0.90)\n", fetch_ms / read_ms);
  g_bytes_unref(served);
  return 0;
}
