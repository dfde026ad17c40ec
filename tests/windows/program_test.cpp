// The Windows program itself: started under Wine it says that it has no web
// view and ends with 101; its start-up stops keep their texts; its Win32
// frame is made as the configuration describes the main window.
#include <gtest/gtest.h>

#include "shell/context/app_context.h"
#include "shell/win32/host_window.h"
#include "tests/windows/win_support.h"

namespace quarn::testing {
namespace {

std::wstring program() { return L"\"" + to_wide(program_folder() + "\\" QUARN_APP_FROM_TESTS) + L"\""; }

TEST(WindowsProgram, SaysItHasNoWebViewAndEndsWith101) {
  const ProgramRun run = run_program(program());
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exit_code, 101u) << run.error_output;
  EXPECT_NE(run.error_output.find("Failed to setup app: the window \"main\" needs the system web view (WebView2)"),
            std::string::npos)
      << run.error_output;
}

TEST(WindowsProgram, StopsBeforeAnyWindowKeepTheirTexts) {
  const ProgramRun thread = run_program(program(), {L"QUARN_TEST_THREAD_FAULT=1"});
  EXPECT_EQ(thread.exit_code, 101u);
  EXPECT_NE(thread.error_output.find("unable to create thread with 8MiB stack: "), std::string::npos)
      << thread.error_output;

  // Memory gone while the context is built: the message, then the fail-fast end.
  const ProgramRun memory = run_program(program(), {L"QUARN_TEST_CONTEXT_FAULT=alloc"});
  EXPECT_TRUE(memory.ended);
  EXPECT_NE(memory.exit_code, 0u);
  EXPECT_NE(memory.exit_code, 101u);
  EXPECT_NE(memory.error_output.find("memory allocation of "), std::string::npos) << memory.error_output;
  EXPECT_NE(memory.error_output.find(" bytes failed"), std::string::npos) << memory.error_output;
}

// The main window's definition, as the generated context carries it (built
// on a thread with the stack the real start-up gives it).
shell::AppContext built_context() {
  shell::AppContext context;
  const HANDLE thread = CreateThread(
      nullptr, 0x800000,
      [](void* out) -> DWORD {
        shell::build_app_context(static_cast<shell::AppContext*>(out));
        return 0;
      },
      &context, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return context;
}

TEST(WindowsFrame, TheMainWindowIsFramelessCentredSizedTitledAndHasTheIcon) {
  const shell::AppContext context = built_context();
  ASSERT_EQ(context.configuration.windows.size(), 1u);
  const shell::WindowDefinition& main = context.configuration.windows[0];
  bool destroyed = false;
  auto made = shell::win32::create_host_window(main, context.default_window_icon, [&] { destroyed = true; });
  ASSERT_TRUE(made) << made.error();
  const HWND window = *made;

  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_THICKFRAME);  // resizable
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_MAXIMIZEBOX);

  RECT bounds{};
  GetWindowRect(window, &bounds);
  EXPECT_EQ(bounds.right - bounds.left, 392);
  EXPECT_EQ(bounds.bottom - bounds.top, 520);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 392);  // no frame: all of it is the page's
  EXPECT_EQ(client.bottom, 520);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((bounds.left + bounds.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((bounds.top + bounds.bottom) - (work.top + work.bottom)), 1);

  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 360);
  EXPECT_EQ(limits.ptMinTrackSize.y, 460);

  wchar_t title[64];
  const int length = GetWindowTextW(window, title, 64);
  EXPECT_EQ(from_wide(std::wstring_view(title, length)), "砚舟写作");

  const auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP picture{};
  GetObjectW(info.hbmColor, sizeof picture, &picture);
  EXPECT_EQ(picture.bmWidth, 32);
  EXPECT_EQ(picture.bmHeight, 32);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  EXPECT_FALSE(IsWindowVisible(window));  // shown only once its page could be
  DestroyWindow(window);
  EXPECT_TRUE(destroyed);
}

TEST(WindowsFrame, ADecoratedWindowKeepsTheSizeForItsClientArea) {
  shell::WindowDefinition definition;
  definition.label = "decorated";
  definition.title = "卷一";
  definition.width = 300;
  definition.height = 200;
  definition.resizable = false;
  auto made = shell::win32::create_host_window(definition, std::nullopt, nullptr);
  ASSERT_TRUE(made) << made.error();
  const LONG_PTR style = GetWindowLongPtrW(*made, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME);
  RECT client{};
  GetClientRect(*made, &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  DestroyWindow(*made);
}

}  // namespace
}  // namespace quarn::testing
