// See os/win32/main_thread_loop.h.
#include "os/main_thread.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "os/win32/main_thread_loop.h"

namespace quarn::os {
namespace {

// A message number from the application's private range (WM_APP upward), so no system message
// shares it; queue_procedure acts only on this one.
constexpr UINT kRunQueuedWork = WM_APP + 7;

// The mutex guards queue and window. thread_id is atomic so that on_main_thread can read it
// without taking the lock.
struct MainLoop {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  HWND window = nullptr;
  std::atomic<DWORD> thread_id{0};
};

MainLoop& main_loop() {
  static auto* loop = new MainLoop;  // never destroyed: workers may post late
  return *loop;
}

void wake(MainLoop& loop) {
  std::lock_guard lock(loop.mutex);
  // Before attach_main_thread the window is null, so work only waits in the queue; the wake at the
  // end of attach_main_thread delivers it.
  if (loop.window != nullptr) PostMessageW(loop.window, kRunQueuedWork, 0, 0);
}

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kRunQueuedWork) return DefWindowProcW(window, message, wparam, lparam);
  MainLoop& loop = main_loop();
  // One piece of work per message keeps a long queue from starving the loop.
  std::function<void()> work;
  bool more = false;
  {
    std::lock_guard lock(loop.mutex);
    if (loop.queue.empty()) return 0;
    work = std::move(loop.queue.front());
    loop.queue.pop_front();
    more = !loop.queue.empty();
  }
  // Posted before the work runs, so a modal loop started inside `work` still receives the next
  // item.
  if (more) PostMessageW(window, kRunQueuedWork, 0, 0);
  work();
  return 0;
}

}  // namespace

namespace win32 {

void attach_main_thread() {
  MainLoop& loop = main_loop();
  // Only a repeat call from the thread already attached returns early.
  if (loop.thread_id.load() == GetCurrentThreadId()) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = queue_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QuarnMainThreadQueue";
  RegisterClassExW(&window_class);
  // HWND_MESSAGE creates a message-only window: never shown, it only receives messages that are
  // posted to it.
  const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      window_class.hInstance, nullptr);
  {
    std::lock_guard lock(loop.mutex);
    loop.window = window;
    loop.thread_id = GetCurrentThreadId();
  }
  wake(loop);
}

void post_to_main_loop(std::function<void()> work) {
  MainLoop& loop = main_loop();
  {
    std::lock_guard lock(loop.mutex);
    loop.queue.push_back(std::move(work));
  }
  wake(loop);
}

void run_main_loop() {
  MSG message{};
  // GetMessageW gives 0 on WM_QUIT and -1 on error; testing for > 0 ends the loop in both cases.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace win32

bool on_main_thread() { return main_loop().thread_id.load() == GetCurrentThreadId(); }

void post_to_main_thread(std::function<void()> work) { win32::post_to_main_loop(std::move(work)); }

}  // namespace quarn::os
