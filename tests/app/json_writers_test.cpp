// Every JSON text the back end writes stays valid UTF-8 whatever bytes its texts hold.

#include <gtest/gtest.h>

#include "app/bridge_lines.hpp"
#include "app/window/page_config.hpp"

namespace launcher {
namespace {

// Bytes that cannot be UTF-8 go into an answer's error, its id and value, an event's payload and a
// settings path; each must come out as U+FFFD, the bytes EF BF BD.
TEST(JsonWriters, RepairTextThatIsNotUtf8) {
  LauncherSettings settings = LauncherSettings::from_build();
  settings.server_url = "http://127.0.0.1:8999";
  settings.deployments_root = "/home/u\xff/ORNEVALDIS/deployments/";
  struct Row {
    const char* writer;
    std::string text;
    std::string expected_part;
  };
  // The damage differs by row: \xff is never valid, \xc3 is a lead byte with nothing after it, and
  // \xe2\x82 is a three-byte sequence cut short, whose two bytes become one replacement character.
  const Row rows[] = {
      {"runner failure", answer_line(Json(1), command_failure("Cannot create folder /d\xff")),
       R"({"id":1,"ok":false,"error":"Cannot create folder /d)"
       "\xEF\xBF\xBD\"}"},
      {"runner success", answer_line(Json("i\xc3"), Json::array({"u\xff", "p"})),
       "{\"id\":\"i\xEF\xBF\xBD\",\"ok\":true,\"value\":[\"u\xEF\xBF\xBD\",\"p\"]}"},
      {"runner event", event_line("progress", Json{{"name", "D\xe2\x82"}}),
       "{\"event\":\"progress\",\"payload\":{\"name\":\"D\xEF\xBF\xBD\"}}"},
      {"page configuration", page_config_script(settings),
       "\"deploymentsRoot\":\"/home/u\xEF\xBF\xBD/ORNEVALDIS/deployments/\""},
  };
  for (const auto& row : rows) {
    // A search, since the page script holds more than the one member looked for.
    EXPECT_NE(row.text.find(row.expected_part), std::string::npos)
        << row.writer << ": " << row.text;
  }
}

}  // namespace
}  // namespace launcher
