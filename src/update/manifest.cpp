/*
 * Turns the JSON text of an update manifest into an UpdateManifest for one target, or into a text
 * describing the first problem met. parse_update_manifest() settles the version first, then the
 * optional texts, then the package, which read_package() takes either from the target's record
 * under `platforms` or from the top-level object. A failure at any step ends the parse, so no
 * half-filled manifest is returned.
 */
#include "update/manifest.hpp"

#include "core/json.hpp"
#include "core/try.hpp"

namespace launcher {

namespace {

[[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(
    const Json& object, const char* name) {
  // A missing member and a null one both give an empty optional; an empty string is kept as a
  // value.
  const auto found = object.find(name);
  if (found == object.end() || found->is_null())
    return std::nullopt;
  if (!found->is_string())
    return std::unexpected(std::string("`") + name + "` is not a text");
  return found->get<std::string>();
}

[[nodiscard]] std::expected<UpdatePackage, std::string> read_package(const Json& record) {
  if (!record.is_object())
    return std::unexpected("the package record is not an object");
  const auto url = record.find("url");
  const auto signature = record.find("signature");
  // The type is tested before the text is read, and an empty text counts as missing.
  if (url == record.end() || !url->is_string() || url->get<std::string>().empty()) {
    return std::unexpected("the package has no `url`");
  }
  if (signature == record.end() || !signature->is_string() ||
      signature->get<std::string>().empty()) {
    return std::unexpected("the package has no `signature`");
  }
  return UpdatePackage{url->get<std::string>(), signature->get<std::string>()};
}

}  // namespace

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view body,
                                                                 std::string_view target) {
  const auto parsed_json = parse_json(body);
  if (!parsed_json)
    return std::unexpected("the manifest is " + json_fault_text(parsed_json.error()));
  const Json& json = *parsed_json;
  if (!json.is_object())
    return std::unexpected("the manifest is not a JSON object");

  UpdateManifest manifest;
  const auto version = json.find("version");
  if (version == json.end() || !version->is_string()) {
    return std::unexpected("the manifest has no `version`");
  }
  manifest.version_text = version->get<std::string>();
  const auto parsed = SemVer::parse(manifest.version_text);
  if (!parsed)
    return std::unexpected("`" + manifest.version_text + "` is not a semantic version");
  manifest.version = *parsed;

  manifest.notes = TRY(optional_text(json, "notes"));
  manifest.pub_date = TRY(optional_text(json, "pub_date"));

  const auto platforms = json.find("platforms");
  // `platforms` may be absent, but a null one is an error here, unlike null `notes` or `pub_date`.
  if (platforms != json.end() && !platforms->is_object()) {
    return std::unexpected("`platforms` is not an object");
  }
  // Starts as the error that stands when neither place below offers a package.
  std::expected<UpdatePackage, std::string> package =
      std::unexpected("no package for " + std::string(target));
  const std::string key(target);
  // The target's own record wins, and a fault in it is reported without trying the top level.
  // There, either member is enough to choose the flat form: a manifest with `url` alone fails for
  // its missing `signature`, not with "no package for".
  if (platforms != json.end() && platforms->contains(key)) {
    package = read_package(platforms->at(key));
  } else if (json.contains("url") || json.contains("signature")) {
    package = read_package(json);
  }
  manifest.package = TRY(std::move(package));
  return manifest;
}

}  // namespace launcher
