// The global API object in the real shell's pages: every namespace a property
// with a value only; none in sub-frames; none with the global-API switch off,
// where the bridge still works; events, once and unlisten through it; mocks;
// and the creator's start scripts after the shell's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/window/window_ref.h"
#include "tests/groups/expect_runs.h"
#include "tests/groups/shell_harness.h"

namespace quarn::testing {
namespace {

using nlohmann::json;

// Runs the script body in the named window and parses its JSON result. A failed run is recorded as
// a test failure and gives a null json, and so does the text "undefined", which json::parse would
// throw on. Either way the caller's comparisons fail cleanly.
json eval_json(ShellHarness& shell, const std::string& label, const std::string& body) {
  const ScriptOutcome outcome = shell.eval(label, body);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  return outcome.ok && outcome.json != "undefined" ? json::parse(outcome.json) : json();
}

TEST(GlobalApi, EveryNamespaceIsAPropertyWithAValueOnlyAndFrozen) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    // A data property has 'value' in its descriptor and an accessor does not. The assignment and
    // the delete sit in try blocks so that a TypeError in strict code cannot end the script, and
    // kept then shows whether api.window survived both.
    const json out = eval_json(shell, "main", R"(
      const api = window.__QUARN__, out = { names: Object.keys(api), loose: [] };
      for (const name of Object.keys(api)) {
        const d = Object.getOwnPropertyDescriptor(api, name);
        if (!('value' in d) || d.writable || d.configurable || !Object.isFrozen(d.value)) out.loose.push(name);
      }
      const window_ = api.window;
      try { api.window = {}; } catch (e) {}
      try { delete api.window; } catch (e) {}
      out.kept = api.window === window_;
      out.bridge = typeof window.__quarn.invoke;
      out.version = await api.core.invoke('plugin:app|version');
      return out;)");
    // Only checks that each listed name is present, so extra namespaces on the object do not fail
    // this test.
    for (const char* name : {"app", "core", "dpi", "event", "fs", "mocks", "path", "process", "shell", "updater",
                             "webview", "webviewWindow", "window"}) {
      EXPECT_NE(std::find(out["names"].begin(), out["names"].end(), name), out["names"].end()) << name;
    }
    // An empty list means every key of the object passed the descriptor check, not just the
    // thirteen named above.
    EXPECT_EQ(out["loose"], json::array());
    EXPECT_EQ(out["kept"], true);
    EXPECT_EQ(out["bridge"], "function");
    EXPECT_EQ(out["version"], "1.0.18");
  }));
}

TEST(GlobalApi, ASubFrameFindsNeitherTheGlobalApiObjectNorTheBridge) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    const json out = eval_json(shell, "main", R"(
      const frame = document.createElement('iframe');
      const loaded = new Promise((resolve) => frame.addEventListener('load', resolve));
      frame.src = 'quarn://app/index.html';
      document.body.appendChild(frame);
      await loaded;
      const w = frame.contentWindow;
      return [typeof w.__QUARN__, typeof w.__quarn, typeof w.webkit?.messageHandlers?.quarnIpc,
              typeof window.__QUARN__];)");
    // "object" for the parent shows the object exists in the page that made the frame, so the
    // three undefined values come from the child frame itself.
    EXPECT_EQ(out, json::array({"undefined", "undefined", "undefined", "object"}));
  }));
}

TEST(GlobalApi, WithTheSwitchOffTheObjectIsAbsentAndTheBridgeWorks) {
  ShellHarness::Options options;
  // Clearing global_api_scripts along with the switch stops the scripts that build the object from
  // being injected at all. The harness's invoke answers "ok" followed by the value's JSON text.
  options.adjust_context = [](shell::AppContext& context) {
    context.configuration.with_global_api = false;
    context.global_api_scripts = std::nullopt;
  };
  EXPECT_RUNS(ShellHarness::run(options, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    EXPECT_EQ(eval_json(shell, "main", "return typeof window.__QUARN__;"), "undefined");
    EXPECT_EQ(shell.invoke("main", "plugin:app|version"), "ok \"1.0.18\"");
  }));
}

// The UI's own calls: listen in one window, emit and emitTo in another.
TEST(GlobalApi, EventsThroughTheObjectWithOnceAndUnlisten) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    // A second window lets the test tell which window a broadcast reaches and which a targeted
    // emit reaches.
    ASSERT_TRUE(shell.open_window("notebook", "/notebook-standalone?projectId=7"));
    const char* listen = R"(
      const { event } = window.__QUARN__;
      window.got = [];
      window.stop = await event.listen('skill:command-inject', (e) => window.got.push(e.payload));
      await event.once('skill:command-inject', (e) => window.got.push('once ' + e.payload));
      return typeof window.stop;)";
    ASSERT_EQ(eval_json(shell, "notebook", listen), "function");
    ASSERT_EQ(eval_json(shell, "main", listen), "function");
    EXPECT_EQ(eval_json(shell, "main", R"(
      const { event } = window.__QUARN__;
      await event.emit('skill:command-inject', 'all');
      await event.emitTo('notebook', 'skill:command-inject', 'notebook');
      await event.emitTo({ label: 'notebook' }, 'skill:command-inject', 'object');
      return 'sent';)"),
              "sent");
    const std::string got = "return window.got;";
    // Waits until the notebook holds four payloads: emit reaches both windows, while emitTo by
    // string label and by an object with a label reaches only the notebook. The listener was
    // registered before once, so "all" comes before "once all".
    ASSERT_TRUE(shell.spin_until([&] { return eval_json(shell, "notebook", got).size() == 4; }, 10));
    EXPECT_EQ(eval_json(shell, "notebook", got), json::array({"all", "once all", "notebook", "object"}));
    EXPECT_EQ(eval_json(shell, "main", got), json::array({"all", "once all"}));

    // Calling stop twice must not throw. The notebook's once handler has already fired, so after
    // stop the page should listen to nothing, which page_listens confirms.
    EXPECT_EQ(eval_json(shell, "notebook", "await window.stop(); await window.stop(); return 'stopped';"), "stopped");
    EXPECT_FALSE(shell.app().events().page_listens("notebook", "skill:command-inject"));
    // The late emit reaches main's remaining listener but not its spent once handler, and the
    // notebook's count stays at four.
    EXPECT_EQ(eval_json(shell, "main",
                        "await window.__QUARN__.event.emit('skill:command-inject', 'late'); return window.got;"),
              json::array({"all", "once all", "late"}));
    EXPECT_EQ(eval_json(shell, "notebook", got).size(), 4u);
    // A name containing a space is refused as an argument error on the event key of the listen
    // command, and the promise rejects with that text.
    EXPECT_EQ(eval_json(shell, "main", R"(
      try { await window.__QUARN__.event.listen('bad name', () => {}); return 'listened'; }
      catch (e) { return String(e); })"),
              "invalid args `event` for command `listen`: \"bad name\" is no event name: letters, digits, \"-\", "
              "\"/\", \":\" and \"_\"");
  }));
}

TEST(GlobalApi, MocksAnswerTheObjectsCallsUntilCleared) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    // seen holds only is_maximized, so reading the label made no call. After reset, isMaximized
    // and the label come from the real window, and the version arrives by the object and the raw
    // bridge alike.
    EXPECT_EQ(eval_json(shell, "main", R"(
      const { mocks, window: w, app } = window.__QUARN__;
      const seen = [];
      mocks.answerCalls((cmd, args) => { seen.push(cmd); return cmd === 'plugin:window|is_maximized' ? 'mocked' : null; });
      mocks.pretendWindow('notebook');
      const out = [await w.getCurrentWindow().isMaximized(), w.getCurrentWindow().label, seen.join(' ')];
      mocks.reset();
      out.push(await w.getCurrentWindow().isMaximized(), w.getCurrentWindow().label, await app.getVersion());
      out.push(await window.__quarn.invoke('plugin:app|version'));
      return out;)"),
              json::array({"mocked", "notebook", "plugin:window|is_maximized", false, "main", "1.0.18", "1.0.18"}));
  }));
}

// The creator's start scripts run after the shell's: the bridge, the plug-ins'
// and the global API are there when they start; sub-frames get none of them.
TEST(GlobalApi, TheCreatorsScriptsRunAfterTheShellsOwn) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    // Copies the first configured window under a new label. Its start script records, when it
    // runs, the types of the bridge, the object and the updater namespace, so "object" for all
    // three means the shell's scripts ran first.
    shell::WindowDefinition definition = shell.app().context().configuration.windows.at(0);
    definition.label = "scripted";
    definition.initialization_scripts = {
        "window.seenAtStart = [typeof window.__quarn, typeof window.__QUARN__, typeof window.__QUARN__?.updater];"};
    ASSERT_TRUE(shell.app().create_window(definition).ok());
    ASSERT_TRUE(shell.wait_loaded("scripted"));
    EXPECT_EQ(eval_json(shell, "scripted", "return window.seenAtStart;"), json::array({"object", "object", "object"}));
    // A frame in the scripted window gets no seenAtStart, so the creator's start scripts do not
    // run in sub-frames.
    EXPECT_EQ(eval_json(shell, "scripted", R"(
      const frame = document.createElement('iframe');
      const loaded = new Promise((resolve) => frame.addEventListener('load', resolve));
      frame.src = 'quarn://app/index.html';
      document.body.appendChild(frame);
      await loaded;
      return typeof frame.contentWindow.seenAtStart;)"),
              "undefined");
  }));
}

}  // namespace
}  // namespace quarn::testing
