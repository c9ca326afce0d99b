#include "shell/webview2/win32_main_loop.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace launcher {
namespace {

// The thread's message loop, as the window runs it, until `done` or the loop ends.
template <typename Done>
void pump_messages(Done done) {
  MSG message;
  while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

TEST(Win32MainLoop, RunsWorkFromAnyThreadInOrderOnTheLoopsThread) {
  Win32MainLoop loop;
  const auto loop_thread = GetCurrentThreadId();
  std::vector<int> ran;
  bool other_thread_ran_work = false;
  loop.post([&] { ran.push_back(0); });
  EXPECT_TRUE(ran.empty()) << "work ran inside post()";
  std::thread poster([&] {
    for (int i = 1; i < 200; ++i) {
      loop.post([&, i] {
        ran.push_back(i);
        other_thread_ran_work |= GetCurrentThreadId() != loop_thread;
      });
    }
  });
  poster.join();
  pump_messages([&] { return ran.size() == 200; });

  ASSERT_EQ(ran.size(), 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(ran[i], i);
  EXPECT_FALSE(other_thread_ran_work);
}

// A message box runs a message loop of its own until it closes; work queued behind the item that
// opened it runs inside that loop (the page's answers and events while the update question shows).
TEST(Win32MainLoop, RunsWorkQueuedBehindAModalLoopInsideIt) {
  Win32MainLoop loop;
  bool queued_behind_ran = false;
  bool modal_loop_ended = false;
  loop.post([&] {
    // Gives up after a while, so that a fault fails the test rather than hanging it.
    const UINT_PTR give_up = SetTimer(nullptr, 0, 10000, nullptr);
    MSG message;
    while (!queued_behind_ran && GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.wParam == give_up)
        break;
      DispatchMessageW(&message);
    }
    KillTimer(nullptr, give_up);
    modal_loop_ended = true;
  });
  loop.post([&] { queued_behind_ran = true; });
  pump_messages([&] { return modal_loop_ended; });

  EXPECT_TRUE(queued_behind_ran);
}

}  // namespace
}  // namespace launcher
