#pragma once

#include <functional>
#include <string>

namespace launcher {

// Asks the user a yes/no question about installing an update. The window shell shows it as a
// dialog on the main thread; `answer` runs exactly once, on any thread, with true for "yes".
class UpdatePrompt {
 public:
  virtual ~UpdatePrompt() = default;
  virtual void ask(std::string title, std::string text,
                   std::move_only_function<void(bool)> answer) = 0;
};

}  // namespace launcher
