/*
 * Turns failures and status codes into one-line texts and looks up headers by name. Two private
 * helpers supply the fixed wording: one maps an error kind to its phrase, the other searches a
 * constant table by status. The public functions append the variable parts to that wording and
 * keep no state between calls.
 */
#include "net/http_types.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace launcher {

namespace {

const char* kind_text(HttpError::Kind kind) {
  switch (kind) {
    case HttpError::Kind::Request:
      return "error sending request";
    case HttpError::Kind::Redirect:
      return "error following redirect";
    case HttpError::Kind::Builder:
      return "builder error";
    case HttpError::Kind::Body:
      return "request or response body error";
    case HttpError::Kind::Decode:
      return "error decoding response body";
  }
  // Reached only by a value outside the enumerators; it then reads like Kind::Request.
  return "error sending request";
}

struct ReasonPhrase {
  long status;
  const char* phrase;
};

// The standard reason phrases, in the order of their codes.
constexpr std::array kReasonPhrases = std::to_array<ReasonPhrase>({
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {422, "Unprocessable Entity"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Network Authentication Required"},
});

// Returns nullptr for a code that the table lacks, such as 299, so callers must test the result
// before appending it.
const char* reason_phrase(long status) {
  const auto* found = std::ranges::find(kReasonPhrases, status, &ReasonPhrase::status);
  return found == kReasonPhrases.end() ? nullptr : found->phrase;
}

}  // namespace

// The view points into the string held by `headers`, so it is valid only while that list lives
// unchanged. Iterating by reference matters: a copied pair would leave the view dangling.
std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name))
      return std::string_view(value);
  }
  return std::nullopt;
}

// Empty parts are dropped with their punctuation: kind Decode with no url and cause "bad" gives
// "error decoding response body: bad".
std::string HttpError::describe() const {
  std::string text = kind_text(kind);
  if (!url.empty())
    text += " for url (" + url + ")";
  if (!cause.empty())
    text += ": " + cause;
  return text;
}

// 404 gives "404 Not Found", while 299 gives just "299", with no trailing space.
std::string status_text(long status) {
  std::string text = std::to_string(status);
  if (const char* phrase = reason_phrase(status)) {
    text += ' ';
    text += phrase;
  }
  return text;
}

}  // namespace launcher
