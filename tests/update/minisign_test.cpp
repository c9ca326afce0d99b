/*
 * Checks the launcher's minisign parser and verifier against keys and signatures made by the
 * libsodium fixture. Two key pairs and one package file are made once for the suite, and the tests
 * only read them; changed content goes to a file or string of its own. Each check parses a key
 * setting, hands it to verify_minisign with a signature text and a file path, and expects either
 * the trusted comment or an error.
 */
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "update/release_fixture.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::base64;

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    release_ = new testing::MinisignKey(testing::make_minisign_key(folder_->path(), "release"));
    other_ = new testing::MinisignKey(testing::make_minisign_key(folder_->path(), "other"));
    file_ = folder_->path() / "package.zip";
    testing::write_file(file_, testing::semi_random_bytes(200000, 7));
  }
  static void TearDownTestSuite() {
    delete release_;
    delete other_;
    delete folder_;
  }

  // Goes through the setting text as the launcher does, so each verification below also covers the
  // parsing of a well-formed key.
  static MinisignPublicKey key(const testing::MinisignKey& which) {
    auto parsed = parse_minisign_public_key(which.setting());
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
  }

  static inline testing::TempFolder* folder_ = nullptr;
  static inline testing::MinisignKey* release_ = nullptr;
  static inline testing::MinisignKey* other_ = nullptr;
  static inline fs::path file_;
};

TEST_F(Minisign, AcceptsBothAlgorithmsAsTextOrBase64AndGivesTheTrustedComment) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const auto signature =
        testing::minisign_signature(*release_, file_, "version:1.6.8 release of the test", legacy);
    // The signature may come as the four-line text itself or as Base64 of that text; both must
    // give the same trusted comment.
    for (const auto& form : {signature, base64(signature)}) {
      const auto verified = verify_minisign(key(*release_), form, file_);
      ASSERT_TRUE(verified) << verified.error();
      EXPECT_EQ(*verified, "version:1.6.8 release of the test");
    }
  }
}

TEST_F(Minisign, ReadsTheKeyFromTheFileOrTheBareKeyLine) {
  const auto text = testing::read_file(release_->public_file);
  // The second line holds 2 algorithm bytes, 8 key id bytes and 32 public key bytes: 42 bytes,
  // which Base64 turns into 42 / 3 * 4 = 56 characters without padding.
  const auto key_line = text.substr(text.find('\n') + 1, 56);
  const auto from_file = parse_minisign_public_key(base64(text));
  const auto from_line = parse_minisign_public_key(key_line);
  ASSERT_TRUE(from_file && from_line);
  EXPECT_EQ(from_file->key, from_line->key);
  EXPECT_EQ(from_file->key_id, from_line->key_id);

  // The last two are valid Base64 outside but lack a usable key inside: one has no second line,
  // the other's eight characters decode to 6 bytes instead of 42.
  const std::vector<std::string> bad_settings = {"", "not base64 at all",
                                                 base64("untrusted comment: only\n"),
                                                 base64("untrusted comment: x\nRWQshort\n")};
  for (const auto& bad : bad_settings) {
    EXPECT_FALSE(parse_minisign_public_key(bad)) << bad;
  }
}

TEST_F(Minisign, RefusesWhatDoesNotComeFromTheKeyForThisFile) {
  const auto good = testing::minisign_signature(*release_, file_, "release of the test");
  const auto legacy = testing::minisign_signature(*release_, file_, "release of the test", true);
  const auto tampered = folder_->path() / "tampered.zip";
  auto bytes = testing::read_file(file_);
  // One flipped bit at offset 100000 leaves the length as it was, so only the content can give the
  // change away.
  bytes[bytes.size() / 2] ^= 1;
  testing::write_file(tampered, bytes);

  // The trusted comment is covered by the global signature.
  auto other_comment = good;
  // Replaces the 7 letters of "release" and nothing else. The signature of the file stays valid,
  // so the refusal has to come from the global signature.
  other_comment.replace(other_comment.find("release of the test"), 7, "RELEASE");

  struct Case {
    const char* name;
    testing::MinisignKey* key;
    std::string signature;
    fs::path file;
  };
  const Case cases[] = {
      {"signed with another key", other_, good, file_},
      {"prehashed, tampered file", release_, good, tampered},
      {"legacy, tampered file", release_, legacy, tampered},
      {"trusted comment changed", release_, other_comment, file_},
      {"truncated signature", release_, good.substr(0, good.size() / 2), file_},
      {"not a signature", release_, "hello", file_},
      {"missing file", release_, good, folder_->path() / "absent.zip"},
  };
  for (const auto& test : cases) {
    EXPECT_FALSE(verify_minisign(key(*test.key), test.signature, test.file)) << test.name;
  }
}

}  // namespace
}  // namespace launcher
