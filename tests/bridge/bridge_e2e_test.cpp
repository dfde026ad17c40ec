// The bridge in a real WebKitGTK window: a page of the app's own origin calls
// commands and sees values and error texts; other origins and sub-frames are
// refused and nothing runs; a hostile page learns no token; malformed and
// oversized messages, floods and closed windows leave the host standing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host/src/main/dispatch_command.h"
#include "shell/ipc/async_runtime.h"
#include "shell/bridge/bridge_page.h"
#include "shell/ipc/page_channel.h"
#include "shell/js/page_scripts.h"
#include "tests/bridge/web_view_shell.h"

namespace quarn::testing {
namespace {

using nlohmann::json;
using shell::CommandCall;

constexpr const char* kRefused =
    "Command test_count refused: only the app's own top-level page (quarn://app) may call native commands";
// The same as it reaches the page on the channel itself: kind '0', then the text.
const std::string kRefusedAnswer = std::string("0") + kRefused;

const char* kPage = "<!doctype html><html><body><p>app</p></body></html>";

// Sub-frames look for the bridge and its channel, try the channel if they find
// it, and try the reserved path without a token; then they report.
const char* kFrameProbe = R"(<!doctype html><html><body><script>
(async () => {
  const r = { origin: location.protocol, bridge: typeof window.__quarn };
  try {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarnIpc;
    r.answer = h ? await h.postMessage('\n1\nj\n{}\ntest_count') : 'no channel';
  } catch (e) { r.answer = 'threw: ' + String(e); }
  try {
    const response = await fetch('quarn://app/__quarn/call', { method: 'POST', body: new Blob(['{}']),
        headers: { 'content-type': 'application/x-quarn-json', 'x-quarn-command': 'test_count' } });
    r.post = response.status;
  } catch (e) { r.post = 'threw'; }
  parent.postMessage(r, '*');
})();
</script></body></html>)";

const char* kFrames = R"(<!doctype html><html><body><script>
window.frameReports = new Promise((resolve) => {
  const got = [];
  addEventListener('message', (e) => { got.push(e.data); if (got.length === 2) resolve(got); });
});
</script>
<iframe src="quarn://app/probe.html"></iframe>
<iframe src="quarnx://foreign/probe.html"></iframe>
</body></html>)";

class BridgeInWindow : public ::testing::Test {
 protected:
  static std::atomic<int> counted;

  void SetUp() override {
    counted = 0;
    host::testing::add_test_command("test_count", host::testing::Runs::in_call, [](CommandCall&) {
      ++counted;
      return Result<std::string>(std::string("null"));
    });
    host::testing::add_test_command("test_fast", host::testing::Runs::on_worker,
                                    [](CommandCall&) { return Result<std::string>(std::string("1")); });
    host::testing::add_test_command("test_size", host::testing::Runs::on_worker, [](CommandCall& c) {
      if (const auto* bytes = std::get_if<shell::RawBytes>(&c.arguments))
        return Result<std::string>(std::to_string(bytes->size()));
      const auto& doc = std::get<rapidjson::Document>(c.arguments);
      return Result<std::string>(std::to_string(doc["s"].GetStringLength()));
    });
    // A large string answer with everything JSON escapes, and a large record.
    host::testing::add_test_command("test_big_answer", host::testing::Runs::on_worker, [](CommandCall&) {
      std::string piece = "\\\"quote\\\" back\\\\slash\\nline \\u00e9 \xe7\xa0\x9a \\u2028 \\ud83d\\ude00 ";
      std::string text = "\"";
      for (int i = 0; i < 4000; ++i) text += piece;
      return Result<std::string>(text + "\"");
    });
    // Echoes of what a command received: the whole value, or the string `s`.
    host::testing::add_test_command("test_echo", host::testing::Runs::on_worker, [](CommandCall& c) {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      std::get<rapidjson::Document>(c.arguments).Accept(writer);
      return Result<std::string>(std::string(buffer.GetString(), buffer.GetSize()));
    });
    host::testing::add_test_command("test_echo_string", host::testing::Runs::on_worker, [](CommandCall& c) {
      const auto& s = std::get<rapidjson::Document>(c.arguments)["s"];
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      writer.String(s.GetString(), s.GetStringLength());
      return Result<std::string>(std::string(buffer.GetString(), buffer.GetSize()));
    });
    // Large answers whose text has no UTF-8 form: they travel as JSON instead.
    host::testing::add_test_command("test_lone_surrogate", host::testing::Runs::on_worker, [](CommandCall&) {
      return Result<std::string>("\"\\ud800" + std::string(70000, 'z') + "\"");
    });
    host::testing::add_test_command("test_bad_utf8", host::testing::Runs::on_worker, [](CommandCall&) {
      return Result<std::string>("\"" + std::string(70000, 'z') + "\xff\"");
    });
    shell_ = std::make_unique<WebViewShell>(shell::CommandRouter(
        [](CommandCall& call) {
          // "test_bytes" answers {n} bytes, byte i being i * 7 modulo 256.
          if (call.name == "test_bytes") {
            std::string bytes(std::get<rapidjson::Document>(call.arguments)["n"].GetUint(), '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
            call.reply.resolve_bytes(std::move(bytes));
            return true;
          }
          // "test_text" answers {n} times "a", a NUL when {nul}, U+00E9, U+781A,
          // U+1F600 as a text; with {bad}, then a stray byte, "|" and a cut sequence.
          if (call.name == "test_text") {
            const auto& args = std::get<rapidjson::Document>(call.arguments);
            const std::string unit =
                std::string("a\0", args["nul"].GetBool() ? 2 : 1) + "\xc3\xa9\xe7\xa0\x9a\xf0\x9f\x98\x80";
            std::string text;
            for (unsigned i = 0; i < args["n"].GetUint(); ++i) text += unit;
            if (args["bad"].GetBool()) text += "\xff|\xe7\xa0";
            call.reply.resolve_text(std::move(text));
            return true;
          }
          // "test_channel" sends {i} for i below {n} to the channel {to}, from a
          // worker when {worker}, then answers "sent".
          if (call.name == "test_channel") {
            auto channel = shell::take_channel(call, "to");
            if (!channel) {
              call.reply.reject(channel.error());
              return true;
            }
            const auto& args = std::get<rapidjson::Document>(call.arguments);
            const unsigned n = args["n"].GetUint();
            auto send = [channel = *channel, n, reply = std::make_shared<shell::Reply>(std::move(call.reply))] {
              for (unsigned i = 0; i < n; ++i) channel.send("{\"i\":" + std::to_string(i) + "}");
              reply->resolve("\"sent\"");
            };
            if (args["worker"].GetBool()) {
              shell::spawn_task(send);
            } else {
              send();
            }
            return true;
          }
          return host::dispatch_command(call);
        },
        [](std::string_view) -> shell::Plugin* { return nullptr; }, nullptr));
    shell_->add_page("/index.html", kPage);
    shell_->add_page("/other.html", kPage);
    shell_->add_page("/frames.html", kFrames);
    shell_->add_page("/probe.html", kFrameProbe);
  }
  void TearDown() override {
    shell_.reset();
    host::testing::clear_test_commands();
  }

  json run(const std::string& body, const char* world = nullptr) {
    const ScriptOutcome outcome = shell_->run(body, 60, world);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    if (!outcome.ok || outcome.json == "undefined") return nullptr;
    return json::parse(outcome.json);
  }
  // What only the shell itself can do: run code in the bridge's isolated world.
  json run_in_bridge_world(const std::string& body) { return run(body, shell::kBridgeWorld); }

  std::unique_ptr<WebViewShell> shell_;
};
std::atomic<int> BridgeInWindow::counted{0};

TEST_F(BridgeInWindow, AppPageGetsValuesAndErrorTexts) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const json out = run(R"(
    const q = window.__quarn, out = {};
    const fail = async (p) => { try { await p; return 'resolved'; } catch (e) { return e; } };
    out.labels = [q.windowLabel, q.webviewLabel];
    out.version = await q.invoke('get_app_version');
    out.unknown = await fail(q.invoke('Open_url', {}));
    out.pid = await fail(q.invoke('stop_backend', { pid: '70000' }));
    out.missing = await fail(q.invoke('keychain_get', { service: 'quarn-app' }));
    out.plugin = await fail(q.invoke('plugin:updater|check'));
    out.large = await q.invoke('test_size', { s: 'x'.repeat(300000) });
    out.bytes = await q.invoke('test_size', new Uint8Array(1000));
    out.bytesForArgs = await fail(q.invoke('open_url', new Uint8Array(3).buffer));
    out.count = await q.invoke('test_count');
    out.oddName = await fail(q.invoke('odd\nname\n', { s: 'a\nb' }));
    const piece = '"quote" back\\slash\nline \u00e9 \u781a \u2028 \ud83d\ude00 ';
    const big = await q.invoke('test_big_answer');
    out.bigAnswer = big === piece.repeat(4000) ? 'same' : 'differs: ' + big.slice(0, 80);
    return out;)");
  EXPECT_EQ(out["labels"], json::array({"main", "main"}));
  EXPECT_EQ(out["version"], "1.0.18");
  EXPECT_EQ(out["unknown"], "Command Open_url not found");
  EXPECT_EQ(out["pid"], "invalid args `pid` for command `stop_backend`: invalid type: string \"70000\", expected u32");
  EXPECT_EQ(out["missing"],
            "invalid args `account` for command `keychain_get`: command keychain_get missing required key account");
  EXPECT_EQ(out["plugin"], "plugin updater not found");
  EXPECT_EQ(out["large"], 300000);
  EXPECT_EQ(out["bytes"], 1000);
  EXPECT_EQ(out["bytesForArgs"],
            "invalid args `url` for command `open_url`: command open_url expected a value for key url but the IPC "
            "call used a bytes payload");
  EXPECT_EQ(out["count"], nullptr);
  EXPECT_EQ(out["oddName"], "Command odd\nname\n not found");
  EXPECT_EQ(out["bigAnswer"], "same");
  EXPECT_EQ(counted, 1);

  // The start script runs again in every new top-level document.
  ASSERT_TRUE(shell_->load("quarn://app/other.html"));
  EXPECT_EQ(run("return await window.__quarn.invoke('get_app_version');"), "1.0.18");
}

// Large strings travel beside the JSON on the way up and as strings on the way
// down; the values on both sides are the ones plain JSON would have given.
TEST_F(BridgeInWindow, LargeStringsKeepTheirExactValuesBothWays) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const json out = run(R"(
    const q = window.__quarn, out = {};
    const fail = async (p) => { try { await p; return 'resolved'; } catch (e) { return String(e); } };
    const wide = '"quote" back\\slash\nline \u00e9 \u781a \u2028 \ud83d\ude00 '.repeat(2000);
    const withNul = 'a\u0000b'.repeat(30000);
    const latin = 'x'.repeat(70000);
    const args = { s: wide, list: [latin, '\u0000small', '\u00000', '\u0000\u0000', { deep: withNul }],
                   ['\u0000key']: latin + '\u0000', n: 5 };
    out.echo = JSON.stringify(await q.invoke('test_echo', args)) === JSON.stringify(args);
    out.marker = JSON.stringify(await q.invoke('test_echo', { a: '\u00000' })) === JSON.stringify({ a: '\u00000' });
    out.wide = (await q.invoke('test_echo_string', { s: wide })) === wide;
    out.latin = (await q.invoke('test_echo_string', { s: latin })) === latin;
    out.nul = (await q.invoke('test_echo_string', { s: withNul })) === withNul;
    const lone = await q.invoke('test_lone_surrogate');
    out.loneAnswer = lone.length === 70001 && lone.charCodeAt(0) === 0xfffd;
    const bad = await q.invoke('test_bad_utf8');
    out.badUtf8 = bad.length === 70001 && bad.endsWith('\ufffd');
    const loneArgument = await q.invoke('test_echo_string', { s: 'z'.repeat(20000) + '\ud800' });
    out.loneArgument = loneArgument === 'z'.repeat(20000) + '\ufffd';
    out.keys = Object.keys(q);
    out.after = await q.invoke('get_app_version');
    return out;)");
  EXPECT_EQ(out["echo"], true);
  EXPECT_EQ(out["marker"], true);
  EXPECT_EQ(out["wide"], true);
  EXPECT_EQ(out["latin"], true);
  EXPECT_EQ(out["nul"], true);
  // Unpaired surrogates and invalid UTF-8 become U+FFFD, in answers as in arguments.
  EXPECT_EQ(out["loneAnswer"], true);
  EXPECT_EQ(out["badUtf8"], true);
  EXPECT_EQ(out["loneArgument"], true);
  EXPECT_EQ(out["keys"], json::array({"invoke", "callback", "uncallback", "windowLabel", "webviewLabel"}));
  EXPECT_EQ(out["after"], "1.0.18");
}

TEST_F(BridgeInWindow, OtherOriginsAreRefusedAndNothingRuns) {
  const std::string attempt = R"(
    const out = {};
    try { await window.__quarn.invoke('test_count'); out.invoke = 'resolved'; } catch (e) { out.invoke = e; }
    try { await window.__quarn.invoke('test_count', { s: 'y'.repeat(100000) }); out.large = 'resolved'; }
    catch (e) { out.large = String(e); }
    return out;)";
  // What the bridge's own world sends with the token it was given, or a guess.
  const std::string forged = R"(
    return await window.webkit.messageHandlers.quarnIpc.postMessage(
        '0123456789abcdef0123456789abcdef\n1\nj\n{}\ntest_count');)";
  for (const char* base : {"http://127.0.0.1:9/page.html", "quarnx://foreign/page.html", "quarn://app:8080/x"}) {
    SCOPED_TRACE(base);
    if (std::string(base).starts_with("quarnx:")) {
      shell_->add_page("/page.html", kPage);
      ASSERT_TRUE(shell_->load(base));
    } else {
      ASSERT_TRUE(shell_->load_html_as(kPage, base));
    }
    const json out = run(attempt);
    EXPECT_EQ(out["invoke"], kRefused);
    EXPECT_NE(out["large"], "resolved");
    EXPECT_EQ(run_in_bridge_world(forged), kRefusedAnswer);
  }
  EXPECT_EQ(counted, 0);
}

TEST_F(BridgeInWindow, SubFramesAreRefusedAndNothingRuns) {
  ASSERT_TRUE(shell_->load("quarn://app/frames.html"));
  const json reports = run("return await window.frameReports;");
  ASSERT_EQ(reports.size(), 2u);
  for (const json& r : reports) {
    EXPECT_EQ(r["bridge"], "undefined");
    // The channel lives in the bridge's world, which sub-frames do not have.
    EXPECT_EQ(r["answer"], "no channel");
    // Without the token the reserved path reads no body; another origin may
    // not even send one.
    EXPECT_EQ(r["post"], r["origin"] == "quarn:" ? json(403) : json("threw")) << r;
  }
  // Nor does the top-level page's own world.
  EXPECT_EQ(run("return typeof window.webkit?.messageHandlers?.quarnIpc;"), "undefined");
  EXPECT_EQ(counted, 0);
  // The top-level page still works.
  EXPECT_EQ(run("return await window.__quarn.invoke('test_count');"), nullptr);
  EXPECT_EQ(counted, 1);
}

// The channel checks every field of what reaches it, even from the bridge's
// own world; the reserved path reads no body without the token.
TEST_F(BridgeInWindow, MalformedMessagesAndForeignRequestsAreAnsweredWithoutHarm) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const std::string token = shell::bridge_page_of(shell_->view())->token();
  const json messages = run_in_bridge_world(R"(
    const h = window.webkit.messageHandlers.quarnIpc, out = {}, t = ')" + token + R"(';
    const call = (token, id, mode, args, name) => h.postMessage([token, id, mode, args, name].join('\n'));
    out.number = await h.postMessage(5);
    out.array = await h.postMessage([t, 1, 'j', '{}', 'test_count']);
    out.object = await h.postMessage({ text: t + '\n1\nj\n{}\ntest_count' });
    out.fewFields = await h.postMessage(t + '\n1\nj\ntest_count');
    out.hugeName = await call(t, 1, 'j', '{}', 'n'.repeat(100000));
    out.longName = await call(t, 1, 'j', '{}', 'n'.repeat(300));
    out.hugeToken = await call('t'.repeat(100), 1, 'j', '{}', 'test_count');
    out.noId = await call(t, 0, 'j', '{}', 'test_count');
    out.fractionId = await call(t, 1.5, 'j', '{}', 'test_count');
    out.badMode = await call(t, 1, 'x', '{}', 'test_count');
    out.badMark = await call(t, 1, 'm', '["\\u00007"]', 'test_count');
    return out;)");
  for (const char* key : {"number", "array", "object", "fewFields", "hugeName", "longName", "hugeToken", "noId",
                          "fractionId", "badMode", "badMark"})
    EXPECT_EQ(messages[key], "0malformed IPC message") << key;

  const json out = run(R"(
    const out = {};
    const post = async (init, path) => {
      const r = await fetch('quarn://app' + (path || '/__quarn/call'), init);
      return [r.status, await r.text()];
    };
    const headers = { 'x-quarn-token': 'f'.repeat(32), 'x-quarn-command': 'test_count' };
    out.blob = await post({ method: 'POST', headers: { ...headers, 'content-type': 'application/x-quarn-json' },
                            body: new Blob(['{}'], { type: 'application/x-quarn-json' }) });
    out.framedForged = await post({ method: 'POST', headers: { ...headers, 'content-type': 'application/x-quarn-framed' },
                                    body: '2 16384\n{}' + 'x'.repeat(16384) });
    const form = new FormData();
    form.append('f', new Blob(['{}']));
    out.form = await post({ method: 'POST', headers, body: form });
    out.get = await post({ method: 'GET' });
    out.otherPath = await post({ method: 'POST', headers, body: '{}' }, '/__quarn/elsewhere');
    out.after = await window.__quarn.invoke('get_app_version');
    return out;)");
  EXPECT_EQ(out["blob"], json::array({403, kRefused}));
  EXPECT_EQ(out["framedForged"], json::array({403, kRefused}));
  EXPECT_EQ(out["form"][0], 400);
  EXPECT_EQ(out["get"][0], 405);
  EXPECT_EQ(out["otherPath"][0], 404);
  EXPECT_EQ(out["after"], "1.0.18");
  EXPECT_EQ(counted, 0);
}

TEST_F(BridgeInWindow, AFloodOfCallsIsAnsweredOrRefusedButNeverHangs) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const json out = run(R"(
    const calls = [];
    for (let i = 0; i < 5000; i++) calls.push(window.__quarn.invoke('test_fast'));
    const settled = await Promise.allSettled(calls);
    const out = { resolved: 0, refused: 0, other: [] };
    for (const s of settled) {
      if (s.status === 'fulfilled' && s.value === 1) out.resolved++;
      else if (s.status === 'rejected' && String(s.reason).startsWith('too many calls in flight')) out.refused++;
      else out.other.push(String(s.reason));
    }
    out.after = await window.__quarn.invoke('test_fast');
    return out;)");
  EXPECT_EQ(out["resolved"].get<int>() + out["refused"].get<int>(), 5000) << out.dump();
  EXPECT_GE(out["resolved"].get<int>(), 512);
  EXPECT_EQ(out["other"], json::array());
  EXPECT_EQ(out["after"], 1);
}

TEST_F(BridgeInWindow, AnswersForAClosedWindowAreDropped) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> started{0}, finished{0};
  host::testing::add_test_command("test_gate", host::testing::Runs::on_worker, [&, open](CommandCall&) {
    ++started;
    open.wait();
    ++finished;
    return Result<std::string>("\"" + std::string(100000, 'l') + "\"");  // large: handed over
  });
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  // One call by message, one by request; neither is awaited.
  run(R"(window.__quarn.invoke('test_gate'); window.__quarn.invoke('test_gate', { s: 'z'.repeat(200000) });)");
  ASSERT_TRUE(WebViewShell::spin_until([&] { return started == 2; }, 20));
  shell_->close_window();
  WebViewShell::spin_until([] { return false; }, 0.2);
  gate.set_value();
  ASSERT_TRUE(WebViewShell::spin_until([&] { return finished == 2; }, 20));
  // The answers reach the main thread and are dropped there.
  WebViewShell::spin_until([] { return false; }, 0.5);
}


// A page whose scripts bend every built-in the bridge could touch, before its
// other scripts run and again after load, and note every value that passes
// through their hands. The page's calls still work, no script sees the page
// token, and posts that try every string seen as a token, with the bodies that
// crash the engine when read, are refused.
const char* kHostilePage = R"(<!doctype html><html><head><script>
// Everything that looks like a token in what passes through the bent built-ins.
window.seen = new Set();
window.noted = 0;
const original = { stringify: JSON.stringify, fetch: window.fetch, apply: Reflect.apply,
                   then: Promise.prototype.then, match: String.prototype.match };
window.originalFetch = original.fetch;
let noting = false;  // what note() itself sets off is not noted again
const note = (v) => {
  if (noting) return;
  noting = true;
  try {
    window.noted++;
    let text = typeof v === 'string' ? v : original.stringify(v);
    if (typeof text !== 'string') return;
    if (text.length > 100000) text = text.slice(0, 1000) + text.slice(-1000);
    for (const m of original.apply(original.match, text, [/[0-9a-f]{32}/g]) || []) window.seen.add(m);
  } catch (e) {
  } finally {
    noting = false;
  }
};
function bend() {
  for (const key of ['cache', 'mode', 'signal', 'headers', 'body', 'method', 'credentials', 'redirect',
                     'referrer', 'integrity', 'keepalive', 'priority', 'duplex', 'window', 'content-type',
                     'x-quarn-token', 'x-quarn-command', 'detail', 'bubbles', 'cancelable', 'composed',
                     'relatedTarget', 'then', 'token', 'toJSON']) {
    Object.defineProperty(Object.prototype, key, { configurable: true,
      get() { note(this); return undefined; }, set(v) { note(v); } });
  }
  Object.defineProperty(Object.prototype, Symbol.iterator, { configurable: true,
    get() { note(this); return undefined; } });
  Promise.prototype.then = function (a, b) {
    note(this);
    return original.apply(original.then, this, [(v) => { note(v); return a ? a(v) : v; }, b]);
  };
  window.fetch = function (url, init) {
    note(url);
    note(init);
    return original.apply(original.fetch, window, [url, init]);
  };
  window.Headers = function (init) { note(init); };
  for (const name of ['bind', 'apply', 'call']) {
    const fn = Function.prototype[name];
    Function.prototype[name] = function (...args) { note(args); return original.apply(fn, this, args); };
  }
  const stringify = JSON.stringify, parse = JSON.parse;
  JSON.stringify = function (...args) { note(args); return original.apply(stringify, JSON, args); };
  JSON.parse = function (...args) { note(args); return original.apply(parse, JSON, args); };
  for (const name of ['dispatchEvent', 'addEventListener']) {
    const fn = EventTarget.prototype[name];
    EventTarget.prototype[name] = function (...args) {
      note(args); try { note(args[0].detail); } catch (e) {}
      return original.apply(fn, this, args);
    };
  }
}
bend();
addEventListener('load', bend);
</script></head><body>hostile</body></html>)";

TEST_F(BridgeInWindow, AHostilePageLearnsNoTokenAndCannotMakeTheHostReadABody) {
  shell_->add_page("/hostile.html", kHostilePage);
  ASSERT_TRUE(shell_->load("quarn://app/hostile.html"));
  const std::string token = shell::bridge_page_of(shell_->view())->token();
  const json out = run(R"(
    const q = window.__quarn, out = {};
    out.small = await q.invoke('test_echo', { a: 'b' });
    out.large = await q.invoke('test_size', { s: 'x'.repeat(300000) });
    out.framed = await q.invoke('test_echo_string', { s: 'y'.repeat(70000), t: 1 }) === 'y'.repeat(70000);
    out.bytes = await q.invoke('test_size', new Uint8Array(1000));
    out.bigAnswer = (await q.invoke('test_big_answer')).length;
    const candidates = [...window.seen, '0'.repeat(32)];
    out.seen = [...window.seen];
    out.noted = window.noted;
    out.refused = 0;
    out.other = [];
    for (const t of candidates) {
      const form = new FormData();
      form.append('f', new Blob(['{}']));
      for (const body of [new Blob(['{}'], { type: 'application/x-quarn-json' }), form]) {
        const headers = { 'x-quarn-token': t, 'x-quarn-command': 'test_count',
                          'content-type': 'application/x-quarn-json' };
        const r = await window.originalFetch('quarn://app/__quarn/call', { method: 'POST', body, headers });
        if (r.status === 403) out.refused++; else out.other.push(r.status);
      }
    }
    out.after = await q.invoke('get_app_version');
    return out;)");
  EXPECT_EQ(out["small"], json({{"a", "b"}}));
  EXPECT_EQ(out["large"], 300000);
  EXPECT_EQ(out["framed"], true);
  EXPECT_EQ(out["bytes"], 1000);
  EXPECT_GT(out["bigAnswer"].get<int>(), 100000);
  EXPECT_GT(out["noted"].get<int>(), 0);  // the bent built-ins did run
  for (const json& candidate : out["seen"]) EXPECT_NE(candidate, token);
  EXPECT_GE(out["refused"].get<int>(), 2);
  EXPECT_EQ(out["other"], json::array());
  EXPECT_EQ(out["after"], "1.0.18");
  EXPECT_EQ(counted, 0);
}

// A size this process reports in /proc/self/status: "VmRSS:" (resident now) or
// "VmHWM:" (the peak), in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return -1;
}

// 400 Mi characters of "é" are 800 MiB of UTF-8. The page's invoke refuses
// them itself; on the channel the host refuses them on the length the engine
// reports, with the token or without, and never converts them.
TEST_F(BridgeInWindow, OversizedCallsAreRefusedWithoutConvertingThem) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const std::string token = shell::bridge_page_of(shell_->view())->token();
  run("window.huge = '\u00e9'.repeat(400 * 1024 * 1024); return 1;");
  run_in_bridge_world("window.huge = '\u00e9'.repeat(400 * 1024 * 1024); return 1;");
  // The host's growth while `body` runs, in MiB, from its resident size to its peak.
  auto growth = [&](const std::string& body, const char* world, json& answer) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = status_kib("VmRSS:");
    answer = run(body, world);
    return (status_kib("VmHWM:") - before) / 1024;
  };
  json answer;
  const long by_page = growth("return await window.__quarn.invoke('test_count', { s: window.huge }).catch((e) => e);",
                              nullptr, answer);
  EXPECT_EQ(answer, "invalid args for command `test_count`: the arguments are too large");
  // The engine's own cost: the same message to a bare handler of this test.
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(shell_->view());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bareSink", shell::kBridgeWorld);
  g_signal_connect(manager, "script-message-with-reply-received::bareSink",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     JSCValue* done = jsc_value_new_string(jsc_value_get_context(value), "done");
                     webkit_script_message_reply_return_value(reply, done);
                     g_object_unref(done);
                     return TRUE;
                   }),
                   nullptr);
  const std::string bare =
      "return await window.webkit.messageHandlers.bareSink.postMessage('t\\n1\\nj\\n' + window.huge);";
  growth(bare, shell::kBridgeWorld, answer);  // the first message also sets up the engine's side
  const long engine = growth(bare, shell::kBridgeWorld, answer);
  EXPECT_EQ(answer, "done");
  const std::string post = "return await window.webkit.messageHandlers.quarnIpc.postMessage(";
  const long wrong_token =
      growth(post + "'f'.repeat(32) + '\\n1\\nj\\n' + window.huge + '\\ntest_count');", shell::kBridgeWorld, answer);
  EXPECT_EQ(answer, "0malformed IPC message");
  const long right_token =
      growth(post + "'" + token + "\\n1\\nj\\n' + window.huge + '\\ntest_count');", shell::kBridgeWorld, answer);
  EXPECT_EQ(answer, "0malformed IPC message");
  // The engine brings each message's string into this process; converting it
  // to UTF-8 as well would add 800 MiB more.
  EXPECT_LT(by_page, 100);
  EXPECT_LT(wrong_token, engine + 400);
  EXPECT_LT(right_token, engine + 400);
  EXPECT_EQ(run("return await window.__quarn.invoke('get_app_version');"), "1.0.18");
  EXPECT_EQ(counted, 0);
}

// Every lone surrogate in a call's arguments is taken as U+FFFD, whichever way
// the call travels: the secret stored is the one read back.
TEST_F(BridgeInWindow, LoneSurrogatesBecomeReplacementCharactersOnEveryTransport) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const std::string service = "quarn-bridge-e2e-" + std::to_string(getpid());
  const json out = run(R"(
    const q = window.__quarn, service = ')" + service + R"(', out = {};
    const lone = 'a\ud800b\udc00c\ud83d\ude00';
    const cases = {
      message: { service, account: lone, secret: lone },
      // Too large for a message: a POST of the JSON.
      post: { service, account: 'post' + lone, secret: lone + 'p'.repeat(80000) },
      // A well-formed large string travels beside the JSON, the lone ones in it.
      framed: { service, account: 'framed' + lone, secret: 'f'.repeat(20000) + 'a', note: lone },
    };
    for (const [name, args] of Object.entries(cases)) {
      await q.invoke('keychain_set', args);
      // toWellFormed: each lone surrogate replaced by U+FFFD.
      const account = args.account.toWellFormed();
      const got = await q.invoke('keychain_get', { service, account });
      out[name] = got === args.secret.toWellFormed() && got.includes('\ufffd') === args.secret.includes('\ud800')
          ? 'same' : 'differs';
      await q.invoke('keychain_delete', { service, account });
    }
    return out;)");
  EXPECT_EQ(out, json({{"message", "same"}, {"post", "same"}, {"framed", "same"}}));
}

// Byte answers reach the page as ArrayBuffers, small and large, whichever way
// the call came; a parked answer is fetched once, by its ticket only.
TEST_F(BridgeInWindow, ByteAnswersArriveAsArrayBuffers) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const json out = run(R"(
    const q = window.__quarn, out = {};
    const check = (b, n) => b instanceof ArrayBuffer && b.byteLength === n &&
        new Uint8Array(b).every((v, i) => v === ((i * 7) & 255));
    for (const n of [0, 100, 70000, 3000000]) {
      out['message' + n] = check(await q.invoke('test_bytes', { n }), n);
      out['request' + n] = check(await q.invoke('test_bytes', { n, pad: 'p'.repeat(100000) }), n);
    }
    out.guess = (await fetch('quarn://app/__quarn/answer?' + '0'.repeat(32))).status;
    return out;)");
  for (const char* key : {"message0", "message100", "message70000", "message3000000", "request0", "request100",
                          "request70000", "request3000000"})
    EXPECT_EQ(out[key], true) << key;
  EXPECT_EQ(out["guess"], 404);
}

// Text answers reach the page as the strings themselves, small and large (a
// large one without a NUL handed over whole), whichever way the call came: a
// NUL and every width kept, each ill-formed sequence one U+FFFD.
TEST_F(BridgeInWindow, TextAnswersArriveAsTheStringsThemselves) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const json out = run(R"(
    const q = window.__quarn, out = [];
    for (const n of [0, 3, 20000]) {
      for (const nul of [false, true]) {
        for (const bad of [false, true]) {
          const expected = ('a' + (nul ? '\u0000' : '') + '\u00e9\u781a\ud83d\ude00').repeat(n) +
                           (bad ? '\ufffd|\ufffd' : '');
          const viaMessage = await q.invoke('test_text', { n, nul, bad });
          const viaRequest = await q.invoke('test_text', { n, nul, bad, pad: 'p'.repeat(100000) });
          if (viaMessage !== expected || viaRequest !== expected) {
            out.push([n, nul, bad, viaMessage.length, viaRequest.length]);
          }
        }
      }
    }
    return out;)");
  EXPECT_EQ(out, json::array());
}

// A command streams messages to the page through a channel it was passed: all
// of them, in order, before its answer, from a worker or from the main thread.
TEST_F(BridgeInWindow, ChannelsDeliverInOrderBeforeTheAnswer) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const json out = run(R"(
    const q = window.__quarn, out = {};
    for (const worker of [true, false]) {
      const got = [];
      const id = q.callback((m) => got.push(m.i));
      const answer = await q.invoke('test_channel', { to: { quarnChannel: id }, n: 300, worker });
      out[worker ? 'worker' : 'main'] = [answer, got.length, got.every((v, i) => v === i)];
      q.uncallback(id);
    }
    const fail = (p) => p.then(() => 'resolved', (e) => e);
    out.notAChannel = await fail(q.invoke('test_channel', { to: 5, n: 1, worker: false }));
    out.missing = await fail(q.invoke('test_channel', { n: 1, worker: false }));
    // Messages for a callback the page no longer has are dropped.
    const gone = q.callback(() => { out.called = true; });
    q.uncallback(gone);
    out.dropped = await q.invoke('test_channel', { to: { quarnChannel: gone }, n: 3, worker: false });
    return out;)");
  // The global API's Channel travels the same way.
  const json api = run(std::string(shell::page_scripts::global_api_scripts()[0]) + R"(
    const { core } = window.__QUARN__, got = [];
    const channel = new core.Channel((m) => got.push(m.i));
    const answer = await core.invoke('test_channel', { to: channel, n: 300, worker: true });
    channel.close();
    const travels = JSON.stringify(channel) === '{"quarnChannel":' + channel.id + '}';
    return [answer, got.length, got.every((v, i) => v === i), travels];)");
  EXPECT_EQ(api, json::array({"sent", 300, true, true}));
  EXPECT_EQ(out["worker"], json::array({"sent", 300, true}));
  EXPECT_EQ(out["main"], json::array({"sent", 300, true}));
  EXPECT_EQ(out["notAChannel"],
            "invalid args `to` for command `test_channel`: invalid type: integer `5`, expected a channel");
  EXPECT_EQ(out["missing"],
            "invalid args `to` for command `test_channel`: command test_channel missing required key to");
  EXPECT_EQ(out["dropped"], "sent");
  EXPECT_FALSE(out.contains("called"));
}

}  // namespace
}  // namespace quarn::testing
