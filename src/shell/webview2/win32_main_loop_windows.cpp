/*
 * Runs queued work on the thread that built the loop, since Windows delivers a window's messages
 * to the thread that created it. post() appends under the mutex and posts a wake message;
 * window_procedure() finds the loop in the window's user data and calls run_queued(), which drains
 * the queue. Both sides share wake_posted_, set while a wake is waiting, so a burst of posts costs
 * one message.
 */
#include "shell/webview2/win32_main_loop.hpp"

#include <memory>

#include "shell/window_shell.hpp"

namespace launcher {

namespace {

constexpr wchar_t kQueueWindowClass[] = L"OrnevaldisLauncherQueue";
constexpr UINT kRunQueued = WM_APP + 1;

}  // namespace

Win32MainLoop::Win32MainLoop() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kQueueWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!registered)
    return;
  window_ = CreateWindowExW(0, kQueueWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  // Set only once creation has returned: messages sent during CreateWindowExW find a null loop and
  // go to DefWindowProcW.
  if (window_ != nullptr)
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// DestroyWindow works only on the thread that created the window, so the loop must be destroyed
// where it was made.
Win32MainLoop::~Win32MainLoop() {
  if (window_ != nullptr)
    DestroyWindow(window_);
}

void Win32MainLoop::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  // When PostMessageW fails the flag stays false, so the next post() tries again.
  if (!wake_posted_ && window_ != nullptr)
    wake_posted_ = PostMessageW(window_, kRunQueued, 0, 0) != 0;
}

LRESULT CALLBACK Win32MainLoop::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  auto* loop = reinterpret_cast<Win32MainLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunQueued && loop != nullptr) {
    loop->run_queued();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// One item at a time, in order, the lock released while it runs. While items remain, a wake is
// kept posted: when the running item opens a modal loop (a message box), that loop runs the rest.
void Win32MainLoop::run_queued() {
  {
    std::lock_guard lock(mutex_);
    // Cleared before draining, so work posted from here on can post a new wake; one that arrives
    // after the queue is drained finds it empty and returns.
    wake_posted_ = false;
  }
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty())
        return;
      work = std::move(queue_.front());
      queue_.pop_front();
      // With A and B queued, taking A leaves B, so a wake goes out before A runs. If A opens a
      // message box, a nested run_queued() runs B, and this loop then finds the queue empty.
      if (!queue_.empty() && !wake_posted_)
        wake_posted_ = PostMessageW(window_, kRunQueued, 0, 0) != 0;
    }
    work();
  }
}

std::unique_ptr<MainLoop> make_window_main_loop() {
  return std::make_unique<Win32MainLoop>();
}

}  // namespace launcher
