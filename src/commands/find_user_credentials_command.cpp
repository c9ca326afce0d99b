/*
 * Builds the `find_user_credentials` command, which looks a login up in the shared store and
 * answers with a two-element array. Unreadable arguments fail as text, a failed lookup as the
 * error's JSON object.
 */
#include "commands/find_user_credentials_command.hpp"

#include <utility>

#include "bridge/arg_reader.hpp"

namespace launcher {

CommandSpec find_user_credentials_command(std::shared_ptr<LockedSecureStore> secure_store) {
  return {"find_user_credentials", TaskBody([secure_store = std::move(secure_store)](
                                                Json args) -> asio::awaitable<CommandResult> {
            auto parsed = read_args<StringArg>("find_user_credentials", args, {"login"});
            if (!parsed)
              co_return command_failure(parsed.error());
            // The login is moved out of `parsed`, which must not be read after this.
            auto found =
                co_await find_user_credentials(*secure_store, std::get<0>(std::move(*parsed)));
            if (!found)
              co_return std::unexpected(found.error().to_json());
            co_return Json::array({found->first, found->second});
          })};
}

}  // namespace launcher
