// The Windows Credential Manager: one generic credential per target name, holding the blob as its
// secret bytes. The other members are written for the Credential Manager's own display.

#include <windows.h>

#include <wincred.h>  // after windows.h, which it needs

#include <memory>

#include "platform/vault.hpp"
#include "platform/wide_text.hpp"

namespace launcher {

namespace {

std::string windows_error_name(DWORD code) {
  switch (code) {
    case ERROR_INVALID_PARAMETER:
      return "Windows ERROR_INVALID_PARAMETER";
    case ERROR_INVALID_FLAGS:
      return "Windows ERROR_INVALID_FLAGS";
    case ERROR_BAD_USERNAME:
      return "Windows ERROR_BAD_USERNAME";
    case ERROR_NO_SUCH_LOGON_SESSION:
      return "Windows ERROR_NO_SUCH_LOGON_SESSION";
    case ERROR_NOT_FOUND:
      return "Windows ERROR_NOT_FOUND";
    default:
      return "Windows error code " + std::to_string(code);
  }
}

// Classifies the failure of the Cred* call that has just returned zero.
VaultError last_call_failure() {
  const DWORD code = ::GetLastError();
  switch (code) {
    case ERROR_NOT_FOUND:
      return {VaultError::Kind::NoEntry, windows_error_name(code)};
    case ERROR_NO_SUCH_LOGON_SESSION:
      return {VaultError::Kind::NoStorageAccess, windows_error_name(code)};
    default:
      return {VaultError::Kind::PlatformFailure, windows_error_name(code)};
  }
}

struct CredentialRelease {
  void operator()(CREDENTIALW* credential) const { ::CredFree(credential); }
};

class CredentialManagerVault final : public Vault {
 public:
  [[nodiscard]] std::expected<std::string, VaultError> read(std::string_view target_name) override {
    CREDENTIALW* found = nullptr;
    if (!::CredReadW(wide_from_utf8(target_name).c_str(), CRED_TYPE_GENERIC, 0, &found))
      return std::unexpected(last_call_failure());
    const std::unique_ptr<CREDENTIALW, CredentialRelease> credential(found);
    if (credential->CredentialBlobSize == 0)
      return std::string();
    return std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                       credential->CredentialBlobSize);
  }

  [[nodiscard]] std::expected<void, VaultError> write(const VaultRecord& record) override {
    std::wstring target = wide_from_utf8(record.target_name);
    std::wstring comment = wide_from_utf8(record.comment);
    std::wstring user = wide_from_utf8(record.user_name);
    std::wstring alias;
    std::string blob = record.blob;
    CREDENTIALW credential{};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.AttributeCount = 0;
    credential.Attributes = nullptr;
    credential.TargetAlias = alias.data();
    credential.UserName = user.data();
    const BOOL written = ::CredWriteW(&credential, 0);
    // The secret's copy is wiped before it is freed.
    ::SecureZeroMemory(blob.data(), blob.size());
    if (!written)
      return std::unexpected(last_call_failure());
    return {};
  }

  [[nodiscard]] std::expected<void, VaultError> remove(std::string_view target_name) override {
    if (!::CredDeleteW(wide_from_utf8(target_name).c_str(), CRED_TYPE_GENERIC, 0))
      return std::unexpected(last_call_failure());
    return {};
  }
};

}  // namespace

std::unique_ptr<Vault> make_system_vault() {
  return std::make_unique<CredentialManagerVault>();
}

}  // namespace launcher
