#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/page_files.hpp"
#include "shell/stored_page_files.hpp"
#include "support/captured_output.hpp"

namespace launcher {
namespace {

using testing::StoredFiles;

struct LookupCase {
  const char* request;
  const char* served;  // nullptr: the request fails
  const char* content_type;
  const char* stderr_text;
};

class PageFilesTest : public ::testing::TestWithParam<LookupCase> {
 protected:
  static StoredFiles& stored() {
    static StoredFiles files = [] {
      StoredFiles f;
      f.add("index.html", "<!doctype html><title>page</title>");
      f.add("assets/index-ba08c18c.js", "console.log('script');");
      f.add("assets/open-sans-latin-400-normal-b34551ae.woff2", std::string("wOF2\0\1\2", 7));
      f.add("images/logo ornevaldis.svg", "<svg/>");
      f.add("help.html", "<p>help</p>");
      f.add("guide/index.html", "<p>guide</p>");
      return f;
    }();
    return files;
  }
};

TEST_P(PageFilesTest, ServesTheFileTheLookupFinds) {
  const auto& row = GetParam();
  const auto files = stored().files();
  const PageFiles page(files);

  testing::CapturedOutput captured_stderr(testing::OutputStream::Stderr);
  const auto served = page.serve(row.request);
  const std::string errors = captured_stderr.take();

  EXPECT_EQ(errors, row.stderr_text);
  if (row.served == nullptr) {
    EXPECT_FALSE(served.has_value());
    return;
  }
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->path, row.served);
  EXPECT_EQ(served->content_type, row.content_type);
  for (const auto& file : files) {
    if (file.path == row.served) {
      EXPECT_EQ(served->bytes.size(), file.size);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lookup, PageFilesTest,
    ::testing::Values(
        LookupCase{"/", "index.html", "text/html", ""},
        LookupCase{"", "index.html", "text/html", ""},
        LookupCase{"/index.html", "index.html", "text/html", ""},
        LookupCase{"/assets/index-ba08c18c.js", "assets/index-ba08c18c.js", "text/javascript", ""},
        LookupCase{"/assets/index-ba08c18c.js?v=2#top", "assets/index-ba08c18c.js",
                   "text/javascript", ""},
        LookupCase{"/assets/index-ba08c18c.js/", "assets/index-ba08c18c.js", "text/javascript", ""},
        LookupCase{"/assets/open-sans-latin-400-normal-b34551ae.woff2",
                   "assets/open-sans-latin-400-normal-b34551ae.woff2", "font/woff2", ""},
        LookupCase{"/images/logo%20ornevaldis.svg", "images/logo ornevaldis.svg", "image/svg+xml",
                   ""},
        LookupCase{"/deployments", "index.html", "text/html",
                   "Asset `/deployments` not found; fallback to /deployments.html\n"},
        LookupCase{"/deployments/?tab=1#x", "index.html", "text/html",
                   "Asset `/deployments` not found; fallback to /deployments.html\n"},
        LookupCase{"/help", "help.html", "text/html",
                   "Asset `/help` not found; fallback to /help.html\n"},
        LookupCase{"/guide", "guide/index.html", "text/html",
                   "Asset `/guide` not found; fallback to /guide.html\n"},
        LookupCase{"/%68elp", "help.html", "text/html",
                   "Asset `/help` not found; fallback to /help.html\n"}));

TEST(PageFilesFailures, RequestFailsWhenNothingMatchesOrTheStoredBytesAreBroken) {
  StoredFiles stored;
  stored.add("assets/app.css", "body{}");
  auto files = stored.files();
  const PageFiles without_index(files);
  testing::CapturedOutput captured_stderr(testing::OutputStream::Stderr);
  EXPECT_FALSE(without_index.serve("/deployments").has_value());
  EXPECT_EQ(captured_stderr.take(),
            "Asset `/deployments` not found; fallback to /deployments.html\n");

  const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
  const PageFile broken[] = {{"index.html", garbage, 100}};
  EXPECT_FALSE(PageFiles(broken).serve("/").has_value());
}

TEST(PageFilesUri, TakesThePathOfTheSchemeUri) {
  EXPECT_EQ(request_path_of_uri("ornevaldis://localhost/assets/a.js?x#y"), "/assets/a.js?x#y");
  EXPECT_EQ(request_path_of_uri("ornevaldis://localhost"), "");
  EXPECT_EQ(request_path_of_uri("ornevaldis://localhost?x"), "?x");
  EXPECT_EQ(percent_decode("%41%zz%4"), "A%zz%4");
}

}  // namespace
}  // namespace launcher
