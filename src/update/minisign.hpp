#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// An Ed25519 public key as minisign writes it: the key's 8-byte id and the 32-byte key itself.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the release key setting: the Base64 text of a minisign public key file (a comment line,
// then the key line). The bare key line is accepted too.
[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(
    std::string_view setting);

// Checks `signature` (the text of a .minisig file, or that text in Base64) for the file at `file`:
// the signature must come from `key` (same key id), be valid for the file's content (legacy
// "Ed" over the bytes, or prehashed "ED" over their BLAKE2b-512 hash), and its global signature
// must be valid for the trusted comment. Gives back the trusted comment (the text after
// "trusted comment: "), which the signer chose and the signature covers. Fails with a reason
// otherwise.
[[nodiscard]] std::expected<std::string, std::string> verify_minisign(
    const MinisignPublicKey& key, std::string_view signature, const std::filesystem::path& file);

}  // namespace launcher
