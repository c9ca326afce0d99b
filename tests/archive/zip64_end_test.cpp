#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive/stream_fixture.hpp"
#include "archive/streamed/streamed_zip.hpp"
#include "archive/zip/central_directory.hpp"
#include "archive/zip/extract_zip.hpp"
#include "archive/zip_fixture.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::crc_of;
using launcher::testing::EndField;
using launcher::testing::raw_zip;
using launcher::testing::read_file;
using launcher::testing::stream_into;
using launcher::testing::TempFolder;
using launcher::testing::with_zip64_end;
using launcher::testing::write_file;
using Outcome = StreamedZipResult::Outcome;
namespace t = launcher::testing;

const std::string kArchive = raw_zip({{"PACK/", ZIP_CM_STORE, "", 0, 0},
                                      {"PACK/app.exe", ZIP_CM_STORE, "binary", 6, crc_of("binary")},
                                      {"readme.txt", ZIP_CM_STORE, "text", 4, crc_of("text")}});

struct EndCase {
  std::string label;
  std::vector<EndField> marked;
};

const std::vector<EndCase> kMarkedFields = {
    {"this disk's number", {t::kEndDisk}},
    {"the directory's disk", {t::kEndDirectoryDisk}},
    {"the records on this disk", {t::kEndDiskEntries}},
    {"the records in all", {t::kEndEntries}},
    {"the directory's size", {t::kEndDirectorySize}},
    {"the directory's offset", {t::kEndDirectoryOffset}},
    {"every field",
     {t::kEndDisk, t::kEndDirectoryDisk, t::kEndDiskEntries, t::kEndEntries, t::kEndDirectorySize,
      t::kEndDirectoryOffset}},
};

// A field of the end record at its all-ones value is read from the ZIP64 end record, by the
// whole-file extraction and by the streamed one, which then installs without falling back.
TEST(Zip64End, AMarkedFieldIsReadFromTheZip64EndRecordOnBothPaths) {
  TempFolder temp;
  for (const auto& c : kMarkedFields) {
    SCOPED_TRACE(c.label);
    const auto zip = temp.path() / "a.zip";
    write_file(zip, with_zip64_end(kArchive, c.marked));
    const auto whole = temp.path() / "whole";
    fs::remove_all(whole);
    const auto extracted = extract_zip(zip, whole);
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(read_file(whole / "PACK" / "app.exe"), "binary");
    EXPECT_EQ(read_file(whole / "readme.txt"), "text");

    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      const auto streamed = temp.path() / ("streamed-" + std::to_string(piece));
      fs::remove_all(streamed);
      std::size_t written = 0;
      const auto result = stream_into(zip, streamed, piece, &written);
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->outcome, Outcome::Installed) << result->reason;
      EXPECT_EQ(written, 3u);
      EXPECT_EQ(read_file(streamed / "PACK" / "app.exe"), "binary");
    }
  }
}

// The same end records without the ZIP64 records they point at: both paths refuse the archive
// with one text, which names what is missing.
TEST(Zip64End, AMarkedFieldWithoutItsLocatorIsRefused) {
  TempFolder temp;
  for (const auto& c : kMarkedFields) {
    SCOPED_TRACE(c.label);
    const auto zip = temp.path() / "a.zip";
    write_file(zip, with_zip64_end(kArchive, c.marked, false));
    const auto extracted = extract_zip(zip, temp.path() / "whole");
    ASSERT_FALSE(extracted.has_value());
    EXPECT_EQ(extracted.error(), kMissingZip64Locator);

    const auto result = stream_into(zip, temp.path() / "streamed", 4096);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->outcome, Outcome::FallBack);
    EXPECT_EQ(result->reason, kMissingZip64Locator);
  }
}

// A count of 0xffff alone may be a real one: 65,535 records in an archive without ZIP64 records,
// as Python's zipfile writes it. (Read without extracting: 65,535 files take minutes under Wine.)
TEST(Zip64End, ACountOf65535WithoutZip64RecordsIsTakenAsItStands) {
  std::vector<t::RawEntrySpec> entries;
  entries.reserve(0xffff);
  for (int i = 0; i < 0xffff; ++i)
    entries.push_back({"f" + std::to_string(i), ZIP_CM_STORE, "", 0, 0});
  const std::string bytes = raw_zip(entries);
  std::istringstream file(bytes);
  const auto directory = find_central_directory(file, bytes.size());
  ASSERT_TRUE(directory.has_value()) << directory.error();
  EXPECT_EQ(directory->count, 0xffffu);
  CentralRecords records(file, *directory);
  std::string last;
  for (;;) {
    auto record = records.next();
    ASSERT_TRUE(record.has_value()) << record.error();
    if (!*record)
      break;
    last = (*record)->raw_name;
  }
  EXPECT_EQ(records.read(), 0xffffu);
  EXPECT_EQ(last, "f65534");
}

}  // namespace
}  // namespace launcher
