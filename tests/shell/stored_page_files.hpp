#pragma once

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/page_files.hpp"

namespace launcher::testing {

// Page files compressed the way the build stores them.
class StoredFiles {
 public:
  void add(std::string path, const std::string& bytes) {
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = compressed.size();
    EXPECT_TRUE(BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, compressed.data()));
    compressed.resize(size);
    paths_.push_back(std::move(path));
    blobs_.push_back(std::move(compressed));
    sizes_.push_back(bytes.size());
  }

  // A file whose stored bytes are not Brotli data: it cannot be served.
  void add_damaged(std::string path) {
    paths_.push_back(std::move(path));
    blobs_.push_back({0xFF, 0xFF, 0xFF, 0xFF});
    sizes_.push_back(64);
  }

  std::vector<PageFile> files() const {
    std::vector<PageFile> files;
    files.reserve(paths_.size());
    for (std::size_t i = 0; i < paths_.size(); ++i)
      files.push_back({paths_[i], blobs_[i], sizes_[i]});
    return files;
  }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> blobs_;
  std::vector<std::size_t> sizes_;
};

}  // namespace launcher::testing
