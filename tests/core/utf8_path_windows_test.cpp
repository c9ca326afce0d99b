// Path texts on Windows, where names are UTF-16 and the narrow code page is not UTF-8.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "core/utf8_path.hpp"

namespace launcher {
namespace {

TEST(Utf8Path, NamesOutsideTheCodePageGoBothWays) {
  for (const std::string_view text :
       {R"(C:\\ORNEVALDIS\deployments\Déploiement été)", "Ω 部署", "\xF0\x9F\x98\x80.exe"}) {
    EXPECT_EQ(utf8_of(path_from_utf8(text)), text);
  }
  EXPECT_EQ(path_from_utf8("données").native(), L"données");
}

TEST(Utf8Path, AnUnpairedSurrogateGivesTextThatIsNotUnicodeRatherThanAnException) {
  const std::filesystem::path odd(std::wstring(L"odd\xD800name"));
  const std::string text = utf8_of(odd);
  EXPECT_FALSE(is_valid_utf8(text));
  EXPECT_TRUE(text.starts_with("odd"));
  EXPECT_TRUE(text.ends_with("name"));
}

}  // namespace
}  // namespace launcher
