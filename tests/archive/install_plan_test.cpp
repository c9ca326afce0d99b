/*
 * Checks how an install is planned from an archive's entry list before its data is read. One table
 * feeds half-open byte spans to ranges_to_fetch and compares the joined ranges; the other tests
 * hand plan_install made-up entries, with the central directory at offset 300, and look at the
 * folders, spans and copy sources it returns. A plan that cannot be made comes back as an error,
 * not as a partial plan.
 */
#include "archive/plan/install_plan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {

// Stands outside the unnamed namespace so that argument-dependent lookup finds it when GoogleTest
// prints a failed comparison. The span {0, 10} prints as [0, 10): its end is not part of it.
std::ostream& operator<<(std::ostream& out, const ByteSpan& span) {
  return out << "[" << span.first << ", " << span.end << ")";
}

namespace {

namespace fs = std::filesystem;
using launcher::testing::TempFolder;
using launcher::testing::write_file;

TEST(RangesToFetch, JoinsAdjacentSpansCutsAtWhatIsInAndKeepsRangesSmall) {
  struct Case {
    const char* label;
    std::vector<ByteSpan> spans;
    // Bytes from this offset on are already held, so a range is cut there: with 15, the spans 0-10
    // and 10-20 give 0-15.
    std::uint64_t have_from;
    // Limits the joining, not a span itself: with 20, three spans of 10 bytes give 0-20 and 20-30,
    // while one of 50 bytes stays whole.
    std::uint64_t largest;
    std::vector<ByteSpan> ranges;
  };
  const Case cases[] = {
      {"nothing to fetch", {}, 100, 1000, {}},
      {"adjacent spans are one range", {{0, 10}, {10, 20}}, 100, 1000, {{0, 20}}},
      {"a gap (a copied entry) splits them", {{0, 10}, {15, 20}}, 100, 1000, {{0, 10}, {15, 20}}},
      {"what came with the directory is not asked again", {{0, 10}, {10, 20}}, 15, 1000, {{0, 15}}},
      {"a span wholly in the directory's part needs no range",
       {{0, 10}, {20, 30}},
       20,
       1000,
       {{0, 10}}},
      {"ranges stay within the largest size",
       {{0, 10}, {10, 20}, {20, 30}},
       100,
       20,
       {{0, 20}, {20, 30}}},
      {"a span larger than that is a range of its own",
       {{0, 50}, {50, 60}},
       100,
       20,
       {{0, 50}, {50, 60}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ranges_to_fetch(c.spans, c.have_from, c.largest), c.ranges);
  }
}

EntryInfo entry(std::string name, std::uint64_t local_offset, std::uint64_t size = 5) {
  EntryInfo info;
  // Copied before the next line moves the parameter away.
  info.name = name;
  info.raw_name = std::move(name);
  info.local_offset = local_offset;
  info.size = size;
  info.compressed_size = size;
  info.method = 8;
  return info;
}

TEST(PlanInstall, FindsCopiesAtTheSamePathWithTheSameSizeAndPlacesEachEntry) {
  TempFolder root;
  write_file(root.path() / "A" / "PACK" / "a.bin", "12345");
  write_file(root.path() / "B" / "PACK" / "a.bin", "123456");  // another size
  // Other content of the same size: the plan still lists it, since it compares sizes, not bytes.
  write_file(root.path() / "C" / "PACK" / "a.bin", "54321");
  fs::create_directories(root.path() / "D" / "PACK");
  if (testing::platform_facts().execute_bits)  // links need no rights on Linux only
    fs::create_symlink(root.path() / "A" / "PACK" / "a.bin", root.path() / "D" / "PACK" / "a.bin");
  const std::vector<fs::path> installed{root.path() / "A", root.path() / "B", root.path() / "C",
                                        root.path() / "D"};

  // Handed over out of order. The files come back sorted by offset, each span reaching to the next
  // entry's start: a.bin gets 40-100, b.bin 100-200. The folder entry at 0 yields no file.
  const auto plan = plan_install({entry("PACK/b.bin", 100), entry("PACK/", 0),
                                  entry("PACK/a.bin", 40), entry("PACK/./c.bin", 200, 0)},
                                 300, installed, false);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  EXPECT_EQ(plan->folders, std::vector<std::string>{"PACK"});
  ASSERT_EQ(plan->files.size(), 3u);
  EXPECT_EQ(plan->files[0].relative, "PACK/a.bin");
  EXPECT_EQ(plan->files[0].span, (ByteSpan{40, 100}));
  EXPECT_EQ(plan->files[0].copy_from, (std::vector<fs::path>{root.path() / "A" / "PACK" / "a.bin",
                                                             root.path() / "C" / "PACK" / "a.bin"}))
      << "the same size only, and never through a link";
  EXPECT_EQ(plan->files[1].span, (ByteSpan{100, 200}));
  EXPECT_TRUE(plan->files[1].copy_from.empty());
  EXPECT_EQ(plan->files[2].relative, "PACK/c.bin");
  EXPECT_EQ(plan->files[2].span, (ByteSpan{200, 300})) << "the last one ends at the directory";
}

TEST(PlanInstall, RefusesWhatOnlyTheWholeArchiveCanAnswer) {
  auto encrypted = entry("b", 100);
  encrypted.encrypted = true;
  auto unknown_method = entry("b", 100);
  unknown_method.method = 99;
  // Its place runs from 100 to 300, which is 200 bytes, but the local header takes some of them,
  // so 200 bytes of data cannot fit.
  auto too_long = entry("b", 100, 200);
  auto with_nul = entry("b", 100);
  with_nul.name_holds_nul = true;
  struct Case {
    const char* label;
    std::vector<EntryInfo> entries;
    bool folds_case;
  };
  const Case cases[] = {
      {"a name that climbs out", {entry("a", 0), entry("../b", 100)}, false},
      {"a name holding a NUL", {entry("a", 0), with_nul}, false},
      {"an encrypted entry", {entry("a", 0), encrypted}, false},
      {"an unknown method", {entry("a", 0), unknown_method}, false},
      {"two entries for one file", {entry("a", 0), entry("./a", 100)}, false},
      {"names equal but for case where case folds", {entry("a", 0), entry("A", 100)}, true},
      {"two entries at one place", {entry("a", 100), entry("b", 100)}, false},
      {"data longer than its place", {entry("a", 0), too_long}, false},
      {"an entry past the directory", {entry("a", 0), entry("b", 400)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(plan_install(c.entries, 300, {}, c.folds_case).has_value());
  }
  // The same entries as in the folding case above, so the flag alone decides between refusal and
  // plan.
  EXPECT_TRUE(plan_install({entry("a", 0), entry("A", 100)}, 300, {}, false).has_value())
      << "names that differ in case are two files where case does not fold";
}

}  // namespace
}  // namespace launcher
