/*
 * Builds the `authenticate` command: it reads three arguments, awaits authenticate() on the shared
 * store and provider, and turns the outcome into a bridge answer. Bad arguments fail as plain
 * text, while a failed sign-in fails as the error's JSON object, so callers must expect both
 * shapes.
 */
#include "commands/authenticate_command.hpp"

#include <utility>

#include "bridge/arg_reader.hpp"

namespace launcher {

CommandSpec authenticate_command(std::shared_ptr<LockedSecureStore> secure_store,
                                 std::shared_ptr<AuthProviderPort> auth_provider) {
  // The captures live in the lambda object, not in the coroutine frame, so that object must
  // outlive each task it starts.
  return {"authenticate", TaskBody([secure_store = std::move(secure_store),
                                    auth_provider = std::move(auth_provider)](
                                       Json args) -> asio::awaitable<CommandResult> {
            auto parsed = read_args<StringArg, StringArg, AuthModeArg>("authenticate", args,
                                                                       {"login", "pwd", "mode"});
            if (!parsed)
              co_return command_failure(parsed.error());
            auto [login, pwd, mode] = std::move(*parsed);
            auto outcome = co_await authenticate(*secure_store, *auth_provider, std::move(login),
                                                 std::move(pwd), mode);
            if (!outcome)
              co_return std::unexpected(outcome.error().to_json());
            co_return Json(nullptr);
          })};
}

}  // namespace launcher
