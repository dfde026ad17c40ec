// Bridge speed against the bare WebKitGTK transports, measured in the same run
// and the same window: the small round trip, a 20 MB string argument up and a
// 20 MB string answer down. Rounds interleave every path, so a busy machine
// slows them alike. Prints medians and ratios; run under scripts/in-sandbox.sh,
// with the number of rounds as the argument (default 7).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <libsoup/soup.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <webkit2/webkit2.h>

#include "host/src/commands/json_writer.h"
#include "host/src/main/dispatch_command.h"
#include "tests/bridge/web_view_shell.h"

namespace {

using quarn::testing::WebViewShell;
using Clock = std::chrono::steady_clock;

// Every large transfer moves exactly 20 << 20 = 20,971,520 bytes (20 MiB); the "ours" up case
// checks the received length against this.
constexpr std::size_t kBigBytes = 20u << 20;
// Each small-round-trip run makes this many sequential calls; the per-call time is the run's
// median, minus the empty-run cost, divided by this count.
constexpr int kSmallCalls = 2000;
// Mutable despite the k prefix: main overwrites it from argv before any round runs.
int kRounds = 7;  // rounds of each measurement; the first argument sets it
// One line of ordinary text with characters JSON must escape.
const std::string kLine = "Lorem ipsum dolor sit amet, \"consectetur\" adipiscing elit; sed do eiusmod.\n";

// Builds exactly kBigBytes bytes. It appends whole copies of kLine while the next one still fits,
// then pads the remainder with 'x'. With a line of L bytes that gives kBigBytes / L copies plus
// kBigBytes % L pad bytes. The reserve has room for one more line than needed, so no append
// reallocates.
std::string big_text() {
  std::string s;
  s.reserve(kBigBytes + kLine.size());
  while (s.size() + kLine.size() <= kBigBytes) s += kLine;
  s.append(kBigBytes - s.size(), 'x');
  return s;
}

// The program's writer for large texts (the import answers use it).
std::string fast_json_string(const std::string& value) {
  // Wraps the program's escaper in quotes, so the result is one complete JSON string literal, the
  // form the bench_source_json command answers.
  std::string out = "\"";
  quarn::commands::append_json_escaped(out, value);
  out += '"';
  return out;
}

// The rapidjson baseline for the same literal. The reserve adds a sixteenth plus 16 bytes for
// escapes and quotes; for 20 MiB that is 1.25 MiB plus 16. Also used to splice big into page
// script at setup and in the "evaluate" path.
std::string json_string(const std::string& value) {
  rapidjson::StringBuffer buffer;
  buffer.Reserve(value.size() + value.size() / 16 + 16);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(value);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Takes a copy so the caller's vector stays unsorted. With an even count it takes the upper
// middle: for 4 values, index 2.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_of(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `body` once in the page; its wall time in seconds.
double page_once(WebViewShell& shell, const std::string& body) {
  // A failed run is printed but still returns its time, so it still counts toward the medians.
  return seconds_of([&] {
    auto outcome = shell.run(body, 120);
    if (!outcome.ok) std::fprintf(stderr, "page failed: %s\n", outcome.error.c_str());
  });
}

// Paths measured round by round, each once per round; medians at the end.
class Rounds {
 public:
  // Cases run within each round in the order they were added.
  void add(const std::string& name, std::function<double()> once) { cases_.push_back({name, std::move(once), {}}); }
  // Interleaving: round r runs every case once before round r+1 starts, so a load change on the
  // machine spreads over all cases.
  void run(int rounds) {
    for (int r = 0; r < rounds; ++r)
      for (auto& c : cases_) c.times.push_back(c.once());
  }
  // Returns 0 when no case has that name.
  double median_of(const std::string& name) const {
    for (const auto& c : cases_)
      if (c.name == name) return median(c.times);
    return 0;
  }

 private:
  struct Case {
    std::string name;
    std::function<double()> once;
    std::vector<double> times;
  };
  std::vector<Case> cases_;
};

// Answers without copying: g_bytes_new_static only wraps the string's memory, so the string must
// outlive the response. Both callers pass strings local to main. The unrefs after finishing drop
// only this function's own references.
void respond(WebKitURISchemeRequest* request, const std::string* text) {
  GBytes* bytes = g_bytes_new_static(text->data(), text->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text->size()));
  // Declares UTF-8 text so the page's r.text() decodes the body the same way for every GET and
  // POST path.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Reads the POST body in 64 KiB chunks and returns its byte count. g_input_stream_read_all fills
// whole chunks until the stream ends, so a short read ends the loop. For 20 MiB that is 320 full
// chunks followed by one read of zero bytes. A failed read stops early with the bytes read so far.
std::size_t drain(GInputStream* body) {
  std::string out;
  char chunk[64 * 1024];
  gsize got = 0;
  do {
    if (!g_input_stream_read_all(body, chunk, sizeof chunk, &got, nullptr, nullptr)) break;
    out.append(chunk, got);
  } while (got == sizeof chunk);
  return out.size();
}

// Rates are per MiB, since main passes mb = kBigBytes / 2^20 = 20.
void print_rate(const char* what, double seconds, double mb) {
  std::printf("  %-58s %8.1f ms  %7.1f MB/s\n", what, seconds * 1e3, mb / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi yields 0 for a non-numeric argument, which the max turns into one round.
  if (argc > 1) kRounds = std::max(1, std::atoi(argv[1]));
  const std::string big = big_text();
  const std::string ok_text = "ok";
  const double mb = static_cast<double>(kBigBytes) / (1 << 20);
  // Shared sink for the sink command, the up route and the bare message handler. Each writes the
  // size it received, so that no path's work can be skipped.
  std::size_t sunk = 0;

  using quarn::host::testing::add_test_command;
  using quarn::host::testing::Runs;
  // Runs::in_call commands answer within the call; bench_noop returns the JSON text null and does
  // nothing else.
  add_test_command("bench_noop", Runs::in_call, [](quarn::shell::CommandCall&) {
    return quarn::Result<std::string>(std::string("null"));
  });
  // Reads the length of the parsed "s" member, which lets the "ours" up case confirm the whole
  // value arrived.
  add_test_command("bench_sink", Runs::in_call, [&](quarn::shell::CommandCall& c) {
    sunk = std::get<rapidjson::Document>(c.arguments)["s"].GetStringLength();
    return quarn::Result<std::string>(std::string("null"));
  });
  // This command and the next both answer big as a JSON string, one per writer, so the down
  // section can compare the two writers' cost.
  add_test_command("bench_source_json", Runs::in_call,
                   [&](quarn::shell::CommandCall&) { return quarn::Result<std::string>(fast_json_string(big)); });
  add_test_command("bench_source_rapidjson", Runs::in_call,
                   [&](quarn::shell::CommandCall&) { return quarn::Result<std::string>(json_string(big)); });

  // "bench_source" answers as a command answers a large text it holds (a file
  // it read, say): its own buffer, moved into a text answer. The buffer is
  // made before the timing, as the bare transports' value is.
  std::string source_text;
  // Intercepts only bench_source and passes every other name to dispatch_command. resolve_text
  // moves source_text out, which leaves it emptied; the "ours" down case therefore refills it
  // before each run.
  WebViewShell shell(quarn::shell::CommandRouter(
      [&source_text](quarn::shell::CommandCall& call) {
        if (call.name != "bench_source") return quarn::host::dispatch_command(call);
        call.reply.resolve_text(std::move(source_text));
        return true;
      },
      nullptr, nullptr));
  shell.add_page("/index.html", "<!doctype html><html><body>bench</body></html>");
  // The bare upload: drains the POST body into sunk, then answers "ok".
  shell.add_route("/__bare/up", [&](WebKitURISchemeRequest* request) {
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    sunk = body != nullptr ? drain(body) : 0;
    if (body != nullptr) g_object_unref(body);
    respond(request, &ok_text);
  });
  // The bare download: serves big through respond, without a copy.
  shell.add_route("/__bare/down", [&](WebKitURISchemeRequest* request) { respond(request, &big); });

  // The bare message channel, with reply, beside the bridge's.
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(shell.view());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", nullptr);
  // Holds pointers to main's locals and is passed as the signal's user data, so it has to live as
  // long as the connection does; it lives until main returns.
  struct Bare {
    const std::string* big;
    std::size_t* sunk;
  } bare{&big, &sunk};
  g_signal_connect(manager, "script-message-with-reply-received::bare",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     auto& b = *static_cast<Bare*>(data);
                     JSCContext* context = jsc_value_get_context(value);
                     JSCValue* answer = nullptr;
                     if (jsc_value_is_string(value)) {
                       GBytes* bytes = jsc_value_to_string_as_bytes(value);
                       const gsize size = g_bytes_get_size(bytes);
                       g_bytes_unref(bytes);
                       // Messages are told apart only by byte length. A 4-byte string such as
                       // 'down' gets the big answer; 'p' and the 20 MiB upload fall through and
                       // record their size.
                       if (size == 4) {  // "down"
                         // Wraps big's memory without copying, like respond does.
                         GBytes* out = g_bytes_new_static(b.big->data(), b.big->size());
                         answer = jsc_value_new_string_from_bytes(context, out);
                         g_bytes_unref(out);
                       } else {
                         *b.sunk = size;
                       }
                     }
                     // Every other message, including non-string values, is answered with "ok", so
                     // each post gets a reply.
                     if (answer == nullptr) answer = jsc_value_new_string(context, "ok");
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     return TRUE;
                   }),
                   &bare);

  if (!shell.load("quarn://app/index.html")) {
    std::fprintf(stderr, "page did not load\n");
    return 1;
  }
  // Puts big in the page, both as a string and as its UTF-8 bytes, before any timing. No path then
  // pays for building the value; "post bytes" sends window.bigBytes.
  shell.run("window.big = " + json_string(big) + "; window.bigBytes = new TextEncoder().encode(window.big); return 1;");
  std::vector<double> empty_runs;
  // The median of 21 trivial runs is the fixed cost of shell.run, which is subtracted from every
  // measurement below.
  for (int i = 0; i < 21; ++i) empty_runs.push_back(page_once(shell, "return 1;"));
  const double empty_run = median(empty_runs);

  // ---- small round trip -----------------------------------------------------
  const std::string n = std::to_string(kSmallCalls);
  Rounds small;
  small.add("bare", [&] {
    return page_once(shell, "const h = window.webkit.messageHandlers.bare; for (let i = 0; i < " + n +
                                "; i++) await h.postMessage('p'); return 1;");
  });
  small.add("in-call", [&] {
    return page_once(shell, "for (let i = 0; i < " + n + "; i++) await window.__quarn.invoke('bench_noop'); return 1;");
  });
  small.add("worker", [&] {
    return page_once(shell,
                     "for (let i = 0; i < " + n + "; i++) await window.__quarn.invoke('get_app_version'); return 1;");
  });
  small.run(kRounds);
  // Microseconds per call. For example, a run median of 0.2 s minus a 0.01 s empty run, divided by
  // 2000 calls, gives 95 us.
  auto per_call = [&](const char* name) { return (small.median_of(name) - empty_run) / kSmallCalls * 1e6; };
  std::printf("small round trip (%d sequential calls, per call; medians of %d interleaved rounds):\n", kSmallCalls,
              kRounds);
  std::printf("  %-58s %8.1f us\n", "bare: message with reply", per_call("bare"));
  std::printf("  %-58s %8.1f us  ratio %.2fx (goal <= 1.25x)\n", "invoke, in-call command", per_call("in-call"),
              per_call("in-call") / per_call("bare"));
  std::printf("  %-58s %8.1f us  ratio %.2fx\n", "invoke, worker command (get_app_version)", per_call("worker"),
              per_call("worker") / per_call("bare"));

  // ---- 20 MB up ---------------------------------------------------------------
  Rounds up;
  // Set false as soon as any "ours" up run fails to deliver the whole value; the printout then
  // flags it.
  bool up_ok = true;
  up.add("message", [&] {
    return page_once(shell, "await window.webkit.messageHandlers.bare.postMessage(window.big); return 1;");
  });
  up.add("post text", [&] {
    return page_once(shell,
                     "const r = await fetch('quarn://app/__bare/up', { method: 'POST', body: window.big });"
                     " await r.text(); return 1;");
  });
  up.add("post encoded", [&] {
    return page_once(shell,
                     "const r = await fetch('quarn://app/__bare/up', { method: 'POST', body: new "
                     "TextEncoder().encode(window.big) }); await r.text(); return 1;");
  });
  up.add("post bytes", [&] {
    return page_once(shell,
                     "const r = await fetch('quarn://app/__bare/up', { method: 'POST', body: window.bigBytes });"
                     " await r.text(); return 1;");
  });
  up.add("ours", [&] {
    // Reset so a size left over from another path cannot pass the check.
    sunk = 0;
    const double t = page_once(shell, "await window.__quarn.invoke('bench_sink', { s: window.big }); return 1;");
    up_ok = up_ok && sunk == kBigBytes;
    return t;
  });
  up.run(kRounds);
  auto up_time = [&](const char* name) { return up.median_of(name) - empty_run; };
  std::printf("20 MB string, page value -> native value (medians of %d interleaved rounds):\n", kRounds);
  print_rate("bare: script message (string)", up_time("message"), mb);
  print_rate("bare: POST, string body", up_time("post text"), mb);
  print_rate("bare: POST, TextEncoder bytes (encoding included)", up_time("post encoded"), mb);
  print_rate("bare: POST, bytes encoded beforehand (transport alone)", up_time("post bytes"), mb);
  print_rate("invoke(name, {s}) to the parsed value", up_time("ours"), mb);
  // Only the transports that carry the string itself compete. "post bytes" skips the encoding, so
  // it is reported on its own below.
  const double best_string_up = std::min({up_time("message"), up_time("post text"), up_time("post encoded")});
  // The name is found by exact equality with the minimum; on a tie the first match wins, in the
  // order message, POST text, TextEncoder.
  const char* best_up_name = best_string_up == up_time("message")     ? "script message"
                             : best_string_up == up_time("post text") ? "POST, string body"
                                                                      : "POST, TextEncoder bytes";
  // The ratio is bare over ours, so a value above 1 means the bridge was faster.
  std::printf("  ratio to the best bare transport of the string (%s): %.2fx (goal >= 0.80x)%s\n", best_up_name,
              best_string_up / up_time("ours"), up_ok ? "" : "  [value not received whole]");
  std::printf("  ratio to bytes encoded beforehand:              %.2fx\n", up_time("post bytes") / up_time("ours"));

  // ---- 20 MB down -------------------------------------------------------------
  Rounds down;
  down.add("reply", [&] {
    // Reading .length makes the page use the whole 20 MiB string answer.
    return page_once(shell, "return (await window.webkit.messageHandlers.bare.postMessage('down')).length;");
  });
  down.add("get", [&] {
    return page_once(shell, "const r = await fetch('quarn://app/__bare/down'); return (await r.text()).length;");
  });
  down.add("evaluate", [&] {
    // The baseline some shells use: the value spliced into script text.
    return seconds_of([&] { shell.run("return (" + json_string(big) + ").length;", 120); });
  });
  down.add("call", [&] {
    return seconds_of([&] {
      // Builds the argument dictionary {"s": big}. ref_sink takes ownership of the floating
      // result, so the unref after the call frees it.
      GVariantDict dict;
      g_variant_dict_init(&dict, nullptr);
      g_variant_dict_insert_value(&dict, "s", g_variant_new_string(big.c_str()));
      GVariant* args = g_variant_ref_sink(g_variant_dict_end(&dict));
      bool done = false;
      // The completion callback only sets done; spin_until runs the loop until then, or up to 120
      // s.
      webkit_web_view_call_async_javascript_function(
          shell.view(), "return s.length;", -1, args, nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer flag) {
            // The returned value is released unread; only completion is timed.
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (v != nullptr) g_object_unref(v);
            *static_cast<bool*>(flag) = true;
          },
          &done);
      WebViewShell::spin_until([&] { return done; }, 120);
      g_variant_unref(args);
    });
  });
  down.add("ours", [&] {
    // The previous run moved source_text away. Refilling it here, before page_once starts its
    // clock, keeps the copy out of the timing.
    source_text = big;
    return page_once(shell, "return (await window.__quarn.invoke('bench_source')).length;");
  });
  down.add("ours json", [&] {
    return page_once(shell, "return (await window.__quarn.invoke('bench_source_json')).length;");
  });
  down.add("ours rapidjson", [&] {
    return page_once(shell, "return (await window.__quarn.invoke('bench_source_rapidjson')).length;");
  });
  down.run(kRounds);
  auto down_time = [&](const char* name) { return down.median_of(name) - empty_run; };
  std::printf("20 MB string, native value -> page value (medians of %d interleaved rounds):\n", kRounds);
  print_rate("bare: script message reply (string)", down_time("reply"), mb);
  print_rate("bare: GET, r.text()", down_time("get"), mb);
  print_rate("bare: script text with the value spliced in", down_time("evaluate"), mb);
  print_rate("bare: function call with the value as argument", down_time("call"), mb);
  print_rate("invoke() text answer, native value to resolved value", down_time("ours"), mb);
  print_rate("  the same as a JSON answer (the program's writer)", down_time("ours json"), mb);
  print_rate("  the same as a JSON answer written by rapidjson::Writer", down_time("ours rapidjson"), mb);
  // The best of all four bare paths, including spliced script text and the function call.
  const double best_down =
      std::min({down_time("reply"), down_time("get"), down_time("evaluate"), down_time("call")});
  // Ties are resolved in the order call, reply, GET, then script text.
  const char* best_down_name = best_down == down_time("call")    ? "function call with the value as argument"
                               : best_down == down_time("reply") ? "script message reply"
                               : best_down == down_time("get")   ? "GET"
                                                                 : "script text";
  std::printf("  ratio to the best bare transport (%s): %.2fx (goal >= 0.90x)\n", best_down_name,
              best_down / down_time("ours"));
  // The same baseline against the two JSON-answer commands, which shows the cost of escaping
  // compared with the text answer.
  std::printf("  the same with the JSON answers: %.2fx (program's writer), %.2fx (rapidjson)\n",
              best_down / down_time("ours json"), best_down / down_time("ours rapidjson"));
  return 0;
}
