// The shell plug-in's open command and link opener: the address pattern as a
// table, the program list, and clicks in a real page reaching the opener (a
// recording stand-in here, never a real browser).
#include <gtest/gtest.h>

#include <mutex>

#include "shell/js/page_scripts.h"
#include "shell/plugins/shell/open_rules.h"
#include "shell/plugins/shell/shell_plugin.h"
#include "tests/plugins/plugin_window.h"

namespace quarn::testing {
namespace {

using nlohmann::json;
using shell::plugins::refuse_unlisted_program;
using shell::plugins::refuse_unmatched_address;

TEST(ShellOpenPattern, AcceptsWebMailAndTelephoneAddressesOnly) {
  const char* matching[] = {
      "https://example.com/help/video?t=1#x", "http://127.0.0.1:8000/", "mailto:writer@example.com",
      "tel:0123456789",
      // \w is a word character of any script.
      "https://例子.测试/",
  };
  // No refusal comes back as std::nullopt. Streaming the address names the failing case in the
  // test output.
  for (const char* address : matching) EXPECT_EQ(refuse_unmatched_address(address), std::nullopt) << address;

  const std::string near_misses[] = {
      "https://", "https://a",  // \w+ and then at least one more character
      "javascript:alert(1)", "file:///etc/passwd", "data:text/html,<b>x</b>", "ftp://example.com",
      "HTTPS://EXAMPLE.COM", "Mailto:writer@example.com", "TEL:0123", " https://example.com",
      "https:/example.com", "https://-example.com", "mailto:", "tel:+49123", "quarn://app/index.html", "",
      std::string("https://example.com\0javascript:x", 32), "https://ex\xff\xfe.com",
  };
  // Every near miss gets this same text, whatever part of the pattern it misses.
  const std::string refusal =
      "shell open refused: the address does not match the allowed pattern "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  for (const std::string& address : near_misses) {
    EXPECT_EQ(refuse_unmatched_address(address), refusal) << address;
  }
}

TEST(ShellOpenPattern, AVeryLongAddressIsMatchedWithoutExhaustingTheStack) {
  // 64 << 20 puts 67108864 'a' characters after the host. The test passes only if the match
  // finishes and still accepts the address.
  EXPECT_EQ(refuse_unmatched_address("https://example.com/" + std::string(64 << 20, 'a')), std::nullopt);
}

TEST(ShellOpenPrograms, OnlyListedProgramsMayOpenAnAddress) {
  for (const char* program : {"xdg-open", "firefox", "chromium", "google-chrome"}) {
    EXPECT_EQ(refuse_unlisted_program(program), std::nullopt) << program;
  }
  // Names are compared whole: a path to a listed program, a listed name with arguments, and the
  // empty string are all refused.
  for (const char* program : {"sh", "/usr/bin/firefox", "firefox --new-window", "bash", ""}) {
    EXPECT_EQ(refuse_unlisted_program(program),
              "shell open refused: the program \"" + std::string(program) +
                  "\" is not one of xdg-open, firefox, chromium, google-chrome")
        << program;
  }
}

// What the stand-in opener was asked to open, in order.
class OpenLog {
 public:
  shell::plugins::AddressOpener opener() {
    // The closure keeps `this`, so this OpenLog must outlive every plug-in given the opener.
    return [this](const std::string& address, const std::optional<std::string>& program) -> Status {
      // Link clicks open on workers of their own, so appends can come from several threads at
      // once.
      std::lock_guard lock(mutex_);
      // A call is logged as "program address", or as the bare address when no program was given.
      calls_.push_back(program ? *program + " " + address : address);
      // Any address containing "fail" is refused, so the tests can see how an opener failure is
      // reported to the page.
      if (address.find("fail") != std::string::npos) return error("no handler for this address");
      return ok_status();
    };
  }
  // Returns a copy taken under the lock, so a caller can read while workers still append.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class ShellOpenInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    // The shell plug-in takes its opener when it is made, so every open in these tests reaches
    // log_.
    plugins.push_back(shell::plugins::make_shell_plugin(log_.opener()));
    window_ = std::make_unique<PluginWindow>(std::move(plugins));
    // Nothing else is added to the page, so the link opener used in the click test must come in
    // through these start scripts.
    for (std::string_view script : window_->app().find_plugin("shell")->page_scripts()) {
      window_->add_start_script(script);
    }
  }

  // Declared before window_, so it is destroyed after it. The window's plug-in holds a closure
  // pointing at log_.
  OpenLog log_;
  std::unique_ptr<PluginWindow> window_;
};

TEST_F(ShellOpenInWindow, TheOpenCommandChecksItsArgumentsBeforeAnythingStarts) {
  ASSERT_TRUE(window_->load());
  // The helper turns a rejection into "error: " text, so one array records every outcome in call
  // order.
  const json out = window_->run(R"(
    const open = (args) => window.__quarn.invoke('plugin:shell|open', args).then(v => v, e => 'error: ' + e);
    return [
      await open({ path: 'https://example.com/a' }),
      await open({ path: 'mailto:writer@example.com', with: 'firefox' }),
      await open({ path: 'javascript:alert(1)' }),
      await open({ path: 'https://example.com/a', with: 'sh' }),
      await open({}),
      await open({ path: 'https://example.com/fail' }),
    ];)");
  const std::string refused =
      "error: shell open refused: the address does not match the allowed pattern "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  // Successful opens resolve to undefined and show up as null. The fifth call has no path, and the
  // sixth wraps the opener's own error after "failed to open <address>: ".
  EXPECT_EQ(out, json::array({nullptr, nullptr, refused,
                              "error: shell open refused: the program \"sh\" is not one of xdg-open, firefox, "
                              "chromium, google-chrome",
                              "error: invalid args `path` for command `open`: command open missing required key path",
                              "error: failed to open https://example.com/fail: no handler for this address"}));
  // Only three calls reached the opener. The pattern refusal, the program refusal and the missing
  // path were all stopped before opening, while the failing address did reach it.
  EXPECT_EQ(log_.calls(), (std::vector<std::string>{"https://example.com/a", "firefox mailto:writer@example.com",
                                                    "https://example.com/fail"}));
}

TEST_F(ShellOpenInWindow, TheLinkOpenerSendsBlankTargetedLinksToTheOpener) {
  ASSERT_TRUE(window_->load(R"(
    <a id="video" href="https://example.com/help/video" target="_blank"><span><b id="inside">video</b></span></a>
    <a id="mail" href="mailto:writer@example.com" target="_blank">mail</a>
    <a id="phone" href="tel:0123456789" target="_blank">call</a>
    <a id="same-window" href="https://example.com/same">same window</a>
    <a id="other-scheme" href="ftp://example.com/file" target="_blank">ftp</a>
    <a id="own-page" href="/other.html" target="_blank">own page</a>
    <p id="no-link">text</p>)"));
  // Each click reports whether the link opener cancelled it, then cancels it
  // anyway so the test page stays where it is.
  const json out = window_->run(R"(
    const seen = [];
    window.addEventListener('click', (e) => { seen.push(e.defaultPrevented); e.preventDefault(); });
    for (const id of ['inside', 'mail', 'phone', 'same-window', 'other-scheme', 'own-page', 'no-link'])
      document.getElementById(id).click();
    return seen;)");
  // Traced in order: the click on the bold text inside the blank-targeted https link is cancelled,
  // so the opener looks up the enclosing link. The mailto and tel links are also cancelled. A link
  // with no target, an ftp link and a relative link are left alone, and so is plain text. The
  // listener on window runs late in bubbling, after any handler on the document or the link.
  EXPECT_EQ(out, json::array({true, true, true, false, false, false, false}));
  // Opens happen away from the click, so the loop keeps turning until three calls are logged.
  ASSERT_TRUE(WebViewShell::spin_until([&] { return log_.calls().size() >= 3; }, 10));
  // Each opens on a worker of its own: in any order.
  auto calls = log_.calls();
  // Sorted, they come out "https…" before "mailto…" before "tel…".
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"https://example.com/help/video", "mailto:writer@example.com",
                                             "tel:0123456789"}));
}

}  // namespace
}  // namespace quarn::testing
