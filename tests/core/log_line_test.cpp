#include "core/log_line.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace launcher {
namespace {

struct MaskCase {
  const char* name;
  const char* line;
  const char* logged;
};

TEST(MaskSecrets, KeepsWhatIsNoSecretAndMasksWhatMayBeOne) {
  const MaskCase cases[] = {
      {"plain line", "launching PROD-EU", "launching PROD-EU"},
      {"address without a user", "Downloading deployment D to http://host:8999/api/x?y=1",
       "Downloading deployment D to http://host:8999/api/x?y=1"},
      {"an @ in the path is no user", "to http://host/a@b", "to http://host/a@b"},
      {"user and password", "via http://bob:s3cr%40t@proxy:3128/ now",
       "via http://***@proxy:3128/ now"},
      {"user only", "via https://bob@proxy", "via https://***@proxy"},
      {"an @ inside the password", "proxy socks5h://u:p@ss@10.0.0.1:1080",
       "proxy socks5h://***@10.0.0.1:1080"},
      {"two addresses", "http://a:b@x and 'ftp://c:d@y'", "http://***@x and 'ftp://***@y'"},
      {"--pwd value", "PACK\\A.exe --usr u --pwd hunter2 --x", "PACK\\A.exe --usr u --pwd *** --x"},
      {"--pwd=value", "A.exe --pwd=hunter2", "A.exe --pwd=***"},
      {"JSON member", R"({"login":"u","password":"a \" b","x":1})",
       R"({"login":"u","password":"***","x":1})"},
      {"query parameter", "GET /x?user=u&Password=hunter2&z=1", "GET /x?user=u&Password=***&z=1"},
      {"the word alone", "password required", "password required"},
      {"line breaks inside", "one\ntwo\r\nthree", "one two  three"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mask_secrets(c.line), c.logged) << c.name;
}

TEST(LogLine, LocalDateAndTimeWithTheOffsetAndTheProcess) {
  using namespace std::chrono;
  // 2027-01-04 02:59:58.007 UTC.
  const auto instant =
      sys_days{year{2027} / January / 4} + hours{2} + minutes{59} + seconds{58} + milliseconds{7};
  EXPECT_EQ(log_line(instant, hours{1}, 4242, "launching D"),
            "2027-01-04 03:59:58.007 +01:00 [4242] launching D\n");
  // The local day is the day before; half-hour zones keep their minutes.
  EXPECT_EQ(log_line(instant, -(hours{3} + minutes{30}), 7, "x"),
            "2027-01-03 23:29:58.007 -03:30 [7] x\n");
  EXPECT_EQ(log_line(instant, seconds{0}, 1, "via http://u:p@h/"),
            "2027-01-04 02:59:58.007 +00:00 [1] via http://***@h/\n");
}

}  // namespace
}  // namespace launcher
