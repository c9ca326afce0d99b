/*
 * Compares folder_folds_case with what the platform is known to do, then checks case_folded on
 * pairs of names, whose results do not depend on the folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/name_case.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

TEST(NameCase, TheFolderSaysWhetherItFoldsAndFoldedNamesMatchAsItWould) {
  testing::TempFolder temp;
  EXPECT_EQ(folder_folds_case(temp.path()), testing::platform_facts().names_fold_case);

  struct Case {
    std::string a;
    std::string b;
    bool one_file;
  };
  const Case cases[] = {
      {"PACK/App.exe", "PACK/app.exe", true},
      {"PACK/APP.EXE", "pack/app.exe", true},
      {"\xc3\x89t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt", true},  // "Été.txt", "été.txt"
      {"app.exe", "app.ex", false},
      {"a.txt", "b.txt", false},
  };
  // Comparing two bools makes the false rows count too: folding must not make different names
  // equal.
  for (const auto& c : cases)
    EXPECT_EQ(case_folded(c.a) == case_folded(c.b), c.one_file) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace launcher
