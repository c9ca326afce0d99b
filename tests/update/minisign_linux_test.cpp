// The minisign tool itself, which only the Linux tests can start: it accepts the test fixture's
// keys and signatures (so the other suites sign as a release would be signed), and the launcher
// accepts the signatures the tool makes.

#include <gtest/gtest.h>

#include <cstdlib>

#include "update/minisign.hpp"
#include "update/release_fixture.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Whether the tool, run with `arguments`, succeeded.
bool minisign(const std::string& arguments) {
  // The shell splits this line, so callers put their paths in single quotes. With both outputs
  // discarded and input taken from /dev/null, the tool finds end of file instead of waiting at a
  // prompt.
  const std::string command = "minisign " + arguments + " >/dev/null 2>&1 </dev/null";
  // Zero means the tool ran and reported success; a tool that is not installed gives a non-zero
  // status too, the same as a refusal.
  return std::system(command.c_str()) == 0;
}

TEST(MinisignTool, AcceptsTheFixturesKeysAndSignatures) {
  testing::TempFolder folder;
  const auto key = testing::make_minisign_key(folder.path(), "fixture");
  const fs::path file = folder.path() / "package.zip";
  const fs::path tampered = folder.path() / "tampered.zip";
  testing::write_file(file, testing::semi_random_bytes(100000, 5));
  testing::write_file(tampered, testing::semi_random_bytes(100000, 6));
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const auto signature = testing::minisign_signature(key, file, "version:1.6.8", legacy);
    // Without -x, the tool looks for the signature beside the file, as package.zip.minisig. The
    // tampered file gets the same signature, so its refusal comes from its content and not from an
    // absent signature.
    for (const auto& signed_file : {file, tampered})
      testing::write_file(fs::path(signed_file).concat(".minisig"), signature);
    const std::string verify = "-V -p '" + key.public_file.string() + "' -m '";
    EXPECT_TRUE(minisign(verify + file.string() + "'"));
    EXPECT_FALSE(minisign(verify + tampered.string() + "'"));
  }
}

TEST(MinisignTool, ItsSignaturesPassTheLaunchersCheck) {
  testing::TempFolder folder;
  const fs::path public_file = folder.path() / "tool.pub";
  const fs::path secret_file = folder.path() / "tool.key";
  // -W makes a key without a password, which the tool would otherwise ask for.
  ASSERT_TRUE(minisign("-G -W -p '" + public_file.string() + "' -s '" + secret_file.string() + "'"))
      << "the minisign tool is needed for this test";
  // The parser takes the whole two-line key file in Base64, the form of the release key setting.
  const auto key = parse_minisign_public_key(testing::base64(testing::read_file(public_file)));
  ASSERT_TRUE(key) << key.error();
  const fs::path file = folder.path() / "package.zip";
  testing::write_file(file, testing::semi_random_bytes(100000, 5));
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const fs::path signature = folder.path() / "package.minisig";
    // -l asks for the legacy format, and -x names the signature file, which the second round
    // writes anew.
    ASSERT_TRUE(minisign(std::string("-S ") + (legacy ? "-l " : "") + "-s '" +
                         secret_file.string() + "' -x '" + signature.string() +
                         "' -t 'version:1.6.8 of the tool' -m '" + file.string() + "'"));
    const auto verified = verify_minisign(*key, testing::read_file(signature), file);
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, "version:1.6.8 of the tool");
  }
}

}  // namespace
}  // namespace launcher
