// The native commands on Windows' own services: the Credential Manager with
// its size limit, the border colour through DwmSetWindowAttribute, the
// backend's program search, quoting and forced end, the export through the
// save dialog, and the browser from the association of "http" links.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <shlwapi.h>

#include "host/src/commands/commands.h"
#include "os/child_process.h"
#include "os/folder_dialog.h"
#include "os/io_error.h"
#include "os/main_thread.h"
#include "os/save_dialog.h"
#include "os/win32/main_thread_loop.h"
#include "os/window_border.h"
#include "shell/window/window_ref.h"
#include "tests/windows/win_support.h"

namespace quarn::testing {
namespace {

using namespace std::chrono_literals;

// Command answers are JSON text on success, such as "null" or a quoted string. Prefixing failures
// with "error " lets one string comparison check both outcomes.
std::string answer_of(const Result<std::string>& r) { return r ? *r : "error " + r.error(); }

// --- Credential Manager -----------------------------------------------------

class Keychain : public ::testing::Test {
 protected:
  // A service of this run's own, so no entry of an earlier run interferes.
  const std::string service_ = "quarn-test-" + std::to_string(GetCurrentProcessId());
  // Deletes every account these tests write and ignores the answers, so an entry left by a failed
  // test does not outlive the run.
  void TearDown() override {
    for (const char* account : {"access_token", "refresh_token", "long"}) (void)commands::keychain_delete(service_, account);
  }
};

// Both get and delete of an entry that was never written answer the same missing-entry text. A
// second set on the same account replaces the first value rather than adding another.
TEST_F(Keychain, RoundTripReplaceDeleteAndTheMissingEntryText) {
  const std::string missing = "error No matching entry found in secure storage";
  EXPECT_EQ(answer_of(commands::keychain_get(service_, "access_token")), missing);
  EXPECT_EQ(answer_of(commands::keychain_delete(service_, "access_token")), missing);

  EXPECT_EQ(answer_of(commands::keychain_set(service_, "access_token", "first \"token\" 卷")), "null");
  EXPECT_EQ(answer_of(commands::keychain_set(service_, "refresh_token", "other")), "null");
  // The stored value comes back as a JSON string: its quotes are escaped with backslashes and the
  // non-ASCII character passes through unescaped.
  EXPECT_EQ(answer_of(commands::keychain_get(service_, "access_token")), "\"first \\\"token\\\" 卷\"");
  EXPECT_EQ(answer_of(commands::keychain_set(service_, "access_token", "second")), "null");
  EXPECT_EQ(answer_of(commands::keychain_get(service_, "access_token")), "\"second\"");

  EXPECT_EQ(answer_of(commands::keychain_delete(service_, "access_token")), "null");
  EXPECT_EQ(answer_of(commands::keychain_get(service_, "access_token")), missing);
  // The other account of the same service is untouched.
  EXPECT_EQ(answer_of(commands::keychain_get(service_, "refresh_token")), "\"other\"");
}

// Service "S:x" with account "y" and service "S" with account "x:y" would both read "S:x:y" if the
// two names were simply joined with a colon. The test shows they stay two separate entries.
TEST_F(Keychain, SeparatorsInNamesNeverMakeTwoPairsOneEntry) {
  const std::string a = service_ + ":x";
  EXPECT_EQ(answer_of(commands::keychain_set(a, "y", "first")), "null");
  EXPECT_EQ(answer_of(commands::keychain_set(service_, "x:y", "second")), "null");
  EXPECT_EQ(answer_of(commands::keychain_get(a, "y")), "\"first\"");
  EXPECT_EQ(answer_of(commands::keychain_get(service_, "x:y")), "\"second\"");
  (void)commands::keychain_delete(a, "y");
  (void)commands::keychain_delete(service_, "x:y");
}

// 2560 bytes is accepted and read back whole. One byte more is refused by the command itself, with
// a message naming both sizes.
TEST_F(Keychain, SecretsPastWindowsLimitAreRefusedEvenWhereTheStoreTakesThem) {
  EXPECT_EQ(answer_of(commands::keychain_set(service_, "long", std::string(2560, 's'))), "null");
  EXPECT_EQ(answer_of(commands::keychain_get(service_, "long")), "\"" + std::string(2560, 's') + "\"");
  // The refusal happens before anything is written, which the next read confirms by still
  // returning the 2560-byte value.
  EXPECT_EQ(answer_of(commands::keychain_set(service_, "long", std::string(2561, 't'))),
            "error Platform secure storage failure: the secret is 2561 bytes long; the store keeps at most 2560");
  // The refused secret replaced nothing.
  EXPECT_EQ(answer_of(commands::keychain_get(service_, "long")), "\"" + std::string(2560, 's') + "\"");
}

// The length argument keeps the embedded NUL inside the string. Without it, the constructor would
// stop at "a".
TEST_F(Keychain, NamesWithNulAreRefusedBeforeTheStore) {
  EXPECT_EQ(answer_of(commands::keychain_set(std::string("a\0b", 3), "x", "s")),
            "error Platform secure storage failure: service and account names must be text without NUL characters");
}

// --- Border colour -------------------------------------------------------------

class FakeWindow final : public shell::WindowRef {
 public:
  // A window reference whose only native handle is the given HWND; the GTK accessors answer null.
  // Both labels are "main".
  explicit FakeWindow(HWND window) : window_(window) {}
  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  GtkWindow* gtk_window() const override { return nullptr; }
  WebKitWebView* web_view() const override { return nullptr; }
  // This handle is what the border command takes the target window from.
  void* native_window() const override { return window_; }

 private:
  std::string label_ = "main";
  HWND window_;
};

struct BorderCall {
  void* window;
  unsigned attribute;
  std::uint32_t value;
};

TEST(WindowBorderColor, SendsAttribute34WithTheColourOrTheDefaultAndDropsFailures) {
  // A popup of the built-in STATIC class gives a real, unshown HWND without registering a window
  // class.
  const HWND window = CreateWindowExW(0, L"STATIC", L"border", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const FakeWindow calling(window);
  std::vector<BorderCall> calls;
  long result = S_OK;
  os::testing::set_border_attribute_stand_in([&](void* w, unsigned attribute, std::uint32_t value) {
    calls.push_back({w, attribute, value});
    return result;
  });
  EXPECT_EQ(answer_of(commands::set_window_border_color(255, &calling)), "null");
  EXPECT_EQ(answer_of(commands::set_window_border_color(0x00FF0000, &calling)), "null");
  EXPECT_EQ(answer_of(commands::set_window_border_color(std::nullopt, &calling)), "null");
  EXPECT_EQ(answer_of(commands::set_window_border_color(0xFFFFFFFF, &calling)), "null");
  // Before Windows 11 the attribute does not exist: the answer is still null.
  result = E_INVALIDARG;
  EXPECT_EQ(answer_of(commands::set_window_border_color(255, &calling)), "null");
  // Calls the OS layer directly to show that the failure is reported there and only the command
  // turns it into null.
  EXPECT_FALSE(os::set_window_border_color(window, 255).ok());  // the verdict the command dropped
  os::testing::set_border_attribute_stand_in(nullptr);

  ASSERT_EQ(calls.size(), 6u);
  const std::uint32_t sent[] = {255, 0x00FF0000, 0xFFFFFFFF, 0xFFFFFFFF, 255, 255};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].window, window);
    EXPECT_EQ(calls[i].attribute, 34u);
    EXPECT_EQ(calls[i].value, sent[i]);
  }
  // The real call reaches the window manager and is accepted.
  EXPECT_TRUE(os::set_window_border_color(window, 0x00FF0000).ok());
  DestroyWindow(window);

  // A window with no native handle and no window at all both answer "window not found".
  const FakeWindow closed(nullptr);
  EXPECT_EQ(answer_of(commands::set_window_border_color(255, &closed)), "error window not found");
  EXPECT_EQ(answer_of(commands::set_window_border_color(255, nullptr)), "error window not found");
}

// --- Local backend ---------------------------------------------------------------

std::string stand_in_program() { return program_folder() + "\\quarn_stand_in.exe"; }

// A copy of the stand-in under `name` in `folder`.
std::string place_stand_in(const std::string& folder, const std::string& name) {
  const std::string path = folder + "\\" + name;
  CopyFileW(to_wide(stand_in_program()).c_str(), to_wide(path).c_str(), FALSE);
  return path;
}

// What the stand-in recorded, once it has: its working folder, then its arguments.
std::vector<std::string> wait_for_record(const std::string& record) {
  // Polls up to 500 times at 20 ms, about ten seconds. A record counts only once its last complete
  // line is "end", so a half-written file is never taken. On timeout the answer is empty.
  for (int i = 0; i < 500; ++i) {
    if (const auto text = read_file(record)) {
      std::vector<std::string> lines;
      std::size_t start = 0;
      // Each newline ends one line. Text after the last newline is not yet a line and is left out.
      for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text->substr(start, end - start));
      }
      if (!lines.empty() && lines.back() == "end") {
        lines.pop_back();
        return lines;
      }
    }
    Sleep(20);
  }
  return {};
}

TEST(BackendSearch, ProgramFolderThenSystemFoldersThenPathNeverTheWorkingFolder) {
  TempFolder tree;
  const std::string host = tree.folder("host");
  const std::string on_path = tree.folder("on-path");
  const std::string working = tree.folder("working");
  const std::string in_path = place_stand_in(on_path, "python.exe");
  // With python only on the PATH folder, that copy is found. Once the program folder has one too,
  // the program folder wins.
  EXPECT_EQ(answer_of(os::find_program_in("python", host, on_path)), in_path);
  const std::string in_host = place_stand_in(host, "python.exe");
  EXPECT_EQ(answer_of(os::find_program_in("python", host, on_path)), in_host);

  // A cmd.exe on PATH loses to the system's own.
  place_stand_in(on_path, "cmd.exe");
  wchar_t system[MAX_PATH + 1];
  // On success the length excludes the terminating NUL, so the view holds exactly the folder's
  // path.
  const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
  // The program folder is empty here, so the choice is between the system folder and PATH, and the
  // system folder wins.
  EXPECT_EQ(answer_of(os::find_program_in("cmd", tree.folder("empty"), on_path)),
            from_wide(std::wstring_view(system, length)) + "\\cmd.exe");

  // Only in the working folder: relative and empty PATH entries do not reach it.
  place_stand_in(working, "python.exe");
  wchar_t saved[MAX_PATH + 1];
  GetCurrentDirectoryW(MAX_PATH + 1, saved);
  SetCurrentDirectoryW(to_wide(working).c_str());
  // ".", an empty entry and the relative "working" would all point at the current folder, which
  // holds a python.exe. Since none of them reach it, the search ignores entries that are not
  // absolute. The last entry climbs out through ".." to a folder that does not exist.
  EXPECT_EQ(answer_of(os::find_program_in("python", "", ".;;working;" + on_path + "\\..\\missing")),
            "error program not found");
  // Restores the current folder so the later tests do not run inside the temporary tree.
  SetCurrentDirectoryW(saved);
  // A name with a folder is no program name.
  EXPECT_EQ(answer_of(os::find_program_in("..\\python", host, on_path)), "error program not found");
}

// The arguments cover the cases Windows command-line quoting has to handle: spaces, an empty
// argument, embedded quotes, a trailing backslash, doubled backslashes and non-ASCII text.
TEST(BackendStart, ArgumentsArriveExactlyAsGiven) {
  TempFolder tree;
  const std::string record = tree.text("record.txt");
  const ScopedVariable recording(L"QUARN_STAND_IN_RECORD", to_wide(record));
  const std::vector<std::string> args = {"backend/main.py", "two words", "", "say \"hi\"", "C:\\my dir\\",
                                         "tail\\\\", "卷 一"};
  ASSERT_TRUE(os::start_released(stand_in_program(), args).ok());
  const auto lines = wait_for_record(record);
  // The record's first line is the working folder, so there is one line more than there are
  // arguments.
  ASSERT_EQ(lines.size(), args.size() + 1);
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(lines[i + 1], "arg=" + args[i]);
}

// start_backend looks up python on PATH and runs it with the relative script path. The current
// folder becomes the child's working folder.
TEST(BackendStart, PythonFromPathRunsTheScriptPathInTheWorkingFolder) {
  TempFolder tree;
  const std::string bin = tree.folder("bin");
  const std::string working = tree.folder("work");
  place_stand_in(bin, "python.exe");
  const std::string record = tree.text("record.txt");
  const ScopedVariable recording(L"QUARN_STAND_IN_RECORD", to_wide(record));
  wchar_t saved[MAX_PATH + 1];
  GetCurrentDirectoryW(MAX_PATH + 1, saved);
  SetCurrentDirectoryW(to_wide(working).c_str());
  {
    // PATH is restored as soon as the backend has started, before the current folder is put back.
    const ScopedVariable path(L"PATH", to_wide(bin));
    EXPECT_EQ(answer_of(commands::start_backend()), "\"Backend started successfully\"");
  }
  SetCurrentDirectoryW(saved);
  const auto lines = wait_for_record(record);
  EXPECT_EQ(lines, (std::vector<std::string>{"cwd=" + working, "arg=backend/main.py"}));

  // PATH that names only an empty folder finds no python, and the start failure is answered as an
  // error.
  const ScopedVariable no_python(L"PATH", to_wide(tree.folder("empty")));
  EXPECT_EQ(answer_of(commands::start_backend()), "error Failed to start backend: program not found");
}

TEST(BackendStop, EndsTheGivenProcessAndNeverTheHostOrIdZero) {
  TempFolder tree;
  const ScopedVariable recording(L"QUARN_STAND_IN_RECORD", to_wide(tree.text("record.txt")));
  const ScopedVariable waiting(L"QUARN_STAND_IN_WAIT_MS", L"60000");
  const auto started = os::start_released(stand_in_program(), {});
  ASSERT_TRUE(started.ok());
  // The handle is opened before any stop, so the process can be waited on and its exit code read
  // even after it ends.
  const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(*started));
  ASSERT_NE(process, nullptr);

  // Id 0, the test's own id and the largest 32-bit id are each answered as stopped. However,
  // endable_process_id rejects all three, so nothing is ended.
  for (const std::uint32_t id : {0u, static_cast<std::uint32_t>(GetCurrentProcessId()), 4294967295u}) {
    EXPECT_EQ(answer_of(commands::stop_backend(id)), "\"Backend stopped\"");
    EXPECT_FALSE(os::endable_process_id(id).has_value()) << id;
  }
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(answer_of(commands::stop_backend(static_cast<std::uint32_t>(*started))), "\"Backend stopped\"");
  EXPECT_EQ(WaitForSingleObject(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  // A process ended by stop_backend exits with code 1.
  EXPECT_EQ(code, 1u);
  CloseHandle(process);
}

// --- Export and the save dialog ----------------------------------------------------

// Runs the main thread's loop until `answered`, or gives up after a while.
void pump_until(const std::atomic<bool>& answered, std::chrono::milliseconds limit = 20s) {
  // Attaches this thread as the main thread first, so work posted to the main thread is dispatched
  // by this loop. Messages are drained every 5 ms until the answer arrives or the limit passes.
  os::win32::attach_main_thread();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  MSG message{};
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
}

std::string export_with(std::function<std::optional<std::string>(const os::SaveDialogSettings&)> dialog,
                        const std::string& name, const std::string& content) {
  os::testing::set_save_dialog_stand_in(std::move(dialog));
  std::atomic<bool> answered = false;
  std::string answer;
  commands::save_export_file(name, content, [&](Result<std::string> result) {
    answer = answer_of(result);
    answered = true;
  });
  pump_until(answered);
  os::testing::set_save_dialog_stand_in(nullptr);
  return answer;
}

// Escapes only backslashes and quotes, which is enough for the temporary paths compared here. For
// example, C:\a becomes "C:\\a".
std::string json_text(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') json += '\\';
    json += c;
  }
  return json + "\"";
}

TEST(ExportOnWindows, WritesWhereTheDialogPointsAndAddsHtmlToABareName) {
  TempFolder tree;
  os::SaveDialogSettings seen;
  const std::string answer = export_with(
      [&](const os::SaveDialogSettings& settings) {
        seen = settings;
        return std::optional<std::string>(tree.text("report"));
      },
      "书_导出_20260101.html", "<p>卷一</p>");
  EXPECT_EQ(seen.suggested_name, "书_导出_20260101.html");
  EXPECT_EQ(seen.filter_name, "HTML 文件");
  EXPECT_EQ(seen.filter_pattern, "*.html");
  EXPECT_EQ(answer, json_text(tree.text("report.html")));
  EXPECT_EQ(read_file(tree.text("report.html")), "<p>卷一</p>");

  // A longer existing file is replaced whole, so no tail of the old content survives after the
  // shorter "new".
  tree.file("old.txt", "old content that is longer");
  EXPECT_EQ(export_with([&](const os::SaveDialogSettings&) { return std::optional<std::string>(tree.text("old.txt")); },
                        "x.html", "new"),
            json_text(tree.text("old.txt")));
  EXPECT_EQ(read_file(tree.text("old.txt")), "new");

  // A dialog that answers nothing means cancel, which the export answers as null.
  EXPECT_EQ(export_with([](const os::SaveDialogSettings&) { return std::optional<std::string>(); }, "x.html", "c"),
            "null");
  // A path inside a missing folder fails to write. The error joins the command's prefix with the
  // system text for ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(export_with([&](const os::SaveDialogSettings&) { return std::optional<std::string>(tree.text("no\\such\\a.html")); },
                        "x.html", "c"),
            "error 保存导出文件失败: " + os::io_error_text(ERROR_PATH_NOT_FOUND));
}

// The dialog of this process, once it shows.
HWND find_dialog(std::chrono::milliseconds limit = 15s) {
  // Polls every 50 ms until the limit, scanning top-level windows for a visible one of this
  // process with the standard dialog class "#32770".
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    struct Search {
      HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          wchar_t name[64];
          GetClassNameW(window, name, 64);
          if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::wstring(name) == L"#32770") {
            reinterpret_cast<Search*>(data)->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(50);
  }
  return nullptr;
}

// The dialog's file name box: its first edit control.
HWND name_box(HWND dialog) {
  // EnumChildWindows also visits nested children, so the first Edit found may sit inside a combo
  // box. Null means no edit control was found.
  HWND found = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[64];
        GetClassNameW(child, name, 64);
        if (std::wstring(name) != L"Edit") return TRUE;
        *reinterpret_cast<HWND*>(data) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Shows a dialog through `show`, lets `act` work it from another thread, and
// runs the main loop until the dialog has answered.
std::optional<std::string> run_real_dialog(const std::function<void(os::DialogAnswer)>& show,
                                           const std::function<void(HWND)>& act, bool& answered_out) {
  // The dialog is shown on this thread while a driver thread finds it and acts on it. The driver
  // is joined before returning because it holds references to this function's locals.
  std::atomic<bool> answered = false;
  std::optional<std::string> chosen;
  std::thread driver([&] {
    if (const HWND dialog = find_dialog()) act(dialog);
  });
  show([&](std::optional<std::string> path) {
    chosen = std::move(path);
    answered = true;
  });
  pump_until(answered, 30s);
  driver.join();
  answered_out = answered;
  return chosen;
}

std::optional<std::string> run_real_save_dialog(const std::string& folder, const std::function<void(HWND)>& act,
                                                bool& answered_out) {
  // The fields are the suggested name, the filter's name, its pattern and the starting folder, in
  // that order.
  const os::SaveDialogSettings settings{"report.html", "HTML 文件", "*.html", folder};
  return run_real_dialog([&](os::DialogAnswer answer) { os::show_save_dialog(settings, std::move(answer)); }, act,
                         answered_out);
}

// Types `text` into the dialog's name box and presses OK.
void answer_with(HWND dialog, const std::wstring& text) {
  // If no name box is found, OK is still pressed with whatever name the dialog already holds.
  if (const HWND box = name_box(dialog)) SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST(SaveDialog, CancelledAnswersNothingAndATypedNameAnswersItsPath) {
  TempFolder tree;
  bool answered = false;
  // While nobody answers the dialog, the main thread's other work goes on.
  std::atomic<bool> other_work_ran = false;
  const auto cancelled = run_real_save_dialog(
      tree.text(),
      [&](HWND dialog) {
        // Posts work to the main thread and waits up to 250 × 20 ms for it to run. This shows the
        // loop keeps dispatching while the dialog is open, before the dialog is cancelled.
        os::post_to_main_thread([&] { other_work_ran = true; });
        for (int i = 0; i < 250 && !other_work_ran; ++i) Sleep(20);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      },
      answered);
  EXPECT_TRUE(other_work_ran);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(cancelled.has_value());

  // "chosen" is typed without an extension and comes back as chosen.html in the starting folder.
  const auto typed = run_real_save_dialog(tree.text(), [](HWND dialog) { answer_with(dialog, L"chosen"); }, answered);
  EXPECT_TRUE(answered);
  ASSERT_TRUE(typed.has_value());
  // The dialog adds the file type's extension to a bare name.
  EXPECT_EQ(*typed, tree.text("chosen.html"));
}

// The folder dialog is answered by typing the folder's full path, including its non-ASCII name,
// into its name box.
TEST(FolderDialog, CancelledAnswersNothingAndAChosenFolderAnswersItsPath) {
  TempFolder tree;
  const std::string folder = tree.folder("卷一");
  const auto show = [](os::DialogAnswer answer) { os::show_folder_dialog(std::move(answer)); };
  bool answered = false;
  const auto cancelled = run_real_dialog(show, [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); },
                                         answered);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(cancelled.has_value());
  const auto chosen = run_real_dialog(show, [&](HWND dialog) { answer_with(dialog, to_wide(folder)); }, answered);
  EXPECT_TRUE(answered);
  EXPECT_EQ(chosen, std::optional<std::string>(folder));
}

// --- Browser -------------------------------------------------------------------------

// Makes the stand-in the system's handler of "http" links for one test, and
// puts the old handler back. (Wine reads the association from the machine's
// classes only; the prefix is the test build's own.)
class FakeBrowser {
 public:
  explicit FakeBrowser(const std::wstring& command) {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    wchar_t old[1024];
    DWORD size = sizeof old;
    if (RegQueryValueExW(key_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS) {
      saved_ = std::wstring(old, wcsnlen(old, size / sizeof(wchar_t)));
    }
    set(command);
  }
  ~FakeBrowser() {
    if (saved_) set(*saved_);
    RegCloseKey(key_);
  }
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  // What the system now gives as the open command of "http" links.
  static std::wstring registered() {
    wchar_t command[1024];
    DWORD length = 1024;
    // The length is counted in characters. ASSOCF_NOTRUNCATE makes an overlong command fail
    // instead of being cut, and any failure answers an empty string.
    if (FAILED(AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, L"http", L"open", command, &length))) return {};
    return command;
  }

 private:
  void set(const std::wstring& command) {
    // The size is given in bytes and includes the terminating NUL.
    RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  static constexpr const wchar_t* kKey = L"Software\\Classes\\http\\shell\\open\\command";
  HKEY key_ = nullptr;
  std::optional<std::wstring> saved_;
};

TEST(OpenUrl, TheHttpHandlerGetsTheAddressAsOneArgumentInItsPlace) {
  TempFolder tree;
  const std::string record = tree.text("record.txt");
  const ScopedVariable recording(L"QUARN_STAND_IN_RECORD", to_wide(record));
  const std::wstring command = L"\"" + to_wide(stand_in_program()) + L"\" --new-window \"%1\"";
  const FakeBrowser browser(command);
  // Never a real browser: the test goes on only when the stand-in is the handler.
  ASSERT_EQ(FakeBrowser::registered(), command);
  // The address holds a space, quotes and an ampersand, which must all reach the handler as part
  // of one argument.
  const std::string address = "https://example.com/a b?q=\"x\"&r=1";
  EXPECT_EQ(answer_of(commands::open_url(address)), "null");
  const auto lines = wait_for_record(record);
  // The three lines are the working folder, the fixed argument and the address.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "arg=--new-window");
  EXPECT_EQ(lines[2], "arg=" + address);
}

TEST(ShowInFolder, APathThatIsNowhereAnswersNullAndStartsNothing) {
  EXPECT_EQ(answer_of(commands::show_in_folder("C:\\no such folder\\nor file.html")), "null");
}

// --- Updates ---------------------------------------------------------------------------

std::wstring quoted(const std::string& text) { return L"\"" + to_wide(text) + L"\""; }

// Sorted, so the listing's order does not depend on the file system.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(to_wide(folder))) {
    names.push_back(from_wide(entry.path().filename().native()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UpdateInstall, TheInstallerRunsOnTheCheckedStagedCopyInItsModeThenTheProcessEnds) {
  TempFolder tree;
  const std::string record = tree.text("record.txt");
  const std::string package = tree.file("updates\\quarn 1.0.19.msi", "package");
  const std::wstring probe = quoted(program_folder() + "\\quarn_install_probe.exe");
  // The probe gets the package, the mode, the program to run as installer and the text the package
  // is checked against. The file holds "package", so "packagf" makes the check fail.
  const auto install = [&](const std::string& mode, const std::string& verified) {
    return run_program(probe + L" " + quoted(package) + L" " + to_wide(mode) + L" " + quoted(stand_in_program()) +
                           L" " + quoted(verified),
                       {L"QUARN_STAND_IN_RECORD=" + to_wide(record)});
  };
  const ProgramRun run = install("passive", "package");
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exit_code, 0u) << run.error_output;
  const auto lines = wait_for_record(record);
  // Five lines: the working folder followed by the four installer arguments.
  ASSERT_EQ(lines.size(), 5u);
  // The installer gets the staged copy beside the package, never the package itself.
  const std::vector<std::string> names = names_in(tree.text("updates"));
  // Sorting puts ".update-…" before "quarn…", because '.' comes before 'q'. That is why the staged
  // copy is names[0].
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "quarn 1.0.19.msi");
  EXPECT_TRUE(names[0].starts_with(".update-") && names[0].ends_with(".msi")) << names[0];
  const std::string staged = tree.text("updates\\" + names[0]);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"arg=/i", "arg=" + staged, "arg=/passive", "arg=AUTOLAUNCHAPP=True"}));
  EXPECT_EQ(read_file(staged), "package");
  // Removing the staged copy lets the later listing check that a refused install stages nothing.
  std::filesystem::remove(to_wide(staged));

  // A package changed since it was verified is refused: no installer, nothing staged.
  std::filesystem::remove(to_wide(record));
  const ProgramRun changed = install("passive", "packagf");
  EXPECT_EQ(changed.exit_code, 3u);
  EXPECT_NE(changed.error_output.find("cannot install the update: the package does not match its signature"),
            std::string::npos)
      << changed.error_output;
  EXPECT_FALSE(std::filesystem::exists(to_wide(record)));
  EXPECT_EQ(names_in(tree.text("updates")), std::vector<std::string>{"quarn 1.0.19.msi"});

  // An unknown mode is refused with the same exit code 3 as a package that fails its check.
  const ProgramRun unknown = install("silent", "package");
  EXPECT_EQ(unknown.exit_code, 3u);
  EXPECT_NE(unknown.error_output.find("cannot install the update: unknown install mode \"silent\""),
            std::string::npos)
      << unknown.error_output;
}

}  // namespace
}  // namespace quarn::testing
