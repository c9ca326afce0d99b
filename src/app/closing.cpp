#include "app/closing.hpp"

#include <fmt/format.h>

#include "core/console.hpp"
#include "platform/held_file_retry.hpp"
#include "platform/self_executable.hpp"

namespace launcher {

void end_waits_for_close(Services& services) {
  services.downloads->cancel_all();
  // A step waiting for a file that another program holds gives up now, not after its bound.
  end_held_file_waits();
  // Also ends the transfers of the downloads at once, without waiting for their next progress
  // check; their tasks see the cancellation first and end as cancelled.
  services.http->shut_down();
  // A removal stops at its next item; its hidden folder is swept by the next clean-up.
  services.removals->stop();
}

void finish_tasks_or_end_process(TaskRuntime& runtime, int status,
                                 std::chrono::milliseconds bound) {
  if (runtime.join_within(bound))
    return;
  print_line(
      fmt::format("Tasks still running {} ms after the close; ending without them", bound.count()));
  end_process_now(status);
}

}  // namespace launcher
