#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace launcher {

// One file of the page as stored in the program: its path from the origin's root (no leading
// "/"), its bytes compressed with Brotli, and its size once decompressed.
struct PageFile {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;
};

// A page file ready to be served.
struct ServedFile {
  std::string path;  // the stored path that answered
  std::string content_type;
  std::string bytes;
};

// The page files stored in the program, looked up by request path.
class PageFiles {
 public:
  explicit PageFiles(std::span<const PageFile> files) : files_(files) {}

  // Resolves the path of a request (it may still carry a query or a fragment): drops the query
  // and fragment, percent-decodes, drops a trailing "/", and takes "index.html" for an empty path.
  // A path that names no file is logged on standard error and tried as "<path>.html", then
  // "<path>/index.html", then "index.html", so that a reload on a route of the page's router
  // serves the page. Nothing when no file matches or the file cannot be decompressed.
  std::optional<ServedFile> serve(std::string_view request_path) const;

  const PageFile* find(std::string_view path) const;

 private:
  std::span<const PageFile> files_;
};

// The path, query and fragment of a URI ("scheme://host/a/b?q#f" gives "/a/b?q#f").
std::string_view request_path_of_uri(std::string_view uri);

std::string percent_decode(std::string_view text);

// The media type a file is served with, chosen from its name.
std::string_view content_type_for(std::string_view path);

// The page files embedded in this program at build time.
std::span<const PageFile> embedded_page_files();

}  // namespace launcher
