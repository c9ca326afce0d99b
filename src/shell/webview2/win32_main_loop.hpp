#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "runtime/main_loop.hpp"

namespace launcher {

// Runs posted work on the thread that made it, from that thread's Win32 message loop: work waits
// in a queue, and a message to a hidden message-only window wakes the loop to run it. Being a
// window message, it is also delivered while a modal loop runs (a message box), so answers and
// events keep reaching the page then. Work is always deferred, never run inside post(); work
// still queued when the loop ends is dropped with the loop.
class Win32MainLoop final : public MainLoop {
 public:
  Win32MainLoop();
  ~Win32MainLoop() override;
  Win32MainLoop(const Win32MainLoop&) = delete;
  Win32MainLoop& operator=(const Win32MainLoop&) = delete;

  void post(std::function<void()> work) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_queued();

  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool wake_posted_ = false;                 // guarded by mutex_
};

}  // namespace launcher
