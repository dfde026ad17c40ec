// What a hostile page can make the host hold: the real program's main page
// makes eleven images of 16384x4096 pixels from a PNG of a few kilobytes and
// asks for one's pixels ten times at once; reads a 128 MiB text file twelve
// times at once; opens files until it is refused, then a window, and tray
// icons until it is refused. Each step in a program of its own: prints what
// it answered, whether the program still answers, and how far its resident
// memory grew at its peak, against the memory budget it keeps for pages' data
// (goal: below it).
// Run under a display: scripts/in-sandbox.sh build/.../bench/plugins/hostile_page_bench [runs]
#include <signal.h>

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/windows/bench_stats.h"
#include "os/base_folder.h"
#include "os/machine_memory.h"
#include "shell/resources/memory_budget.h"
#include "tests/e2e/program_run.h"

namespace {

using namespace std::chrono_literals;

// Computes the standard CRC-32 bit by bit with the reflected polynomial, as PNG chunks need. 0u -
// (crc & 1u) is all ones when the low bit is set, so the polynomial is folded in without a branch.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes big-endian, the byte order of PNG lengths and dimensions.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// Emits one chunk: the data length, then the type and data, then a CRC taken over the type and
// data together but not the length.
void put_chunk(std::string& png, const char* type, const std::string& data) {
  put_u32(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  put_u32(png, crc32(typed));
}

// Compresses at level 9 into a growing memory stream. Closing the converter stream flushes the
// compressor's last block before the bytes are copied out. Errors are not reported, so a failure
// yields whatever bytes were written.
std::string zlib(const std::string& raw) {
  GConverter* compressor = G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9));
  GOutputStream* memory = g_memory_output_stream_new_resizable();
  GOutputStream* stream = g_converter_output_stream_new(memory, compressor);
  g_output_stream_write_all(stream, raw.data(), raw.size(), nullptr, nullptr, nullptr);
  g_output_stream_close(stream, nullptr, nullptr);
  const auto* data = static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(memory)));
  std::string out(data, g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(memory)));
  g_object_unref(stream);
  g_object_unref(memory);
  g_object_unref(compressor);
  return out;
}

// A black 1-bit greyscale PNG: 256 MiB of RGBA once decoded, a few kB as a file.
std::string one_bit_png(std::uint32_t width, std::uint32_t height) {
  // The fixed eight-byte PNG signature.
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // bit depth 1, greyscale, no interlace
  put_chunk(png, "IHDR", header);
  // Each row is one filter byte (0, none) plus width / 8 bytes of pixels, exact only when width is
  // a multiple of 8. For 16384x4096 that is 4096 rows of 2049 zero bytes, or 8,392,704 bytes,
  // which compress to a few kB because all of them are zero.
  put_chunk(png, "IDAT", zlib(std::string(static_cast<std::size_t>(height) * (1 + width / 8), '\0')));
  put_chunk(png, "IEND", "");
  return png;
}

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// field includes its colon, e.g. "VmRSS:", so the number is parsed straight after it, with atol
// skipping the spaces. Returns -1 when the file or the field is missing, as once the process has
// ended.
long status_kb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return -1;
}

// The probe's opening: a pause for the baseline, and a tally of outcomes.
constexpr const char* kProbeStart = R"(
    await new Promise((r) => setTimeout(r, 3000));
    const q = window.__quarn;
    const tally = async (calls) => {
      const seen = {};
      for (const r of await Promise.allSettled(calls)) {
        const key = r.status === 'fulfilled' ? 'answered' : String(r.reason).replace(/ [^ ]*\/[^ ]*:/, ' <path>:').replace(/[0-9.]+ ?(MiB|KiB|bytes)/g, 'N').slice(0, 70);
        seen[key] = (seen[key] || 0) + 1;
      }
      return seen;
    };
    const out = {};)";

// One probe, run in a program of its own, so the memory growth of one step does not carry into the
// next.
struct Step {
  const char* name;
  std::string script;  // fills `out`
};

// The PNG goes into the script as base64 and is decoded in the page with atob. The text path goes
// in as a quoted literal, so it must not contain a quote. Step one passes the first image's id, if
// any image was made, to ten concurrent rgba calls. Step three stops at 5,000 opens or 1,000 trays
// if nothing refuses.
std::vector<Step> steps(const std::string& png_base64, const std::string& text_path) {
  const std::string path = "const path = '" + text_path + "';";
  return {
      {"eleven 16384x4096 images from an 8 KiB PNG, then ten rgba calls on one at once", R"(
        const png = Uint8Array.from(atob(')" + png_base64 + R"('), (c) => c.charCodeAt(0));
        const images = await Promise.allSettled(Array.from({ length: 11 }, () => q.invoke('plugin:image|from_bytes', png)));
        out.images = await tally(images.map((r) => r.status === 'fulfilled' ? Promise.resolve() : Promise.reject(r.reason)));
        const rid = images.find((r) => r.status === 'fulfilled')?.value;
        if (rid !== undefined) out.rgba = await tally(Array.from({ length: 10 }, () => q.invoke('plugin:image|rgba', { rid }).then((b) => b.byteLength)));)"},
      {"twelve reads of a 128 MiB text file at once", path + R"(
        out.reads = await tally(Array.from({ length: 12 }, () => q.invoke('plugin:fs|read_text_file', { path }).then((t) => t.length)));)"},
      {"files until refused, a window, trays until refused", path + R"(
        out.files = 0;
        try { for (; out.files < 5000; ++out.files) await q.invoke('plugin:fs|open', { path }); }
        catch (e) { out.fileRefusal = String(e); }
        out.window = await q.invoke('plugin:webview|create_webview_window', { options: { label: 'extra', url: '/' } })
          .then(() => 'opened', (e) => String(e));
        out.trays = 0;
        try { for (; out.trays < 1000; ++out.trays) await q.invoke('plugin:tray|new', { options: {} }); }
        catch (e) { out.trayRefusal = String(e); })"},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto app_data = quarn::os::BaseFolderResolver("com.quarn.app").resolve(quarn::os::BaseFolder::AppData);
  if (!app_data) return 1;
  std::filesystem::create_directories(*app_data);
  const std::string text_path = *app_data + "/hostile-page-bench.txt";
  {
    std::ofstream text(text_path, std::ios::binary);
    const std::string line = "第一章　夜色。她说，灯还亮着——风从窗外吹进来。\n";
    // Whole lines are written until at least 128 MiB (134,217,728 bytes), so the file ends on a
    // complete line and runs slightly over.
    for (std::size_t written = 0; written < (std::size_t{128} << 20); written += line.size()) text << line;
  }
  const std::string png = one_bit_png(16384, 4096);
  // The budget is derived from usable memory and converted to MiB so it can be compared with the
  // growth.
  const double budget_mib = static_cast<double>(quarn::shell::page_memory_budget_for(
                                quarn::os::usable_memory_bytes())) / (1 << 20);
  std::printf("a %zu-byte PNG of 16384x4096 pixels; a 128 MiB text file; the program's budget for pages' data: "
              "%.0f MiB\n", png.size(), budget_mib);

  std::vector<double> worst;  // per run, the largest step's growth
  for (int run = 0; run < runs; ++run) {
    double largest = 0;
    for (const Step& step : steps(base64(png), text_path)) {
      // The probe ends by asking for the version and returning the JSON of out. A version field at
      // the end of the answer therefore means every step before it has settled.
      const std::string probe = std::string(kProbeStart) + step.script +
                                "\n out.version = await q.invoke('get_app_version'); return JSON.stringify(out);";
      quarn::e2e::ProgramRun program(QUARN_APP_PATH, {{"QUARN_REPORT_STARTUP", "1"}, {"QUARN_TEST_PAGE_PROBE", probe}});
      if (!program.wait_for("page loaded: main", 60s)) {
        std::fprintf(stderr, "the page did not load:\n%s\n", program.stderr_text().c_str());
        return 1;
      }
      // Two seconds after the page loaded, within the 3 s the probe waits before its calls, the
      // resident size gives the baseline.
      std::this_thread::sleep_for(2s);
      const long before_kb = status_kb(program.pid(), "VmRSS:");
      bool answered = false;
      // Polls one second at a time for up to 600 s. It stops early when the answer appears, the
      // program ends, or the probe reports a failure.
      for (int waited = 0; waited < 600 && !answered && program.running(); ++waited) {
        answered = program.wait_for("\"version\":\"1.0.18\"}", 1s);
        if (program.stderr_text().find("probe failed") != std::string::npos) break;
      }
      // VmHWM is read while the program still runs, before it is ended. It covers the whole life
      // of the process, so the growth is measured against the size read before the probe's calls.
      const long peak_kb = status_kb(program.pid(), "VmHWM:");
      const std::string& err = program.stderr_text();
      // Prints the first line of standard error that contains "probe", up to its newline, which
      // carries the probe's answer or failure.
      const auto at = err.find("probe");
      std::printf("run %d, %s:\n  %s\n", run + 1, step.name,
                  at != std::string::npos ? err.substr(at, err.find('\n', at) - at).c_str() : "no answer");
      if (!answered || !program.running()) {
        std::printf("  the program did not answer or ended:\n%s\n", err.c_str());
        return 1;
      }
      // For example, 400 MiB before and 900 MiB at the peak give a growth of 500 MiB.
      const double grew = static_cast<double>(peak_kb - before_kb) / 1024;
      largest = std::max(largest, grew);
      std::printf("  resident before %.0f MiB, at the peak %.0f MiB: grew %.0f MiB\n", before_kb / 1024.0,
                  peak_kb / 1024.0, grew);
      kill(program.pid(), SIGTERM);
      (void)program.wait_end(10s);
    }
    // Only each run's largest step is kept, so the median is taken over runs, not steps.
    worst.push_back(largest);
  }
  std::filesystem::remove(text_path);
  // The median of the per-run worst growths; with the default three runs it is the middle one, and
  // dividing it by the budget gives the figure whose goal is below 1.
  const double median = quarn::bench::median(worst);
  std::printf("the largest step's peak growth of the program's resident memory, median of %d runs: %.0f MiB "
              "(range %.0f..%.0f); budget %.0f MiB: %.2f of it (goal < 1)\n",
              runs, median, *std::min_element(worst.begin(), worst.end()), *std::max_element(worst.begin(), worst.end()),
              budget_mib, median / budget_mib);
  return 0;
}
