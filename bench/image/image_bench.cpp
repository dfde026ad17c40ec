// Images into the page: a 4K PNG made an image with `from_bytes`, then its
// pixels fetched with `rgba`, against the same bytes decoded by gdk-pixbuf
// directly and answered through the bridge's own byte answer (one call). Both
// go from the same page through the same bridge; rounds interleave. Prints
// medians and the ratio (baseline / ours); run under scripts/in-sandbox.sh.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "bench/windows/bench_stats.h"
#include "shell/groups/builtin_groups.h"
#include "tests/bridge/web_view_shell.h"

namespace {

using quarn::testing::WebViewShell;
using Clock = std::chrono::steady_clock;

// 3840 × 2160 × 4 bytes = 33,177,600 bytes of RGBA, the byteLength both page scripts check.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
// Each round runs ours and then the baseline once, interleaving the two.
constexpr int kRounds = 9;

// A picture with gradients and noise, so the PNG compresses like a real one.
std::string four_k_png() {
  // An alpha channel and 8 bits per channel make 4 bytes per pixel, matching the x * 4 offset.
  // Rows are addressed by the reported stride, not by width × 4.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kWidth, kHeight);
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  std::uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // A linear congruential step in 32-bit unsigned arithmetic. Its top bits add 0..15 to red
      // and 0..7 to green, and subtract 0..24 from alpha, so rows are not uniform.
      noise = noise * 1664525u + 1013904223u;
      guint8* p = pixels + y * stride + x * 4;
      p[0] = static_cast<guint8>(x * 255 / kWidth + (noise >> 28));
      p[1] = static_cast<guint8>(y * 255 / kHeight + (noise >> 29));
      p[2] = static_cast<guint8>((x + y) / 32);
      p[3] = 255 - static_cast<guint8>((noise >> 30) * 8);
    }
  }
  gchar* png = nullptr;
  gsize size = 0;
  // Encodes to a buffer that gdk-pixbuf allocates, which is copied into a string and then freed.
  gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr);
  std::string out(png, size);
  g_free(png);
  g_object_unref(pixbuf);
  return out;
}

double page_once(WebViewShell& shell, const std::string& body) {
  const auto start = Clock::now();
  const auto outcome = shell.run(body, 120);
  if (!outcome.ok) std::fprintf(stderr, "page failed: %s\n", outcome.error.c_str());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string png = four_k_png();
  std::printf("4K PNG: %dx%d, %.1f MB encoded, %.1f MB of RGBA\n", kWidth, kHeight, png.size() / 1048576.0,
              4.0 * kWidth * kHeight / 1048576.0);

  // register_builtin_groups must succeed before the app's commands can be routed to; on failure
  // the bench exits with 1.
  quarn::shell::App app(quarn::shell::AppContext(), nullptr);
  if (!quarn::shell::register_builtin_groups(app)) return 1;
  // The baseline: gdk-pixbuf on the bytes, its pixels as the bridge's byte answer.
  auto baseline = [](quarn::shell::CommandCall& call) {
    if (call.name != "bench_decode") return false;
    const auto& bytes = std::get<quarn::shell::RawBytes>(call.arguments);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    const auto* pixels = gdk_pixbuf_read_pixels(pixbuf);
    call.reply.resolve_bytes(std::string(reinterpret_cast<const char*>(pixels), gdk_pixbuf_get_byte_length(pixbuf)));
    // The pixbuf belongs to the loader, so the pixels are copied into the answer before the loader
    // is released.
    g_object_unref(loader);
    return true;
  };
  WebViewShell shell(quarn::shell::CommandRouter(
      baseline, [&app](std::string_view name) { return app.command_target(name); }, nullptr));
  // Registers the shell's window with the app, so the app's commands can serve calls from this
  // page.
  if (!app.register_window(shell.window())) return 1;
  shell.add_page("/index.html", "<!doctype html><html><body>bench</body></html>");
  // Serves png without a copy; png is local to main and outlives the route.
  shell.add_route("/__bench/png", [&png](WebKitURISchemeRequest* request) {
    GBytes* bytes = g_bytes_new_static(png.data(), png.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(png.size()), "image/png");
    g_object_unref(stream);
    g_bytes_unref(bytes);
  });
  if (!shell.load("quarn://app/index.html")) {
    std::fprintf(stderr, "page did not load\n");
    return 1;
  }
  // Fetches the PNG into window.png once, before timing. Both paths send this same Uint8Array,
  // which bench_decode reads as raw bytes.
  shell.run("window.png = new Uint8Array(await (await fetch('quarn://app/__bench/png')).arrayBuffer()); return 1;");
  const std::string expected = std::to_string(4 * kWidth * kHeight);

  std::vector<double> ours, direct;
  for (int round = 0; round < kRounds; ++round) {
    // Each round closes the image's rid, so images do not pile up across rounds. A size mismatch
    // throws, which page_once reports.
    ours.push_back(page_once(shell, R"(
      const rid = await window.__quarn.invoke('plugin:image|from_bytes', window.png);
      const pixels = await window.__quarn.invoke('plugin:image|rgba', { rid });
      await window.__quarn.invoke('plugin:resources|close', { rid });
      if (pixels.byteLength !== )" + expected + R"() throw 'wrong size ' + pixels.byteLength;
      return 1;)"));
    direct.push_back(page_once(shell, R"(
      const pixels = await window.__quarn.invoke('bench_decode', window.png);
      if (pixels.byteLength !== )" + expected + R"() throw 'wrong size ' + pixels.byteLength;
      return 1;)"));
  }
  const double ours_median = quarn::bench::median(ours);
  const double direct_median = quarn::bench::median(direct);
  std::printf("medians of %d interleaved rounds:\n", kRounds);
  std::printf("  %-56s %8.1f ms\n", "gdk-pixbuf directly + the bridge's byte answer", direct_median * 1e3);
  std::printf("  %-56s %8.1f ms\n", "image from_bytes + rgba", ours_median * 1e3);
  // Baseline over ours: a value above 1 means the image commands were faster than decoding
  // directly.
  std::printf("  ratio (baseline / ours) %.2fx (goal >= 0.85x)\n", direct_median / ours_median);
  return 0;
}
