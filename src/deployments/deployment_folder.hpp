#pragma once

// The deployment folder: how a deployment's name becomes its folder under the deployments root,
// and the names of what the folder and the root hold. Download, launch and clean-up all go
// through here, so that a name is checked and joined one way only.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// Inside a deployment folder: the modules' executables, the date of the last download or launch,
// and the safety copy that exists only while a clean-up deletes the folder.
inline constexpr std::string_view kPackFolder = "PACK";
inline constexpr std::string_view kLaunchMarker = "LAUNCH";
inline constexpr std::string_view kBackupFolder = "BACKUP";
// In the deployments root, while a clean-up runs.
inline constexpr std::string_view kCleanLockFile = "CLEAN_LOCK";

// The folders a download works in, each owned by the download while it runs (platform/owner_lock)
// and named "<prefix><six random letters and digits>": the archive's temporary folder in the
// system's temporary folder, and the staging folder ".NAME.installing-XXXXXX" in the deployments
// root, which becomes the deployment folder NAME by a rename once the archive is extracted.
inline constexpr std::string_view kTemporaryFolderPrefix = "ornevaldis_launcher";
std::string staging_folder_prefix(std::string_view name);
bool is_temporary_folder_name(std::string_view folder_name);
// A staging folder is never a deployment: the clean-up leaves it to its download.
bool is_staging_folder_name(std::string_view folder_name);

// An expired deployment NAME leaves its place in one step, renamed to ".NAME.removing-XXXXXX" in
// the deployments root, and is removed from there, owned by its removal (platform/owner_lock) for
// as long as that runs. Nothing takes such a folder for a deployment: a removal that stops
// part-way leaves no deployment half there, and the next clean-up removes what is left once no
// removal owns it.
std::string removal_folder_prefix(std::string_view name);
bool is_removal_folder_name(std::string_view folder_name);

// A deployment name comes from the page and is joined to the deployments root, so it must name
// one folder directly inside that root: no separator ("/", "\"), no drive or stream colon, no NUL,
// and not "." or "..", nor the name of a staging folder or of a deployment being removed. The empty
// name passes: each command gives it its own answer. The error is the failure text to answer with.
[[nodiscard]] std::expected<void, std::string> check_deployment_name(std::string_view name);

// The folder of deployment `name`: the root's text (with its trailing separator, as the settings
// give it) followed by the name. The text form is the one diagnostic lines show.
std::string deployment_folder_text(std::string_view root, std::string_view name);
std::filesystem::path deployment_folder(std::string_view root, std::string_view name);

// Where a download of deployment `name` goes, made once from the checked name at the download's
// start and handed down, so that every step names the same folders the same way.
struct DeploymentPlace {
  std::string name;
  std::string root;                   // the deployments root's text, as the settings give it
  std::filesystem::path root_folder;  // the same as a path
  std::string folder_text;            // the final folder, as diagnostic lines show it
  std::filesystem::path folder;       // the final folder
  std::string staging_prefix;         // the staging folder's name before its random part
};
// The error is check_deployment_name's.
[[nodiscard]] std::expected<DeploymentPlace, std::string> deployment_place(std::string_view root,
                                                                           std::string_view name);

}  // namespace launcher
