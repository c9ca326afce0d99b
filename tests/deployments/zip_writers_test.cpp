#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/utf8_path.hpp"
#include "deployments/download_fixture.hpp"
#include "deployments/installed_tree.hpp"
#include "support/archive_server.hpp"
#include "support/captured_output.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::ArchiveServer;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::read_file;
using launcher::testing::Tree;
using launcher::testing::tree_of;

// Bytes that repeat only after 251, so that a file of them is binary yet compresses well when it
// repeats a block of them.
std::string pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<char>((i * 131 + (i >> 5)) % 251);
  return bytes;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i)
    all += text;
  return all;
}

// The tree that tests/archive/writers/tree.py writes and every writer packed.
Tree written_tree(bool with_large_file) {
  std::string readme;
  for (int i = 0; i < 120; ++i)
    readme += fmt::format("Line {:03} of the readme.\n", i);
  std::string large;
  for (int i = 0; i < 256; ++i)
    large += pattern(4096);
  Tree tree = {
      {"readme.txt", readme},
      {"with space.txt", repeated("a name with a space\n", 100)},
      {"données", "<folder>"},
      {"données/été.txt", repeated("été, naïve café\n", 200)},
      {"nested", "<folder>"},
      {"nested/deeper", "<folder>"},
      {"nested/deeper/deepest", "<folder>"},
      {"nested/deeper/deepest/leaf.bin", pattern(5000)},
      {"nested/empty", "<folder>"},
      {"empty folder", "<folder>"},
      {"data", "<folder>"},
  };
  if (with_large_file)
    tree["data/large.bin"] = large;
  return tree;
}

struct Writer {
  std::string fixture;  // tests/archive/writers/<fixture>.zip, made by make-fixtures there
  bool with_large_file = true;
};

const Writer kWriters[] = {
    {"zip-deflate"},
    {"zip-stored", false},
    {"zip-bzip2"},
    {"zip-zip64"},
    {"zip-pipe"},
    {"python-seekable"},
    {"python-pipe"},
    {"7zip"},
    {"bsdtar"},
    {"jar"},
    {"dotnet-seekable"},
    {"dotnet-stream"},
    {"sharpziplib"},
    {"sharpcompress-deflate"},
    {"sharpcompress-bzip2"},
    {"go"},
    {"yazl"},
    {"yazl-zip64"},
};

const fs::path& writers_folder() {
  static const fs::path folder = fs::path(LAUNCHER_SOURCE_DIR) / "tests" / "archive" / "writers";
  return folder;
}

// One archive of the same tree by each writer and mode of writers.txt: each is installed while it
// arrives, never extracted again from the file, and holds exactly the tree that was packed.
TEST_F(DownloadDeploymentTest, AnArchiveOfEachCommonWriterInstallsWhileItArrives) {
  for (const auto& writer : kWriters) {
    SCOPED_TRACE(writer.fixture);
    const std::string zip = read_file(writers_folder() / (writer.fixture + ".zip"));
    ASSERT_FALSE(zip.empty()) << "run tests/archive/writers/make-fixtures";
    ArchiveServer server(zip, {});
    testing::CapturedOutput captured_stdout;
    const auto result = download(writer.fixture, server.url());
    const std::string out = captured_stdout.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;

    const bool fell_back =
        out.find("Extracting the archive again from the file") != std::string::npos;
    print_line(
        fmt::format("{}: {}", writer.fixture,
                    fell_back ? "extracted again from the file" : "installed while it arrived"));
    EXPECT_FALSE(fell_back) << out;
    EXPECT_EQ(tree_of(root() / writer.fixture), written_tree(writer.with_large_file));
    EXPECT_EQ(server.body_bytes_sent(), zip.size()) << "downloaded once";
    expect_no_temporary_folder();
  }
}

// The same archives through the planned download: with a deployment installed that holds some of
// the tree's files, each archive's directory is read from a short end (so that the rest comes in
// ranges, as for a large archive), those files are copied and the others fetched and decoded.
TEST_F(DownloadDeploymentTest, AnArchiveOfEachCommonWriterInstallsFromItsDirectory) {
  const std::vector<std::string> held = {"readme.txt", "données/été.txt", "data/large.bin"};
  for (const auto& writer : kWriters) {
    SCOPED_TRACE(writer.fixture);
    const Tree tree = written_tree(writer.with_large_file);
    const fs::path installed = root() / "installed";
    fs::remove_all(installed);
    for (const auto& name : held) {
      if (!tree.contains(name))
        continue;
      const fs::path file = installed / path_from_utf8(name);
      fs::create_directories(file.parent_path());
      launcher::testing::write_file(file, tree.at(name));
    }
    const Tree seed = tree_of(installed);
    const std::string zip = read_file(writers_folder() / (writer.fixture + ".zip"));
    ASSERT_FALSE(zip.empty()) << "run tests/archive/writers/make-fixtures";
    ArchiveServer server(zip, {.closed_ranges = true});
    testing::CapturedOutput captured_stdout;
    constexpr std::uint64_t kShortEnd = 256;
    const auto result =
        download(writer.fixture, server.url(), std::chrono::seconds(60), {}, {}, kShortEnd);
    const std::string out = captured_stdout.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;

    const auto planned = out.find("Installing from the archive's directory: ");
    ASSERT_NE(planned, std::string::npos) << out;
    print_line(writer.fixture + ": " + out.substr(planned, out.find('\n', planned) - planned));
    EXPECT_EQ(out.find("copied from installed deployments, 0 files"), std::string::npos) << out;
    EXPECT_EQ(out.find("Installing from the archive's directory: 0 files"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Downloading the whole archive"), std::string::npos) << out;
    EXPECT_EQ(out.find("Extracting the archive again from the file"), std::string::npos) << out;
    EXPECT_EQ(tree_of(root() / writer.fixture), tree);
    EXPECT_LT(server.body_bytes_sent(), zip.size()) << "the copied files were not fetched";
    EXPECT_EQ(tree_of(installed), seed) << "the source is left as it was";
    expect_no_temporary_folder();
    // Only the one installed deployment is a source for the next writer's archive.
    fs::remove_all(root() / writer.fixture);
  }
}

}  // namespace
}  // namespace launcher
