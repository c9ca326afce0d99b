// Runs against the real Secret Service of the test environment (script/with-test-env).

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/vault.hpp"
#include "ports/secure_session_store/keyring_store.hpp"

namespace launcher {
namespace {

constexpr std::string_view kService = "korvel_credentials";
const std::string kGet = "Error while getting password for keyring entry: ";
const std::string kSet = "Error while setting password for keyring entry: ";
// Marks a user name or comment that is too long, whichever operation was asked for; a password
// that is too long is reported with kSet instead.
const std::string kCreate = "Error while creating keyring entry: ";
const std::string kMissing = "No matching entry found in secure storage";

// Repeats a whole piece of text, which std::string's count constructor cannot do for a character
// of several bytes such as "é".
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Gives each test the store and the vault beneath it, so a test can read or plant raw entries
// without the store's encoding. vault_ must stay declared before store_, which is initialised from
// it.
class KeyRingStoreTest : public ::testing::Test {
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

TEST_F(KeyRingStoreTest, SetGetReplaceDelete) {
  const std::string user = "Marie.Curie ";  // kept exactly, trailing space and case included
  // Checks only that the call did not fail: true (an entry was removed) and false (there was none)
  // both leave the clean start that the next lines need.
  ASSERT_TRUE(store_.delete_password(kService, user));  // the keyring outlives one test run
  EXPECT_EQ(password_of(user), "<" + kGet + kMissing + ">");
  EXPECT_EQ(store_.delete_password(kService, user), false);

  ASSERT_TRUE(store_.set_password(kService, user, "first"));
  EXPECT_EQ(password_of(user), "first");
  EXPECT_EQ(password_of("marie.curie "), "<" + kGet + kMissing + ">");
  ASSERT_TRUE(store_.set_password(kService, user, "second"));
  EXPECT_EQ(password_of(user), "second");

  EXPECT_EQ(store_.delete_password(kService, user), true);
  EXPECT_EQ(store_.delete_password(kService, user), false);
  EXPECT_EQ(password_of(user), "<" + kGet + kMissing + ">");

  // An empty password is a stored entry, distinct from a missing one, which would read as an
  // error. It stays in the keyring until the delete at the start of the next run.
  ASSERT_TRUE(store_.set_password(kService, user, ""));
  EXPECT_EQ(password_of(user), "");
}

// The entry is the password's UTF-16LE code units under "<user>.<service>", so entries stay
// readable by every build of the launcher.
TEST_F(KeyRingStoreTest, KeepsPasswordsAsUtf16) {
  const std::string user = "unicode-user";
  const std::string password = "é😀\"\\\n中";
  ASSERT_TRUE(store_.set_password(kService, user, password));
  EXPECT_EQ(password_of(user), password);
  auto blob = vault_->read(user + ".korvel_credentials");
  ASSERT_TRUE(blob.has_value());
  // Seven code units make 14 bytes: the emoji takes two units, D83D and DE00, each stored low byte
  // first. The explicit length is needed because the text contains zero bytes, and it shows that
  // no terminator is stored.
  EXPECT_EQ(*blob, std::string("\xE9\x00\x3D\xD8\x00\xDE\x22\x00\x5C\x00\x0A\x00\x2D\x4E", 14));

  // Entries written by another program in a form that is not UTF-16.
  for (const std::string& bad :
       {std::string("abc"), std::string("\x00\xD8", 2), std::string("\x00\xDC\x41\x00", 4)}) {
    // Writes past the store, which would encode the text properly. The three blobs are an odd
    // number of bytes, a high surrogate with nothing after it, and a low surrogate with no high
    // one before it.
    ASSERT_TRUE(vault_->write({.target_name = user + ".korvel_credentials", .blob = bad}));
    EXPECT_EQ(password_of(user), "<" + kGet + "Password cannot be UTF-8 encoded>");
  }
}

TEST_F(KeyRingStoreTest, RefusesTextsOverTheLimits) {
  const std::string user = "limits";
  const std::string emoji = "😀";                              // two UTF-16 code units
  const std::string longest = std::string(1278, 'a') + emoji;  // 1280 units
  ASSERT_TRUE(store_.set_password(kService, user, longest));
  EXPECT_EQ(password_of(user), longest);

  // One unit more than the longest: 1279 + 2 = 1281 units, or 2562 bytes. The limit of 2560
  // therefore counts UTF-16 bytes, although the message says chars.
  auto too_long = store_.set_password(kService, user, std::string(1279, 'a') + emoji);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(
      too_long.error(),
      AppErr::auth(kSet + "Attribute 'password' is longer than platform limit of 2560 chars"));
  EXPECT_EQ(password_of(user), longest) << "a refused write must leave the entry as it was";

  // The comment holds the user name; 193 bytes of user name fill it exactly.
  const std::size_t fixed = KeyRingStore::comment(kService, "").size();
  ASSERT_EQ(fixed, 63u);
  struct Case {
    std::string user;
    std::string refusal;  // empty: accepted
  };
  const std::string user_text = "Attribute 'user' is longer than platform limit of 513 chars";
  const std::string comment_text = "Attribute 'comment' is longer than platform limit of 256 chars";
  // With 63 fixed bytes, 193 are accepted and 194 make a comment of 257. A name of 513 passes the
  // user limit but not the comment limit; at 514 both are exceeded and the user text is reported,
  // so that check comes first.
  const Case cases[] = {
      {std::string(256 - fixed, 'u'), ""},   {std::string(257 - fixed, 'u'), comment_text},
      {std::string(513, 'u'), comment_text}, {std::string(514, 'u'), user_text},
      {repeat("é", 257), user_text},  // 257 characters, 514 bytes
  };
  for (const auto& c : cases) {
    if (c.refusal.empty()) {
      EXPECT_TRUE(store_.set_password(kService, c.user, "pw")) << c.user.size();
      EXPECT_EQ(password_of(c.user), "pw");
      EXPECT_EQ(store_.delete_password(kService, c.user), true);
      continue;
    }
    // All three operations must give the same refusal, so a name that could not be stored is also
    // refused for reading and deleting instead of being reported as missing.
    const auto expected = AppErr::auth(kCreate + c.refusal);
    EXPECT_EQ(store_.set_password(kService, c.user, "pw").error(), expected) << c.user.size();
    EXPECT_EQ(store_.get_password(kService, c.user).error(), expected) << c.user.size();
    EXPECT_EQ(store_.delete_password(kService, c.user).error(), expected) << c.user.size();
  }
}

// Without a session bus every operation fails with the storage-access text. GDBus keeps the
// first connection for the life of a process, so this runs in a child process of its own.
TEST(KeyRingStoreNoAccess, EveryOperationFails) {
  // The variable tells the two roles apart: without it the process is the parent, which starts the
  // child and returns; with it the process skips to the checks below. The child would otherwise
  // start children of its own.
  if (std::getenv("LAUNCHER_TEST_NO_VAULT_CHILD") == nullptr) {
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    gchar* argv[] = {self, const_cast<gchar*>("--gtest_filter=KeyRingStoreNoAccess.*"), nullptr};
    gchar** envp = g_get_environ();
    // The variables go into a copy of the environment, so the parent keeps its own bus address.
    // Each call may move the array, hence the reassignment.
    envp = g_environ_setenv(envp, "LAUNCHER_TEST_NO_VAULT_CHILD", "1", TRUE);
    envp = g_environ_setenv(envp, "DBUS_SESSION_BUS_ADDRESS",
                            "unix:path=/nonexistent/launcher-test-bus", TRUE);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                                      nullptr, &status, &error);
    ASSERT_TRUE(ran) << (error != nullptr ? error->message : "");
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out;
    // The exit status is not enough, as a filter that matches no test also ends with success.
    EXPECT_NE(std::string(out).find("[  PASSED  ] 1 test"), std::string::npos) << out;
    g_free(out);
    g_strfreev(envp);
    g_free(self);
    return;
  }
  KeyRingStore store(make_system_vault());
  const std::string access = "Couldn't access platform secure storage: ";
  auto got = store.get_password(kService, "anyone");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message.starts_with(kGet + access)) << got.error().message;
  auto set = store.set_password(kService, "anyone", "secret-pw");
  ASSERT_FALSE(set);
  EXPECT_TRUE(set.error().message.starts_with(kSet + access)) << set.error().message;
  // The password was handed over before the failure, so its absence from the message is checked as
  // well.
  EXPECT_EQ(set.error().message.find("secret-pw"), std::string::npos);
  auto removed = store.delete_password(kService, "anyone");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().message.starts_with(
      "Error while deleting password for keyring entry: " + access))
      << removed.error().message;
}

}  // namespace
}  // namespace launcher
