#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace launcher {

// A deployment name comes from the page and is joined to the deployments root, so it must name
// one folder directly inside that root: no separator ("/", "\"), no drive or stream colon, no NUL,
// and not "." or "..". The empty name passes: each command gives it its own answer.
// The error is the failure text to answer with.
std::expected<void, std::string> check_deployment_name(std::string_view name);

}  // namespace launcher
