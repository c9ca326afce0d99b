/*
 * Checks that an archive unpacked while its bytes arrive gives the same tree as extract_zip gives
 * from the finished file. Archives are made with the fixtures, the zip tool or python3, then fed
 * through stream_into in several piece sizes, with and without decoding threads. There are three
 * ends to tell apart: Installed, where the tree on disk must match; FallBack, a successful call
 * whose reason says why the stream cannot be relied on; and an error. Entries the stream could not
 * write are taken from the file by finish(), which is why it gets the archive's path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/stream_fixture.hpp"
#include "archive/streamed/streamed_zip.hpp"
#include "archive/zip/extract_zip.hpp"
#include "archive/zip_fixture.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::bzip2_randomised;
using launcher::testing::crc_of;
using launcher::testing::Headers;
using launcher::testing::letters_without_runs;
using launcher::testing::patch_bytes;
using launcher::testing::patch_crc;
using launcher::testing::patch_first_bytes;
using launcher::testing::patch_header_field;
using launcher::testing::patch_method;
using launcher::testing::raw_deflate;
using launcher::testing::raw_zip;
using launcher::testing::RawEntrySpec;
using launcher::testing::read_file;
using launcher::testing::semi_random_bytes;
using launcher::testing::stream_into;
using launcher::testing::TempFolder;
using launcher::testing::write_file;
using launcher::testing::write_zip;
using launcher::testing::write_zip_with_python;
using launcher::testing::ZipEntrySpec;
using Outcome = StreamedZipResult::Outcome;

// What is on disk below a folder: relative path -> content and execute bits ("<folder>" for
// folders).
using Tree = std::map<std::string, std::string>;

// Keys are relative paths with forward slashes in a sorted map, so two trees compare equal
// whatever order the file system lists them in. A file with the execute bits 0111 reads "mode 73:
// " before its content, as the mask is printed in decimal.
Tree tree_of(const fs::path& root) {
  Tree tree;
  // The directory iterator would throw on a missing folder; an empty tree makes it an ordinary
  // failed comparison.
  if (!fs::exists(root))
    return tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const auto relative = fs::relative(item.path(), root).generic_string();
    if (item.is_directory()) {
      tree[relative] = "<folder>";
      continue;
    }
    // Read and write bits are masked out, so that they play no part in the comparison.
    const auto execute = fs::status(item.path()).permissions() &
                         (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    tree[relative] =
        "mode " + std::to_string(static_cast<unsigned>(execute)) + ": " + read_file(item.path());
  }
  return tree;
}

// Runs the tool from inside the source folder, so that entry names are relative to it; a relative
// zip path would be resolved from there too. The assertion needs a function returning void, and
// its failure leaves this helper but not its caller.
void zip_tool(const fs::path& source, const std::string& options, const fs::path& zip) {
  const auto command =
      "cd '" + source.string() + "' && zip -qr " + options + " '" + zip.string() + "' .";
  ASSERT_EQ(std::system(command.c_str()), 0) << "the zip tool is needed for this test";
}

// Single bytes split each header field and signature longer than a byte, 7 cuts at shifting
// places, and 64 KiB takes a small archive in one call.
constexpr std::size_t kPieces[] = {1, 7, std::size_t{64} * 1024};
// Decoded on the reading thread, and by decoding threads of their own.
constexpr unsigned kDecodingThreads[] = {0, 2};

struct SameTreeCase {
  std::string label;
  // Gets the test's temporary folder as `work`, to build a source folder in for the zip tool.
  std::function<void(const fs::path& zip, const fs::path& work)> make;
  std::size_t streamed = 0;  // entries written from the stream; the others come from the file
  // Fed byte by byte, such an archive would need a call for each of its bytes.
  bool large = false;        // fed in 7-byte and 64 KiB pieces only
  bool tools = false;        // made with the zip tool or python3 (platform_facts().build_tools)
};

TEST(StreamedZip, InstallsTheTreeOfTheWholeFileExtraction) {
  const std::string text = "a text that deflates well, a text that deflates well\n";
  // Its first 70,000 bytes also serve as the stored PACK/lib.so, which is longer than the largest
  // piece of 65,536 bytes and so always arrives in several.
  const std::string binary = semi_random_bytes(150000, 3);
  // Stored entries last: behind a data descriptor, one ends what can be streamed.
  const std::vector<ZipEntrySpec> mixed = {
      {"PACK/", ""},
      {"PACK/app.exe", binary, ZIP_CM_DEFLATE, 0755},
      {"docs/readme.txt", text, ZIP_CM_BZIP2},
      {"empty.txt", "", ZIP_CM_DEFLATE},
      {"a/./b/../c/deep.bin", semi_random_bytes(20000, 4), ZIP_CM_DEFLATE},
      {"PACK/lib.so", binary.substr(0, 70000), ZIP_CM_STORE},
      {"docs/tool", text, ZIP_CM_STORE, 0700},
  };
  // The last numbers count entries written from the stream, folders included. All 7 of `mixed`
  // stream when sizes stand in the local headers; with data descriptors only the 5 before the
  // first stored entry do.
  const SameTreeCase cases[] = {
      {"deflate, stored, bzip2, folders and execute bits",
       [&](const fs::path& zip, const fs::path&) { write_zip(zip, mixed); }, 7},
      {"an empty archive",
       [](const fs::path& zip, const fs::path&) {
         // The smallest ZIP there is: an end record of 22 bytes, its signature and 18 zero bytes
         // that announce no entries and no comment.
         write_file(zip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
       },
       0},
      {"data descriptors (the stored entries come from the file afterwards)",
       [&](const fs::path& zip, const fs::path&) {
         // A descriptor puts the sizes behind the data. Deflate and BZIP2 data mark their own end,
         // so the reader can still find the descriptor; stored data has no such mark.
         write_zip_with_python(zip, mixed, {.descriptors = true});
       },
       5, false, true},
      {"ZIP64 fields with data descriptors",
       [&](const fs::path& zip, const fs::path&) {
         write_zip_with_python(zip, mixed, {.descriptors = true, .zip64 = true});
       },
       5, false, true},
      {"ZIP64 records and fields",
       [&](const fs::path& zip, const fs::path& work) {
         const auto source = work / "source";
         write_file(source / "PACK" / "app.exe", binary);
         write_file(source / "readme.txt", text);
         // The option forces ZIP64 structures although these sizes do not need them. Two files
         // give 3 entries, because the recursive run adds one for the folder PACK/.
         zip_tool(source, "-fz", zip);
       },
       3, false, true},
      {"data descriptors from the zip tool, through a pipe",
       [&](const fs::path& zip, const fs::path& work) {
         const auto source = work / "source";
         write_file(source / "PACK" / "app.exe", binary);
         write_file(source / "small.txt", text);
         // Writing to a pipe, zip cannot go back to fill in the local header, so it puts sizes and
         // checksum in a descriptor after the data. The `cat` keeps its output a pipe rather than
         // a file it could seek in.
         const auto command =
             "cd '" + source.string() + "' && zip -qr - . | cat > '" + zip.string() + "'";
         ASSERT_EQ(std::system(command.c_str()), 0);
       },
       3, false, true},
      {"BZIP2 from the zip tool",
       [&](const fs::path& zip, const fs::path& work) {
         const auto source = work / "source";
         write_file(source / "PACK" / "app.exe", binary);
         write_file(source / "readme.txt", text);
         zip_tool(source, "-Z bzip2", zip);
       },
       3, false, true},
      {"entries above the in-memory cap, streamed through the sized inflater",
       [](const fs::path& zip, const fs::path&) {
         // The 6 MiB of zeros deflate to some kilobytes, so a little input yields a lot of output,
         // unlike large.bin. The small entry after them shows that the reader finds its place
         // again behind large data.
         write_zip(zip, {{"large.bin", semi_random_bytes(5 << 20, 9), ZIP_CM_DEFLATE},
                         {"zeros.bin", std::string(6 << 20, '\0'), ZIP_CM_DEFLATE},
                         {"after.txt", "after"}});
       },
       3, true},
  };
  for (const auto& c : cases) {
    if (c.tools && !testing::platform_facts().build_tools)
      continue;
    TempFolder temp;
    const auto zip = temp.path() / "a.zip";
    c.make(zip, temp.path());
    const auto whole = temp.path() / "whole";
    // The whole-file extraction sets the expected tree, so a case need not spell it out.
    const auto extracted = extract_zip(zip, whole);
    ASSERT_TRUE(extracted.has_value()) << c.label << ": " << extracted.error();
    const auto expected = tree_of(whole);
    for (const auto piece : kPieces) {
      for (const auto threads : kDecodingThreads) {
        if (c.large && piece == 1)
          continue;
        SCOPED_TRACE(c.label + ", pieces of " + std::to_string(piece) + ", decoding threads " +
                     std::to_string(threads));
        // A folder for each combination, so that files left by an earlier run cannot make up for
        // missing ones.
        const auto dest =
            temp.path() / ("streamed-" + std::to_string(piece) + "-" + std::to_string(threads));
        std::size_t written = 0;
        const auto result = stream_into(zip, dest, piece, &written, threads);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->outcome, Outcome::Installed) << result->reason;
        EXPECT_EQ(tree_of(dest), expected);
        // Without this count, a reader that streamed nothing and left all entries to finish()
        // would pass the comparison of trees.
        EXPECT_EQ(written, c.streamed);
      }
    }
  }
}

// Drives the reader directly instead of through stream_into, to look at its records and the disk
// between the last feed and finish().
TEST(StreamedZip, RecordsWhatEachLocalHeaderHeldAndWhatWasLeftToTheFile) {
  if (!testing::platform_facts().build_tools)
    GTEST_SKIP() << "its archive is written by python3";
  TempFolder temp;
  const auto zip = temp.path() / "a.zip";
  write_zip_with_python(zip,
                        {{"d.txt", "deflated deflated deflated", ZIP_CM_DEFLATE},
                         {"s.txt", "stored", ZIP_CM_STORE},
                         {"after.txt", "after", ZIP_CM_DEFLATE}},
                        {.descriptors = true});
  // Built without decoding threads or a source file, so the entry is decoded from the fed bytes.
  StreamedZip reader(temp.path() / "dest");
  const auto bytes = read_file(zip);
  ASSERT_TRUE(reader.feed({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()})
                  .has_value());
  // The stored entry's end cannot be found from the stream: it and what follows come from the file.
  ASSERT_EQ(reader.entries().size(), 1u);
  const auto& first = reader.entries()[0];
  EXPECT_EQ(reader.entries().raw_name(first), "d.txt");
  EXPECT_EQ(first.local_offset, 0u);
  EXPECT_EQ(first.method, ZIP_CM_DEFLATE);
  // Three words of 8 letters and two spaces make 26 bytes: the decoded size, not the compressed
  // one.
  EXPECT_EQ(first.size, 26u);
  EXPECT_TRUE(first.written);
  // All bytes have been fed, yet the stored entry is not on disk; it appears once finish() has
  // read the file.
  EXPECT_FALSE(fs::exists(temp.path() / "dest" / "s.txt"));
  const auto result = reader.finish(zip);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->outcome, Outcome::Installed) << result->reason;
  EXPECT_EQ(read_file(temp.path() / "dest" / "s.txt"), "stored");
  EXPECT_EQ(read_file(temp.path() / "dest" / "after.txt"), "after");
}

struct FallBackCase {
  std::string label;
  std::function<void(const fs::path& zip)> make;
  // Searched for within the reported reason, so a case can leave out wording around it.
  std::string reason;  // a part of the reason given
  bool tools = false;  // made with python3 (platform_facts().build_tools)
};

// In each case the stream meets something that contradicts the rest of the archive or its own
// data. The call itself still succeeds: the outcome is FallBack with a reason, and not an error,
// so the caller can turn to the whole file.
TEST(StreamedZip, DisagreementsEndInTheFallBack) {
  const std::vector<ZipEntrySpec> three = {
      {"a.txt", "aaaaaaaaaaaaaaaa"}, {"b.txt", "bbbbbbbbbbbbbbbb"}, {"c.txt", "cccccccccccccccc"}};
  const FallBackCase cases[] = {
      {"a local name that differs from the central one",
       [&](const fs::path& zip) {
         write_zip(zip, three);
         // Local headers come before the central directory, so the first match is the local name
         // and the central one keeps b.txt.
         patch_first_bytes(zip, "b.txt", "x.txt");
       },
       "entry b.txt differs from its local header x.txt"},
      {"an entry the central directory does not list",
       [&](const fs::path& zip) {
         write_zip_with_python(zip, three, {.left_out_of_directory = {"b.txt"}});
       },
       "entry b.txt is not in the central directory", true},
      {"a name that appears twice: which one stays depends on the order of writing",
       [&](const fs::path& zip) {
         write_zip_with_python(zip, {{"a.txt", "first"}, {"b.txt", "b"}, {"a.txt", "second"}});
       },
       "the name a.txt appears twice", true},
      {"bytes after the end record",
       [&](const fs::path& zip) {
         write_zip(zip, three);
         // The end record announces no comment that would cover these bytes, so they belong to
         // nothing.
         write_file(zip, read_file(zip) + "trailing garbage");
       },
       "bytes follow the end record"},
      {"a checksum that differs in the local header",
       [&](const fs::path& zip) {
         write_zip(zip, three);
         // The data is checked against the local header as it is decoded, so this shows at the
         // entry itself. In the next case the data agrees with its local header, and the
         // difference appears only when the central directory is compared.
         patch_crc(zip, "b.txt", 0x12345678, Headers::LocalOnly);
       },
       "entry b.txt: checksum mismatch"},
      {"a checksum that differs in the central directory",
       [&](const fs::path& zip) {
         write_zip(zip, three);
         patch_crc(zip, "b.txt", 0x12345678, Headers::CentralOnly);
       },
       "checksum of entry b.txt differs"},
      {"a method that differs in the central directory",
       [&](const fs::path& zip) {
         write_zip(zip, three);
         // The method field lies at offset 8 of a local header and 10 of a central record, 2 bytes
         // wide. The cases below patch other fields by the same pair of offsets.
         patch_header_field(zip, "b.txt", 8, 10, ZIP_CM_STORE, 2, Headers::CentralOnly);
       },
       "entry b.txt differs from its local header b.txt"},
      {"a size that differs in the central directory",
       [&](const fs::path& zip) {
         write_zip(zip, three);
         // The uncompressed size, 4 bytes at offset 22 locally and 24 centrally: 15 is announced
         // where b.txt has 16 bytes.
         patch_header_field(zip, "b.txt", 22, 24, 15, 4, Headers::CentralOnly);
       },
       "the size or checksum of entry b.txt differs"},
      {"a compressed size that differs in the central directory",
       [&](const fs::path& zip) {
         write_zip(zip, three);
         // The compressed size, at offset 18 locally and 20 centrally.
         patch_header_field(zip, "b.txt", 18, 20, 3, 4, Headers::CentralOnly);
       },
       "the size or checksum of entry b.txt differs"},
      {"an entry encrypted in the central directory only (the whole-file extraction refuses it)",
       [&](const fs::path& zip) {
         write_zip(zip, {{"a.txt", "a", ZIP_CM_STORE}});
         // Bit 0 of the flags, at offset 6 locally and 8 centrally, marks an entry as encrypted.
         patch_header_field(zip, "a.txt", 6, 8, 1, 2, Headers::CentralOnly);
       },
       "the encryption flag of entry a.txt differs from its local header"},
      {"damaged data",
       [&](const fs::path& zip) {
         write_zip(zip, {{"a.txt", "a"}, {"bad.txt", "CORRUPTME and more", ZIP_CM_STORE}});
         // The entry is stored, so its text can be found in the archive as it is. One changed
         // letter keeps all lengths and offsets right and leaves the checksum as the one thing
         // that no longer fits.
         patch_bytes(zip, "CORRUPTME", "CORRUPTMF");
       },
       "entry bad.txt: checksum mismatch"},
      {"a size that differs in a data descriptor",
       [&](const fs::path& zip) {
         write_zip_with_python(zip, {{"a.txt", "aaaaaaaaaaaaaaaa"}}, {.descriptors = true});
         auto bytes = read_file(zip);
         const auto descriptor = bytes.find("PK\x07\x08");
         // The uncompressed size follows the signature, the checksum and the compressed size, 4
         // bytes each. This is its lowest byte, so the descriptor says 17 where 16 bytes were
         // decoded.
         bytes[descriptor + 12] = 17;  // the size the descriptor announces
         write_file(zip, bytes);
       },
       "entry a.txt: sizes differ", true},
  };
  for (const auto& c : cases) {
    if (c.tools && !testing::platform_facts().build_tools)
      continue;
    for (const auto piece : kPieces) {
      for (const auto threads : kDecodingThreads) {
        SCOPED_TRACE(c.label + ", pieces of " + std::to_string(piece) + ", decoding threads " +
                     std::to_string(threads));
        // A fresh folder each time, since a fallback can leave entries already written behind.
        TempFolder temp;
        const auto zip = temp.path() / "a.zip";
        c.make(zip);
        const auto result = stream_into(zip, temp.path() / "dest", piece, nullptr, threads);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->outcome, Outcome::FallBack);
        EXPECT_NE(result->reason.find(c.reason), std::string::npos) << result->reason;
      }
    }
  }
}

// bzip2 0.9.0 wrote randomised blocks, and SharpCompress still does: they stream like any other.
TEST(StreamedZip, ARandomisedBzip2BlockIsStreamed) {
  const std::string plain = letters_without_runs();
  const std::string data = bzip2_randomised(plain);
  TempFolder temp;
  const auto zip = temp.path() / "a.zip";
  // Built by hand from finished compressed data, so the uncompressed size and checksum have to be
  // given with it.
  write_file(zip, raw_zip({{"first.txt", ZIP_CM_STORE, "first", 5, crc_of("first")},
                           {"old.txt", ZIP_CM_BZIP2, data, plain.size(), crc_of(plain)}}));
  const Tree expected{{"first.txt", "mode 0: first"}, {"old.txt", "mode 0: " + plain}};
  for (const auto piece : kPieces) {
    for (const auto threads : kDecodingThreads) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + ", decoding threads " +
                   std::to_string(threads));
      const auto dest =
          temp.path() / ("streamed-" + std::to_string(piece) + "-" + std::to_string(threads));
      std::size_t written = 0;
      const auto result = stream_into(zip, dest, piece, &written, threads);
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->outcome, Outcome::Installed) << result->reason;
      EXPECT_EQ(written, 2u);
      EXPECT_EQ(tree_of(dest), expected);
    }
  }
  // Held to the same literal tree, so both ways of extracting must decode the block rightly, not
  // merely agree.
  const auto extracted = extract_zip(zip, temp.path() / "whole");
  ASSERT_TRUE(extracted.has_value()) << extracted.error();
  EXPECT_EQ(tree_of(temp.path() / "whole"), expected);
}

// Shapes of writers that other streaming readers read, rebuilt by hand: each streams whole, with
// the tree that the whole-file extraction makes.
TEST(StreamedZip, OtherWritersShapesStreamWithoutFallingBack) {
  const std::string settings = R"({"theme": "dark", "theme again": "dark"})";
  const std::string binary = semi_random_bytes(40000, 6);
  const RawEntrySpec settings_entry{".hidden/settings.json", ZIP_CM_DEFLATE, raw_deflate(settings),
                                    settings.size(), crc_of(settings)};
  const RawEntrySpec binary_entry{"PACK/module.bin", ZIP_CM_DEFLATE, raw_deflate(binary),
                                  binary.size(), crc_of(binary)};
  // Takes the entry by value, so settings_entry and binary_entry themselves stay without a
  // descriptor for the other cases. A width of 8 gives the descriptor 8-byte sizes.
  const auto behind_zip64_descriptor = [](RawEntrySpec entry) {
    entry.descriptor = true;
    entry.descriptor_width = 8;
    return entry;
  };
  struct Case {
    std::string label;
    std::vector<RawEntrySpec> entries;
    Tree tree;
  };
  // The folder PACK has no entry of its own here; it comes from the path of PACK/module.bin. That
  // is why a tree can hold more items than the archive has entries.
  const std::vector<Case> cases = {
      {"SharpCompress: folders and empty files whose local header names Deflate or BZIP2, their "
       "central record Stored",
       {{.name = ".hidden/", .local_method = ZIP_CM_DEFLATE},
        settings_entry,
        {.name = "empty.txt", .local_method = ZIP_CM_BZIP2}},
       {{".hidden", "<folder>"},
        {".hidden/settings.json", "mode 0: " + settings},
        {"empty.txt", "mode 0: "}}},
      {"an empty file of Deflate without any data",
       {{.name = "empty.txt", .method = ZIP_CM_DEFLATE}, binary_entry},
       {{"empty.txt", "mode 0: "}, {"PACK", "<folder>"}, {"PACK/module.bin", "mode 0: " + binary}}},
      {"yazl's forceZip64Format: 8-byte sizes in the descriptors after local headers without a "
       "ZIP64 field",
       {behind_zip64_descriptor({.name = ".hidden/"}), behind_zip64_descriptor(settings_entry),
        behind_zip64_descriptor(binary_entry)},
       {{".hidden", "<folder>"},
        {".hidden/settings.json", "mode 0: " + settings},
        {"PACK", "<folder>"},
        {"PACK/module.bin", "mode 0: " + binary}}},
  };
  TempFolder temp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto zip = temp.path() / "a.zip";
    write_file(zip, raw_zip(c.entries));
    const auto whole = temp.path() / "whole";
    // All cases share one temporary folder, so what the case before left must go first, here and
    // for each streamed folder.
    fs::remove_all(whole);
    const auto extracted = extract_zip(zip, whole);
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    // The tree is spelled out, unlike in the first test, so an error common to both extractions
    // would show.
    EXPECT_EQ(tree_of(whole), c.tree);
    for (const auto piece : kPieces) {
      for (const auto threads : kDecodingThreads) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + ", decoding threads " +
                     std::to_string(threads));
        const auto dest =
            temp.path() / ("streamed-" + std::to_string(piece) + "-" + std::to_string(threads));
        fs::remove_all(dest);
        std::size_t written = 0;
        const auto result = stream_into(zip, dest, piece, &written, threads);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->outcome, Outcome::Installed) << result->reason;
        // Folder entries and empty files count as written too, so nothing was left for finish() to
        // take from the file.
        EXPECT_EQ(written, c.entries.size());
        EXPECT_EQ(tree_of(dest), c.tree);
      }
    }
  }
}

TEST(StreamedZip, ARefusedNameWritesNothing) {
  // The explicit length keeps the NUL and what follows; from the literal alone the string would
  // end after "a".
  const std::string nul_name("a\0b.txt", 7);
  // Names that climb out, name a drive or start at the root. "a/../../x" climbs out although it
  // begins inside: the first ".." returns to the top and the second leaves it.
  for (const std::string bad : {"../x.txt", "C:/x.txt", "/x", "a/../../x", "a?b.txt"}) {
    for (const auto piece : kPieces) {
      SCOPED_TRACE(bad + ", pieces of " + std::to_string(piece));
      TempFolder temp;
      const auto zip = temp.path() / "a.zip";
      write_zip(zip, {{"first.txt", "1"}, {bad, "x"}, {"after.txt", "2"}});
      // The placeholder has the same 7 bytes, so the name lengths and offsets in the archive stay
      // right when the NUL goes in.
      if (bad == "a?b.txt")
        patch_bytes(zip, "a?b.txt", nul_name);
      // The destination lies one level down, so a file written through "../x.txt" would land in
      // `work` and show in the tree checked below.
      const auto work = temp.path() / "work";
      const auto result = stream_into(zip, work / "dest", piece);
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->outcome, Outcome::FallBack);
      EXPECT_EQ(result->reason, "Invalid file path");
      // What came before stays for the caller to throw away; nothing of the refused entry or after.
      EXPECT_EQ(tree_of(work), (Tree{{"dest", "<folder>"}, {"dest/first.txt", "mode 0: 1"}}));
    }
  }
}

// A crafted name of 20,000 folders, far past any file system's path limit, ends in an error in
// both paths, found where the first folder is made.
TEST(StreamedZip, ANameOfThousandsOfFoldersIsAnError) {
  // Under Wine each level costs a walk of the whole path, so that the thousands of levels below
  // the limit would take minutes.
  if (testing::platform_facts().path_limit == 0)
    GTEST_SKIP() << "the path limit is not known here";
  TempFolder temp;
  const auto zip = temp.path() / "deep.zip";
  std::string deep;
  // With "f.txt" the name has 40,005 bytes, which still fits the 16-bit name length of a ZIP
  // header, so the archive itself is well formed.
  for (int i = 0; i < 20000; ++i)
    deep += "d/";
  write_zip(zip, {{deep + "f.txt", "x"}});
  const auto whole = extract_zip(zip, temp.path() / "whole");
  ASSERT_FALSE(whole.has_value());
  EXPECT_TRUE(whole.error().starts_with("Cannot create folder ")) << whole.error().substr(0, 80);
  // An error and not a fallback: the whole-file extraction could not make these folders either.
  const auto streamed = stream_into(zip, temp.path() / "streamed", 4096);
  ASSERT_FALSE(streamed.has_value());
  // The message carries a very long path, so a failed check prints its first 80 characters.
  EXPECT_TRUE(streamed.error().starts_with("Cannot create folder "))
      << streamed.error().substr(0, 80);
}

// Where the archive can be read but an entry cannot be decoded, streaming must end in the very
// error that extract_zip gives, rather than in a fallback that would only fail again.
TEST(StreamedZip, EntriesLeftToTheFileFailAsTheWholeFileExtractionDoes) {
  TempFolder temp;
  const auto unknown = temp.path() / "unknown.zip";
  write_zip(unknown, {{"a.txt", "a"}, {"b.txt", "bbbbbbbbbb"}});
  // The archive is written with a known method first and its header changed afterwards, leaving
  // a.txt readable before the entry that fails.
  patch_method(unknown, "b.txt", 14);
  std::vector<fs::path> zips = {unknown};
  if (testing::platform_facts().build_tools) {
    const auto source = temp.path() / "source";
    write_file(source / "a.txt", "aaaaaaaaaaaa");
    const auto locked = temp.path() / "locked.zip";
    // Encrypts the entry with a password, which neither extraction is given.
    zip_tool(source, "-P secret", locked);
    zips.push_back(locked);
  }
  for (const auto& zip : zips) {
    SCOPED_TRACE(zip.filename().string());
    const auto whole = extract_zip(zip, temp.path() / "whole");
    ASSERT_FALSE(whole.has_value());
    const auto streamed = stream_into(zip, temp.path() / "streamed", 7);
    ASSERT_FALSE(streamed.has_value());
    // Compares the full message, so the user reads the same text whichever way the archive was
    // unpacked.
    EXPECT_EQ(streamed.error(), whole.error());
  }
}

}  // namespace
}  // namespace launcher
