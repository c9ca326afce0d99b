#pragma once

#include "runtime/main_loop.hpp"
#include "update/update_prompt.hpp"

namespace launcher::shell {

// The update question as a modal GtkMessageDialog with "Yes" and "No", shown on the GTK main
// thread over the launcher's window. Closing the dialog any other way counts as "no".
class GtkUpdatePrompt final : public update::UpdatePrompt {
 public:
  explicit GtkUpdatePrompt(MainLoop& main_loop) : main_loop_(main_loop) {}

  void ask(std::string title, std::string text,
           std::move_only_function<void(bool)> answer) override;

 private:
  MainLoop& main_loop_;
};

}  // namespace launcher::shell
