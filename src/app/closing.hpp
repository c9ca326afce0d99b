#pragma once

#include <chrono>

#include "app/services.hpp"
#include "runtime/task_runtime.hpp"

namespace launcher {

// How long the tasks get to end once the process closes: a cancelled download removes its folders
// within it, even a large one.
inline constexpr std::chrono::seconds kCloseBound{15};

// Ends what the tasks wait on, as the process closes (the window has closed, or the bridge's input
// has ended): every running download, and every one that starts from now on, is cancelled as from
// the page, its folders removed, every request of the HTTP client fails at once, every wait for a
// file that another program holds ends, and the removal of the deployments that clean-ups took
// aside stops (the next clean-up finishes it). Each task then runs to its end and answers with its
// failure.
void end_waits_for_close(Services& services);

// Joins the runtime: when it returns, every task has ended and every coroutine frame is gone, so
// that what the tasks used may be destroyed. A task still running after `bound` (one stuck in a
// system call, or waiting on something the close does not end) must neither keep the closed
// launcher alive nor lose its frame under it: the process then ends at once with `status`.
void finish_tasks_or_end_process(TaskRuntime& runtime, int status,
                                 std::chrono::milliseconds bound = kCloseBound);

}  // namespace launcher
