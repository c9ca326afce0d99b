/*
 * Checks SemVer's parsing and ordering on version texts: precedence between neighbours, equality
 * despite build metadata, and refusal of malformed input.
 */
#include "update/semver.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(SemVer, OrdersByPrecedence) {
  // Each version ranks strictly below the next one.
  const char* ascending[] = {
      "0.9.99",     "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",      "1.6.7",        "1.6.8-rc.1",    "1.6.8",
      "1.6.10",     "1.10.0",       "2.0.0",         "18446744073709551615.0.0",
  };
  // Comparing neighbours is enough if the order is transitive. Identifiers made of digits compare
  // as numbers, so beta.2 comes before beta.11, and a pre-release comes before its release.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto lower = SemVer::parse(ascending[i]);
    const auto higher = SemVer::parse(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*higher, *lower) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemVer, IgnoresBuildMetadata) {
  EXPECT_EQ(*SemVer::parse("1.6.7+build.5"), *SemVer::parse("1.6.7"));
  EXPECT_EQ(*SemVer::parse("1.6.8-rc.1+x"), *SemVer::parse("1.6.8-rc.1"));
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
  // Numbers must fit 64 bits: 18446744073709551615 is accepted above, while the twenty nines here
  // would overflow. Leading zeros are refused in pre-release numbers too, as in 1.6.8-01.
  for (const char* text : {"", "1", "1.6", "1.6.7.1", "v1.6.8", " 1.6.8", "1.6.8 ", "01.6.8",
                           "1.06.8", "1.6.-8", "1.6.8-", "1.6.8-rc..1", "1.6.8-01", "1.6.8+",
                           "1.6.8-é", "a.b.c", "1.6.8x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace launcher
