// The bridge in a real WebKitGTK window: a page of the app's own origin calls
// commands and sees values and error texts; other origins and sub-frames are
// refused and nothing runs; malformed messages, floods and closed windows leave
// the host standing.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <nlohmann/json.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host/src/main/dispatch_command.h"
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

// Sub-frames try the channel directly (they get no bridge object) and report.
const char* kFrameProbe = R"(<!doctype html><html><body><script>
(async () => {
  const r = { bridge: typeof window.__quarn };
  try {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarnIpc;
    r.answer = h ? await h.postMessage('\n1\n{}\ntest_count') : 'no channel';
  } catch (e) { r.answer = 'threw: ' + String(e); }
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
        [](CommandCall& call) { return host::dispatch_command(call); },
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

  json run(const std::string& body) {
    const ScriptOutcome outcome = shell_->run(body);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    if (!outcome.ok || outcome.json == "undefined") return nullptr;
    return json::parse(outcome.json);
  }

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
    out.loneAnswer = lone.length === 70001 && lone.charCodeAt(0) === 0xd800;
    const bad = await q.invoke('test_bad_utf8');
    out.badUtf8 = bad.length === 70001 && bad.endsWith('\ufffd');
    out.loneArgument = await fail(q.invoke('test_echo', { s: 'z'.repeat(20000) + '\ud800' }));
    out.take = q.take('not the token', 1, 'forged');
    out.keys = Object.keys(q);
    out.after = await q.invoke('get_app_version');
    return out;)");
  EXPECT_EQ(out["echo"], true);
  EXPECT_EQ(out["marker"], true);
  EXPECT_EQ(out["wide"], true);
  EXPECT_EQ(out["latin"], true);
  EXPECT_EQ(out["nul"], true);
  EXPECT_EQ(out["loneAnswer"], true);
  EXPECT_EQ(out["badUtf8"], true);  // repaired, not lost
  // Kept in the JSON, an unpaired surrogate is refused as ever.
  EXPECT_TRUE(out["loneArgument"].get<std::string>().starts_with(
      "invalid args for command `test_echo`: the arguments are not valid JSON"))
      << out["loneArgument"];
  EXPECT_EQ(out["take"], false);
  EXPECT_EQ(out["keys"], json::array({"invoke", "windowLabel", "webviewLabel"}));
  EXPECT_EQ(out["after"], "1.0.18");
}

TEST_F(BridgeInWindow, OtherOriginsAreRefusedAndNothingRuns) {
  const std::string attempt = R"(
    const out = {};
    try { await window.__quarn.invoke('test_count'); out.invoke = 'resolved'; } catch (e) { out.invoke = e; }
    try { await window.__quarn.invoke('test_count', { s: 'y'.repeat(100000) }); out.large = 'resolved'; }
    catch (e) { out.large = String(e); }
    out.forged = await window.webkit.messageHandlers.quarnIpc.postMessage(
        '0123456789abcdef0123456789abcdef\n1\n{}\ntest_count');
    return out;)";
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
    EXPECT_EQ(out["forged"], kRefusedAnswer);
    EXPECT_NE(out["large"], "resolved");
  }
  EXPECT_EQ(counted, 0);
}

TEST_F(BridgeInWindow, SubFramesAreRefusedAndNothingRuns) {
  ASSERT_TRUE(shell_->load("quarn://app/frames.html"));
  const json reports = run("return await window.frameReports;");
  ASSERT_EQ(reports.size(), 2u);
  for (const json& r : reports) {
    EXPECT_EQ(r["bridge"], "undefined");
    // Either the channel is not offered to the frame, or the call is refused.
    if (r["answer"] != "no channel") {
      EXPECT_EQ(r["answer"], kRefusedAnswer);
    }
  }
  EXPECT_EQ(counted, 0);
  // The top-level page still works.
  EXPECT_EQ(run("return await window.__quarn.invoke('test_count');"), nullptr);
  EXPECT_EQ(counted, 1);
}

TEST_F(BridgeInWindow, MalformedMessagesAndForeignRequestsAreAnsweredWithoutHarm) {
  ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  const json out = run(R"(
    const h = window.webkit.messageHandlers.quarnIpc, out = {};
    out.number = await h.postMessage(5);
    out.string = await h.postMessage('get_app_version');
    out.object = await h.postMessage({ t: 'x', n: 'test_count', a: '{}', i: 1 });
    out.fewFields = await h.postMessage('x\n1\ntest_count');
    out.hugeName = await h.postMessage('x\n1\n{}\n' + 'n'.repeat(100000));
    out.hugeToken = await h.postMessage('t'.repeat(100) + '\n1\n{}\ntest_count');
    out.framedNoString = await h.postMessage([5, []]);
    out.framedEmpty = await h.postMessage([]);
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
  for (const char* key : {"number", "string", "object", "fewFields", "hugeName", "hugeToken", "framedNoString",
                          "framedEmpty"})
    EXPECT_EQ(out[key], "0malformed IPC message") << key;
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

}  // namespace
}  // namespace quarn::testing
