#pragma once

// Release artefacts in the minisign tool's formats, made with libsodium on every platform: key
// pairs and signatures of files, prehashed (the tool's default) or in the legacy format.
// minisign_linux_test.cpp holds them to the tool itself, which the Windows tests cannot start.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <ranges>
#include <stdexcept>
#include <string>

#include "archive/zip_fixture.hpp"

namespace launcher::testing {

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

template <std::size_t N>
std::string as_text(const std::array<unsigned char, N>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct MinisignKey {
  std::filesystem::path public_file;  // the two-line public key file
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};

  // The release key setting: the Base64 text of the two-line public key file.
  std::string setting() const { return base64(read_file(public_file)); }
};

// A new key pair; its public key file is written to <folder>/<name>.pub.
inline MinisignKey make_minisign_key(const std::filesystem::path& folder, const std::string& name) {
  if (sodium_init() < 0)
    throw std::runtime_error("libsodium cannot be initialised");
  MinisignKey key{.public_file = folder / (name + ".pub")};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  crypto_sign_keypair(public_key.data(), key.secret.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  // The tool names a key by its id read as a little-endian number, in hexadecimal.
  std::string id_text;
  for (const unsigned char byte : std::views::reverse(key.key_id)) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    id_text += kDigits[byte >> 4];
    id_text += kDigits[byte & 0xF];
  }
  write_file(key.public_file, "untrusted comment: minisign public key " + id_text + "\n" +
                                  base64("Ed" + as_text(key.key_id) + as_text(public_key)) + "\n");
  return key;
}

// The text of the signature file of `file`, with `trusted_comment`: the file's Ed25519
// signature (of its BLAKE2b-512 hash unless legacy), then the signature of that signature
// followed by the trusted comment.
inline std::string minisign_signature(const MinisignKey& key, const std::filesystem::path& file,
                                      const std::string& trusted_comment, bool legacy = false) {
  std::string message = read_file(file);
  if (!legacy) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    message = as_text(hash);
  }
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       key.secret.data());
  const std::string signed_comment = as_text(signature) + trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), key.secret.data());
  return "untrusted comment: signature from minisign secret key\n" +
         base64((legacy ? "Ed" : "ED") + as_text(key.key_id) + as_text(signature)) +
         "\ntrusted comment: " + trusted_comment + "\n" + base64(as_text(global)) + "\n";
}

}  // namespace launcher::testing
