#include <gtest/gtest.h>

#include "shell/url_allow_list.hpp"

namespace launcher {
namespace {

struct AllowCase {
  const char* base;
  const char* url;
  bool admitted;
};

class UrlAllowListTest : public ::testing::TestWithParam<AllowCase> {};

TEST_P(UrlAllowListTest, AdmitsOnlyUrlsUnderTheServerBaseUrl) {
  const auto& row = GetParam();
  EXPECT_EQ(admit_url_under(row.url, row.base).has_value(), row.admitted) << row.url;
}

constexpr const char* kServer = "http://127.0.0.1:8999";

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlAllowListTest,
    ::testing::Values(AllowCase{kServer, "http://127.0.0.1:8999/graphql", true},
                      AllowCase{kServer, "http://127.0.0.1:8999", true},
                      AllowCase{kServer, "HTTP://127.0.0.1:8999/ping?x=1", true},
                      AllowCase{kServer, "https://127.0.0.1:8999/graphql", false},
                      AllowCase{kServer, "http://127.0.0.1:8998/graphql", false},
                      AllowCase{kServer, "http://127.0.0.1/graphql", false},
                      AllowCase{kServer, "http://localhost:8999/graphql", false},
                      AllowCase{kServer, "http://127.0.0.1:8999@evil.example/", false},
                      AllowCase{kServer, "http://user:pw@127.0.0.1:8999/", false},
                      AllowCase{kServer, "http://evil.example/?u=http://127.0.0.1:8999/", false},
                      AllowCase{kServer, "file:///etc/passwd", false},
                      AllowCase{kServer, "ftp://127.0.0.1:8999/", false},
                      AllowCase{kServer, "not a url", false},
                      AllowCase{"http://Deploy.Example", "http://deploy.example:80/x", true},
                      AllowCase{"http://deploy.example/api", "http://deploy.example/api/x", true},
                      AllowCase{"http://deploy.example/api", "http://deploy.example/api", true},
                      AllowCase{"http://deploy.example/api", "http://deploy.example/apix", false},
                      AllowCase{"http://deploy.example/api", "http://deploy.example/api/../admin",
                                false}));

TEST(OpenInBrowser, OnlyHttpAndHttpsAddresses) {
  EXPECT_TRUE(may_open_in_browser("https://portal.example/"));
  EXPECT_TRUE(may_open_in_browser("http://portal.example/"));
  EXPECT_FALSE(may_open_in_browser("HTTPS://portal.example/"));
  EXPECT_FALSE(may_open_in_browser("file:///bin/sh"));
  EXPECT_FALSE(may_open_in_browser("javascript:alert(1)"));
  EXPECT_FALSE(may_open_in_browser(" https://portal.example/"));
}

}  // namespace
}  // namespace launcher
