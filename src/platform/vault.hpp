#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace launcher {

// Why a vault call failed. The store turns the kind into its message; `detail` is the platform's
// own text (Windows: "Windows ERROR_…"; Linux: the Secret Service's or D-Bus's message).
struct VaultError {
  enum class Kind {
    NoEntry,          // nothing stored under that target name
    NoStorageAccess,  // the vault cannot be reached (no session, no service, locked)
    PlatformFailure,  // any other failure
  };
  Kind kind;
  std::string detail;
};

// One stored secret. Entries are found again by target name alone; the other texts are written
// for the user's benefit (label/comment, user name) and never read back.
struct VaultRecord {
  std::string target_name;
  std::string comment;
  std::string user_name;
  std::string blob;  // raw bytes
};

// The operating system's credential vault: a blob per target name. Calls are synchronous and may
// be made from any thread.
class Vault {
 public:
  virtual ~Vault() = default;
  [[nodiscard]] virtual std::expected<std::string, VaultError> read(
      std::string_view target_name) = 0;
  // Creates the entry or replaces the one with the same target name.
  [[nodiscard]] virtual std::expected<void, VaultError> write(const VaultRecord& record) = 0;
  // NoEntry when there was nothing to remove.
  [[nodiscard]] virtual std::expected<void, VaultError> remove(std::string_view target_name) = 0;
};

// The vault of this platform: the Windows Credential Manager, or the Secret Service on Linux.
std::unique_ptr<Vault> make_system_vault();

}  // namespace launcher
