#pragma once

// Release artefacts made with the real minisign tool: key pairs without a password and
// signatures of files, prehashed (the tool's default) or in the legacy format.

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "archive/zip_fixture.hpp"

namespace launcher::testing {

inline void run_minisign(const std::string& arguments) {
  const std::string command = "minisign " + arguments + " >/dev/null 2>&1 </dev/null";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("failed: " + command);
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

struct MinisignKey {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;

  // The release key setting: the Base64 text of the two-line public key file.
  std::string setting() const { return base64(read_file(public_file)); }
};

inline MinisignKey make_minisign_key(const std::filesystem::path& folder, const std::string& name) {
  MinisignKey key{folder / (name + ".pub"), folder / (name + ".key")};
  run_minisign("-G -W -p '" + key.public_file.string() + "' -s '" + key.secret_file.string() + "'");
  return key;
}

// Signs `file` with `trusted_comment` and returns the text of the signature file.
inline std::string minisign_signature(const MinisignKey& key, const std::filesystem::path& file,
                                      const std::string& trusted_comment, bool legacy = false) {
  const auto signature_file = std::filesystem::path(file).concat(".minisig");
  run_minisign(std::string("-S ") + (legacy ? "-l " : "") + "-s '" + key.secret_file.string() +
               "' -x '" + signature_file.string() + "' -t '" + trusted_comment + "' -m '" +
               file.string() + "'");
  auto text = read_file(signature_file);
  std::filesystem::remove(signature_file);
  return text;
}

}  // namespace launcher::testing
