/*
 * Extracts small archives to disk and compares the resulting tree, or the error, with what is
 * expected, both in order and in parallel. Most archives are built by write_zip and some are then
 * damaged byte by byte; others come from the zip tool. Table cases go through run_case, which also
 * checks that nothing landed outside the destination. The two modes may leave different files
 * behind after a failure, so a case can hold a listing for each.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip/extract_zip.hpp"
#include "archive/zip_fixture.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::patch_bytes;
using launcher::testing::patch_crc;
using launcher::testing::patch_method;
using launcher::testing::read_file;
using launcher::testing::semi_random_bytes;
using launcher::testing::TempFolder;
using launcher::testing::write_file;
using launcher::testing::write_zip;
using launcher::testing::ZipEntrySpec;

// What is on disk below a folder: relative path -> content, "<folder>" for folders.
using Listing = std::map<std::string, std::string>;
constexpr const char* kFolder = "<folder>";

Listing list_tree(const fs::path& root) {
  Listing listing;
  // The iterator would throw on a missing folder; a folder that was never made counts as empty.
  if (!fs::exists(root))
    return listing;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const auto relative = fs::relative(item.path(), root).generic_string();
    listing[relative] = item.is_directory() ? std::string(kFolder) : read_file(item.path());
  }
  return listing;
}

const Workers kBothModes[] = {Workers::InOrder, Workers::Parallel};

const char* mode_name(Workers mode) {
  return mode == Workers::InOrder ? "in order" : "parallel";
}

// One archive with its expected outcome. The damage is done after writing, so an archive can hold
// what the writer itself would not produce, such as a wrong checksum.
struct ExtractCase {
  std::string label;
  std::vector<ZipEntrySpec> entries;
  std::function<void(const fs::path&)> damage;  // applied to the written archive
  std::string error;                            // empty: success
  Listing in_order;                             // on disk afterwards
  std::optional<Listing> parallel;              // when it differs; nullopt: same as in order
  bool parallel_varies = false;                 // threads race: only `in_order` minus the failed
                                                // entry may be there
};

// Each case runs in a folder `work/dest` so that a name climbing out would land in `work`.
void run_case(const ExtractCase& c, Workers mode) {
  SCOPED_TRACE(c.label + std::string(", ") + mode_name(mode));
  TempFolder temp;
  const auto zip = temp.path() / "a.zip";
  const auto work = temp.path() / "work";
  fs::create_directories(work / "dest");
  write_zip(zip, c.entries);
  if (c.damage)
    c.damage(zip);

  const auto result = extract_zip(zip, work / "dest", {.workers = mode});
  if (c.error.empty()) {
    EXPECT_TRUE(result.has_value()) << result.error();
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  // A failure in order leaves the entries before the bad one, while in parallel it may leave none,
  // so a case can override the listing for that mode.
  const auto& expected = (mode == Workers::Parallel && c.parallel) ? *c.parallel : c.in_order;
  const auto on_disk = list_tree(work / "dest");
  // Which files were finished before the failure depends on the threads, so an empty folder passes
  // too. A name that in_order lacks, such as the damaged entry, makes at() throw and fails the
  // test.
  if (mode == Workers::Parallel && c.parallel_varies) {
    for (const auto& [name, content] : on_disk)
      EXPECT_EQ(c.in_order.at(name), content) << name;
  } else {
    EXPECT_EQ(on_disk, expected);
  }
  // The listing of work holds dest itself and what is in it, hence one more; a file that climbed
  // out with ../ would make it two or more.
  EXPECT_EQ(list_tree(work).size(), list_tree(work / "dest").size() + 1) << "wrote outside dest";
  // Where the refused name "/x" would land if it were taken as an absolute path.
  EXPECT_FALSE(fs::exists("/x"));
}

TEST(ExtractZip, EntriesLandWhereTheirNamesSay) {
  const std::string big(300000, 'z');
  // Sizes are chosen to take different ways through the decoder: 300,000 bytes fit in memory,
  // while 6 MiB of poorly compressible data and 7 MiB of zeros do not.
  const std::string large = semi_random_bytes(6 << 20, 7);  // above the in-memory cap
  const std::string zeros(7 << 20, '\0');                   // a few KiB that inflate to 7 MiB
  const ExtractCase cases[] = {
      {"folder entry before its file",
       {{"PACK/", ""}, {"PACK/app.exe", "run"}},
       {},
       "",
       {{"PACK", kFolder}, {"PACK/app.exe", "run"}},
       {}},
      {"folder entry after its file",
       {{"PACK/app.exe", "run"}, {"PACK/", ""}},
       {},
       "",
       {{"PACK", kFolder}, {"PACK/app.exe", "run"}},
       {}},
      {"file entry only, parents created",
       {{"PACK/bin/app.exe", "run"}},
       {},
       "",
       {{"PACK", kFolder}, {"PACK/bin", kFolder}, {"PACK/bin/app.exe", "run"}},
       {}},
      {"dot components, backslashes, matched parent steps",
       {{"./a/./b.txt", "b"}, {"x\\y.txt", "y"}, {"c/../d.txt", "d"}, {"e\\", ""}},
       {},
       "",
       {{"a", kFolder},
        {"a/b.txt", "b"},
        {"x", kFolder},
        {"x/y.txt", "y"},
        {"d.txt", "d"},
        {"e", kFolder}},
       {}},
      {"stored, deflate (in memory and streamed) and bzip2",
       {{"s.bin", big, ZIP_CM_STORE},
        {"d.bin", big, ZIP_CM_DEFLATE},
        {"b.bin", big, ZIP_CM_BZIP2},
        {"empty.txt", "", ZIP_CM_DEFLATE},
        {"large.bin", large, ZIP_CM_DEFLATE},
        {"zeros.bin", zeros, ZIP_CM_DEFLATE}},
       {},
       "",
       {{"s.bin", big},
        {"d.bin", big},
        {"b.bin", big},
        {"empty.txt", ""},
        {"large.bin", large},
        {"zeros.bin", zeros}},
       {}},
      {"unsupported method",
       {{"a.txt", "a"}, {"b.txt", "bbbbbbbbbb"}, {"c.txt", "c"}},
       [](const fs::path& zip) { patch_method(zip, "b.txt", 14); },
       "Unsupported compression method 14 in entry b.txt",
       {{"a.txt", "a"}},
       Listing{}},
      {"checksum mismatch: the damaged file is removed",
       {{"a.txt", "a"}, {"bad.txt", "CORRUPTME and more", ZIP_CM_STORE}},
       [](const fs::path& zip) { patch_bytes(zip, "CORRUPTME", "CORRUPTMF"); },
       "Checksum mismatch in entry bad.txt",
       {{"a.txt", "a"}},
       std::nullopt,
       true},
  };
  for (const auto& c : cases) {
    for (const auto mode : kBothModes)
      run_case(c, mode);
  }
}

// The bad name stands between two good ones, so the listing shows how far the extraction got:
// first.txt remains in order, and after.txt appears in neither mode.
TEST(ExtractZip, RefusedNamesStopTheExtraction) {
  // The length is given because the constructor would otherwise stop at the NUL.
  const std::string nul_name("a\0b.txt", 7);
  const std::string bad_names[] = {"../x.txt",  "C:/x.txt", "/x",      "a/../../x",
                                   "..\\x.txt", "\\x",      "c:x.txt", "a?b.txt"};
  for (const auto& bad : bad_names) {
    ExtractCase c{"refused name " + bad,
                  {{"first.txt", "1"}, {bad, "x"}, {"after.txt", "2"}},
                  {},
                  "Invalid file path",
                  {{"first.txt", "1"}},  // in order: what came before stays
                  Listing{}};            // parallel: every name checked before any write
    // This name is written with a question mark as a placeholder and patched afterwards. Both
    // forms are 7 bytes long, so sizes and offsets in the archive stay right.
    if (bad == "a?b.txt") {
      c.label = "refused name holding a NUL";
      c.damage = [&](const fs::path& zip) { patch_bytes(zip, "a?b.txt", nul_name); };
    }
    for (const auto mode : kBothModes)
      run_case(c, mode);
  }
}

// Covers archives from another writer: Zip64 records forced by -fz, BZIP2 data, and entries
// encrypted with a password, which must be refused.
TEST(ExtractZip, ArchivesWrittenByTheZipTool) {
  if (!testing::platform_facts().build_tools)
    GTEST_SKIP() << "the zip tool is not there to write them";
  TempFolder temp;
  const auto source = temp.path() / "src";
  fs::create_directories(source / "PACK");
  write_file(source / "PACK" / "app.exe", semi_random_bytes(200000, 1));
  write_file(source / "readme.txt", "hello");
  const auto zip64 = temp.path() / "zip64.zip";
  const auto bzip2 = temp.path() / "bzip2.zip";
  const auto locked = temp.path() / "locked.zip";
  // The tool runs inside the source folder so that entry names are relative to it and the
  // extracted tree can be compared with the source directly.
  const auto command = "cd '" + source.string() + "' && zip -qr -fz '" + zip64.string() +
                       "' . && zip -qr -Z bzip2 '" + bzip2.string() + "' . && zip -qr -P secret '" +
                       locked.string() + "' .";
  ASSERT_EQ(std::system(command.c_str()), 0) << "the zip tool is needed for this test";

  for (const auto& zip : {zip64, bzip2}) {
    for (const auto mode : kBothModes) {
      SCOPED_TRACE(zip.filename().string() + ", " + mode_name(mode));
      const auto dest = temp.path() / "out";
      // Both archives and both modes share this folder; leftovers of an earlier round would hide a
      // missing file.
      fs::remove_all(dest);
      const auto result = extract_zip(zip, dest, {.workers = mode});
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(list_tree(dest), list_tree(source));
    }
  }
  for (const auto mode : kBothModes) {
    const auto dest = temp.path() / ("locked-" + std::string(mode_name(mode)));
    const auto result = extract_zip(locked, dest, {.workers = mode});
    ASSERT_FALSE(result.has_value());
    // Only the start is compared, as the entry named after it depends on the order in which the
    // tool stored them.
    EXPECT_TRUE(result.error().starts_with("Encrypted entry not supported: ")) << result.error();
  }
}

// An empty file and plain text give the same error, and the destination must not even be created.
TEST(ExtractZip, NotAnArchive) {
  TempFolder temp;
  for (const std::string bytes : {"", "this is a 404 page, not an archive"}) {
    SCOPED_TRACE(bytes);
    write_file(temp.path() / "tmp.zip", bytes);
    for (const auto mode : kBothModes) {
      const auto result =
          extract_zip(temp.path() / "tmp.zip", temp.path() / "dest", {.workers = mode});
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "Cannot read zip archive: Not a zip archive");
      EXPECT_FALSE(fs::exists(temp.path() / "dest"));
    }
  }
}

TEST(ExtractZip, ReplacesNamesakesKeepsOtherFilesAndSetsOnlyExecuteBits) {
  for (const auto mode : kBothModes) {
    SCOPED_TRACE(mode_name(mode));
    TempFolder temp;
    const auto dest = temp.path() / "dest";
    fs::create_directories(dest / "PACK");
    write_file(dest / "keep.txt", "mine");
    // The new content is 3 bytes; writing over the old file without cutting it would leave 4997
    // old bytes behind it.
    write_file(dest / "PACK" / "app.exe", std::string(5000, 'o'));  // longer than the new one
    // The old file is not executable, so the execute bits checked below must come from the
    // archive.
    fs::permissions(dest / "PACK" / "app.exe", fs::perms(0644));
    write_zip(temp.path() / "a.zip", {{"PACK/app.exe", "new", ZIP_CM_DEFLATE, 04755},
                                      {"PACK/tool", "t", ZIP_CM_DEFLATE, 0700},
                                      {"PACK/lib.so", "l", ZIP_CM_DEFLATE, 0666}});

    ASSERT_TRUE(extract_zip(temp.path() / "a.zip", dest, {.workers = mode}).has_value());
    EXPECT_EQ(read_file(dest / "keep.txt"), "mine");
    EXPECT_EQ(read_file(dest / "PACK" / "app.exe"), "new");
    // Only the permission checks are passed over; the contents were already compared in this mode.
    if (!testing::platform_facts().execute_bits)
      continue;
    auto mode_of = [&](const char* name) {
      return static_cast<unsigned>(fs::status(dest / "PACK" / name).permissions());
    };
    // The mask covers the set-user-id, set-group-id and sticky bits as well as execute, so 04755
    // must come out as 0111.
    EXPECT_EQ(mode_of("app.exe") & 07111, 0111u);  // no set-user-id, exec for all who read
    EXPECT_EQ(mode_of("tool") & 0111, 0100u);
    EXPECT_EQ(mode_of("lib.so") & 0111, 0u);
  }
}

// With 7 outer and 3 inner folder names, the 60 files share 21 folders, for example files 0, 21
// and 42 in d0/s0. Parallel workers therefore meet in folders that another may be creating.
TEST(ExtractZip, ManyEntriesOfMixedSizesInBothModes) {
  TempFolder temp;
  std::vector<ZipEntrySpec> entries;
  Listing expected;
  for (int i = 0; i < 60; ++i) {
    const auto folder = "d" + std::to_string(i % 7) + "/s" + std::to_string(i % 3);
    const auto name = folder + "/f" + std::to_string(i) + ".bin";
    // Sizes jump about below 150,000: file 0 is empty, file 1 has 7919 bytes and file 19 has 461.
    const auto content = semi_random_bytes(static_cast<std::size_t>((i * 7919) % 150000), i);
    entries.push_back({name, content, i % 5 == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE});
    expected[name] = content;
    // The archive has no folder entries, yet both levels appear on disk as parents of the files.
    // Repeated assignments to the map do no harm.
    expected["d" + std::to_string(i % 7)] = kFolder;
    expected[folder] = kFolder;
  }
  write_zip(temp.path() / "a.zip", entries);
  for (const auto mode : kBothModes) {
    SCOPED_TRACE(mode_name(mode));
    const auto dest = temp.path() / mode_name(mode);
    ASSERT_TRUE(extract_zip(temp.path() / "a.zip", dest, {.workers = mode}).has_value());
    EXPECT_EQ(list_tree(dest), expected);
  }
}

}  // namespace
}  // namespace launcher
