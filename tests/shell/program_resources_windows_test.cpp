// The resources the build gives both programs, read back from the built files as Windows reads
// them: the version resource (product, company, this build's version) and the application manifest
// (per-monitor DPI awareness v2, the UTF-8 code page, Common Controls 6, never elevated), and the
// window program's icon resource, from which its window takes its small icon.

// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/utf8_path.hpp"
#include "launcher/build_config.hpp"
#include "platform/wide_text.hpp"

namespace launcher {
namespace {

const std::filesystem::path kPrograms[] = {LAUNCHER_BINARY_DIR "/bin/ornevaldis-launcher.exe",
                                           LAUNCHER_BINARY_DIR "/bin/launcher-bridge.exe"};

// A text of the version resource's US English block, empty when there is none.
std::string version_text(const std::vector<char>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0)
    return {};
  return utf8_from_wide(static_cast<const wchar_t*>(value));
}

// The program's resource `id` of `type` as text, empty when there is none.
std::string resource_text(HMODULE program, LPCWSTR type, int id) {
  HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), type);
  if (found == nullptr)
    return {};
  HGLOBAL loaded = LoadResource(program, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(program, found)};
}

TEST(ProgramResources, VersionAndManifestOfBothPrograms) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(utf8_of(program));
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
    ASSERT_NE(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
    EXPECT_EQ(version_text(block, L"ProductName"), "Ornevaldis Launcher");
    EXPECT_EQ(version_text(block, L"CompanyName"), "Ornevaldis");
    EXPECT_EQ(version_text(block, L"ProductVersion"), build_config::kVersion);
    EXPECT_EQ(version_text(block, L"FileVersion"), build_config::kVersion);
    EXPECT_FALSE(version_text(block, L"FileDescription").empty());

    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const std::string manifest = resource_text(module, MAKEINTRESOURCEW(24), 1);
    for (std::string_view part :
         {"<dpiAwareness "
          "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
          ">UTF-8</activeCodePage>",
          "<longPathAware "
          "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
          R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")", "level=\"asInvoker\""}) {
      EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    FreeLibrary(module);
  }
}

TEST(ProgramResources, TheWindowProgramsIconIsAResource) {
  HMODULE module = LoadLibraryExW(kPrograms[0].c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)),
            nullptr);  // group icon
  FreeLibrary(module);
}

}  // namespace
}  // namespace launcher
