/*
 * Answers a request path with a stored page file, decompressed and labelled with its media type.
 * PageFiles::serve cleans the path, looks it up with find, tries fallback names if that fails, and
 * only then decompresses the file it settled on. The stored files are viewed, never changed, and
 * each served file gets its own copy of the bytes.
 */
#include "shell/page_files.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <array>
#include <utility>

#include "core/console.hpp"
#include "core/text.hpp"

namespace launcher {

namespace {

std::optional<std::string> decompress(const PageFile& file) {
  std::string bytes(file.size, '\0');
  // Goes in as the room available and comes out as the bytes written. A stream longer than the
  // recorded size makes the decoder fail, and a shorter one is caught by the comparison below.
  std::size_t decoded = bytes.size();
  const auto status =
      BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size)
    return std::nullopt;
  return bytes;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view request_path_of_uri(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos)
    return uri;
  const auto authority = uri.substr(scheme_end + 3);
  const auto path_start = authority.find_first_of("/?#");
  return path_start == std::string_view::npos ? std::string_view() : authority.substr(path_start);
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present: "%2F" gives 2 * 16 + 15 = 47, a "/". A malformed escape, such
    // as the end of "100%", is kept as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes = {{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  for (const auto& [suffix, type] : kTypes) {
    if (ends_with_ignoring_ascii_case(path, suffix))
      return type;
  }
  return "application/octet-stream";
}

const PageFile* PageFiles::find(std::string_view path) const {
  // Stored paths have no leading "/", so all of them are dropped before the exact, case-sensitive
  // comparison.
  while (path.starts_with('/'))
    path.remove_prefix(1);
  for (const auto& file : files_) {
    if (file.path == path)
      return &file;
  }
  return nullptr;
}

std::optional<ServedFile> PageFiles::serve(std::string_view request_path) const {
  // Cut before decoding, so that an encoded "%3F" stays part of the file name instead of starting
  // a query.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string path = percent_decode(request_path);
  if (path.ends_with('/'))
    path.pop_back();
  if (path.empty())
    path = "index.html";

  const PageFile* file = find(path);
  if (file == nullptr) {
    print_error_line(fmt::format("Asset `{}` not found; fallback to {}.html", path, path));
    for (const auto& candidate :
         {path + ".html", path + "/index.html", std::string("index.html")}) {
      file = find(candidate);
      if (file != nullptr)
        break;
    }
  }
  if (file == nullptr)
    return std::nullopt;

  auto bytes = decompress(*file);
  if (!bytes)
    return std::nullopt;
  // The type follows the file that answered, not the request: "/settings" served from "index.html"
  // is text/html.
  return ServedFile{std::string(file->path), std::string(content_type_for(file->path)),
                    std::move(*bytes)};
}

}  // namespace launcher
