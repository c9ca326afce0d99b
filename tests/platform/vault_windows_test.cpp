// The password store over the real Windows Credential Manager: the entry it writes, read back with
// CredReadW as another program would; a missing entry (ERROR_NOT_FOUND, 1168); entries in another
// form; and the limits, whose edges the Credential Manager itself must accept.

#include <windows.h>

#include <wincred.h>  // after windows.h, which it needs

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/vault.hpp"
#include "platform/wide_text.hpp"
#include "ports/secure_session_store/keyring_store.hpp"

namespace launcher {
namespace {

constexpr std::string_view kService = "korvel_credentials";
const std::string kGet = "Error while getting password for keyring entry: ";
const std::string kSet = "Error while setting password for keyring entry: ";
const std::string kMissing = "No matching entry found in secure storage";

struct CredentialRelease {
  void operator()(CREDENTIALW* credential) const { ::CredFree(credential); }
};
using Credential = std::unique_ptr<CREDENTIALW, CredentialRelease>;

// The generic credential under `target`, as any other program reads it.
Credential read_credential(const std::string& target) {
  CREDENTIALW* found = nullptr;
  if (!::CredReadW(wide_from_utf8(target).c_str(), CRED_TYPE_GENERIC, 0, &found))
    return nullptr;
  return Credential(found);
}

class CredentialManagerStore : public ::testing::Test {
 protected:
  std::shared_ptr<Vault> vault_ = make_system_vault();
  KeyRingStore store_{vault_};

  std::string password_of(std::string_view user) {
    auto got = store_.get_password(kService, user);
    if (!got)
      return "<" + got.error().message + ">";
    return got->value_or("<none>");
  }
};

TEST_F(CredentialManagerStore, WritesOneGenericCredentialPerUser) {
  const std::string user = "Zoë Ångström";
  const std::string target = user + ".korvel_credentials";
  ASSERT_TRUE(store_.set_password(kService, user, "first"));
  ASSERT_TRUE(store_.set_password(kService, user, "é😀 \"x\""));
  EXPECT_EQ(password_of(user), "é😀 \"x\"");

  const Credential credential = read_credential(target);
  ASSERT_NE(credential, nullptr) << "no generic credential under " << target;
  EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(utf8_from_wide(credential->TargetName), target);
  EXPECT_EQ(utf8_from_wide(credential->UserName), user);
  EXPECT_EQ(utf8_from_wide(credential->Comment), KeyRingStore::comment(kService, user));
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  // The password's UTF-16 little-endian code units, no terminator.
  const std::string blob(reinterpret_cast<const char*>(credential->CredentialBlob),
                         credential->CredentialBlobSize);
  EXPECT_EQ(blob, std::string("\xE9\x00\x3D\xD8\x00\xDE\x20\x00\x22\x00\x78\x00\x22\x00", 14));

  EXPECT_EQ(store_.delete_password(kService, user), true);
  EXPECT_EQ(read_credential(target), nullptr);
}

TEST_F(CredentialManagerStore, MissingEntryIsErrorNotFound) {
  const std::string user = "never-stored";
  (void)store_.delete_password(kService, user);

  auto read = vault_->read(user + ".korvel_credentials");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, VaultError::Kind::NoEntry);
  EXPECT_EQ(read.error().detail, "Windows ERROR_NOT_FOUND");

  EXPECT_EQ(password_of(user), "<" + kGet + kMissing + ">");
  EXPECT_EQ(store_.delete_password(kService, user), false);
}

// Entries written by another program in a form that is not UTF-16; an empty blob is the empty
// password.
TEST_F(CredentialManagerStore, ReadsBackOnlyUtf16Blobs) {
  const std::string user = "other-program";
  const std::string target = user + ".korvel_credentials";
  const struct {
    std::string blob, password;
  } cases[] = {
      {std::string("abc"), "<" + kGet + "Password cannot be UTF-8 encoded>"},
      {std::string("\x00\xD8", 2), "<" + kGet + "Password cannot be UTF-8 encoded>"},
      {std::string(), ""},
      {std::string("A\x00", 2), "A"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(vault_->write({.target_name = target, .blob = c.blob}));
    EXPECT_EQ(password_of(user), c.password) << c.blob.size();
  }
  EXPECT_EQ(store_.delete_password(kService, user), true);
}

// The store's limits are the Credential Manager's: whatever passes them must be accepted by
// CredWriteW, and a refused password leaves the entry as it was.
TEST_F(CredentialManagerStore, LimitsMatchTheCredentialManager) {
  const std::string emoji = "😀";  // two UTF-16 code units
  const std::string longest = std::string(1278, 'p') + emoji;
  const std::string user = std::string(256 - KeyRingStore::comment(kService, "").size(), 'u');
  ASSERT_EQ(KeyRingStore::comment(kService, user).size(), 256u);

  const auto stored = store_.set_password(kService, user, longest);
  ASSERT_TRUE(stored) << stored.error().message;
  EXPECT_EQ(password_of(user), longest);

  auto too_long = store_.set_password(kService, user, longest + "p");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message,
            kSet + "Attribute 'password' is longer than platform limit of 2560 chars");
  EXPECT_EQ(password_of(user), longest);
  EXPECT_EQ(store_.delete_password(kService, user), true);
}

}  // namespace
}  // namespace launcher
