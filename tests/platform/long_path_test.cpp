#include <gtest/gtest.h>

#include <string>

#include "platform/long_path.hpp"

namespace launcher {
namespace {

TEST(LongPath, ExtendedLengthFormOfEachKindOfPath) {
  struct Case {
    std::wstring path;
    std::wstring form;
  };
  const Case cases[] = {
      {LR"(C:\ORNEVALDIS\deployments\app)", LR"(\\?\C:\ORNEVALDIS\deployments\app)"},
      // The doubled backslash of a root written as "C:\\ORNEVALDIS\" would reach the file
      // system as an empty component: the extended-length form is never normalised again.
      {LR"(C:\\ORNEVALDIS\deployments\\app\)", LR"(\\?\C:\ORNEVALDIS\deployments\app)"},
      {L"c:/ORNEVALDIS/deployments/app", LR"(\\?\c:\ORNEVALDIS\deployments\app)"},
      {LR"(C:\a\.\b\..\c)", LR"(\\?\C:\a\c)"},
      {LR"(C:\..\a)", LR"(\\?\C:\a)"},
      {LR"(C:\)", LR"(\\?\C:\)"},
      {LR"(\\server\share\deployments\\app)", LR"(\\?\UNC\server\share\deployments\app)"},
      {LR"(\\server\share\..\other)", LR"(\\?\UNC\server\share\other)"},
      {L"//server/share", LR"(\\?\UNC\server\share)"},
      {LR"(\\?\C:\already\..\extended)", LR"(\\?\C:\already\..\extended)"},
      {LR"(\\?\UNC\server\share\x)", LR"(\\?\UNC\server\share\x)"},
      {LR"(\\.\pipe\name)", LR"(\\.\pipe\name)"},
      // Only the current folder completes these: the system's own reading stays.
      {LR"(deployments\app)", LR"(deployments\app)"},
      {LR"(..\app)", LR"(..\app)"},
      {LR"(C:app)", LR"(C:app)"},
      {LR"(\ORNEVALDIS\app)", LR"(\ORNEVALDIS\app)"},
      {LR"(\\server)", LR"(\\server)"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(extended_length_form(c.path), c.form);
  }
}

}  // namespace
}  // namespace launcher
