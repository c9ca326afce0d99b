/*
 * Turns minisign key and signature texts into bytes and checks them against a file with libsodium.
 * Both public functions start with sodium_init, which may be called repeatedly, then decode
 * Base64, split text into lines and test lengths and algorithm letters before using fixed offsets.
 * Verification goes from the format to the key id, the file's signature and last the global
 * signature; the trusted comment is handed out only after both signatures hold. Lines are views,
 * so the text they come from must outlive them.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include "core/try.hpp"
#include "core/utf8_path.hpp"

namespace launcher {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The trailing space belongs to the prefix, because verify_minisign cuts exactly this many
// characters to get the comment it checks and returns.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Skips spaces, tabs and line breaks. The buffer is an upper bound: 56 characters get 56 * 3 / 4 +
// 3 = 45 bytes for 42 decoded ones. Given an end pointer, libsodium succeeds even when it stops
// early at a foreign character, so the end is compared with the text's own. Empty text gives empty
// bytes, not nullopt.
std::optional<Bytes> decode_base64(std::string_view text) {
  Bytes out(text.size() * 3 / 4 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// A final line break adds no empty line, but an empty line in the middle is kept: "a\r\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto at = text.find('\n');
    auto line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos)
      break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

[[nodiscard]] std::expected<Bytes, std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::unexpected("cannot open " + utf8_of(file));
  Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::unexpected("cannot read " + utf8_of(file));
  return content;
}

[[nodiscard]] std::expected<Bytes, std::string> blake2b_512_of_file(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::unexpected("cannot open " + utf8_of(file));
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  // The last read comes up short and sets the fail bit, yet gcount still tells how much arrived,
  // so each piece is hashed before the stream is tested again. A file of 100000 bytes goes in as
  // 65536 and then 34464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad())
    return std::unexpected("cannot read " + utf8_of(file));
  Bytes hash(crypto_generichash_BYTES_MAX);
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view setting) {
  if (sodium_init() < 0)
    return std::unexpected("libsodium cannot be initialised");
  std::string_view key_line = setting;
  // Declared outside the branch because key_line may point into it until the key is decoded.
  std::string file_text;
  // A bare key line decodes to 42 bytes (2 algorithm, 8 id, 32 key), so any other decoded length
  // is taken as the text of a whole key file.
  if (auto decoded = decode_base64(setting); decoded && decoded->size() != 42) {
    file_text.assign(decoded->begin(), decoded->end());
    const auto lines = lines_of(file_text);
    const auto found = std::ranges::find_if(lines, [](std::string_view line) {
      return !line.empty() && !starts_with(line, kUntrustedPrefix);
    });
    if (found == lines.end())
      return std::unexpected("the public key has no key line");
    key_line = *found;
  }
  const auto raw = decode_base64(key_line);
  if (!raw || raw->size() != 42)
    return std::unexpected("the public key is not a minisign key");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return std::unexpected("the public key uses an unknown algorithm");
  }
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(raw->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                        std::string_view signature,
                                                        const std::filesystem::path& file) {
  if (sodium_init() < 0)
    return std::unexpected("libsodium cannot be initialised");
  std::string text(signature);
  if (!starts_with(text, kUntrustedPrefix)) {
    const auto decoded = decode_base64(signature);
    if (!decoded)
      return std::unexpected("the signature is neither minisign text nor Base64");
    text.assign(decoded->begin(), decoded->end());
  }
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !starts_with(lines[0], kUntrustedPrefix) ||
      !starts_with(lines[2], kTrustedPrefix)) {
    return std::unexpected("the signature is not in minisign format");
  }
  const auto sig = decode_base64(lines[1]);
  // Two algorithm letters, 8 bytes of key id and a 64-byte signature make 74 bytes, which keeps
  // the offsets 2 and 10 below in range.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) {
    return std::unexpected("the signature line is malformed");
  }
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy)
    return std::unexpected("the signature uses an unknown algorithm");
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2)) {
    return std::unexpected("the signature was made with another key");
  }
  const unsigned char* sig_bytes = sig->data() + 10;

  // A prehashed signature covers the 64-byte hash, so the file is read in pieces; a legacy one
  // covers the content itself, which has to be in memory whole.
  const auto message = TRY(prehashed ? blake2b_512_of_file(file) : read_file(file));
  if (crypto_sign_verify_detached(sig_bytes, message.data(), message.size(), key.key.data()) != 0) {
    return std::unexpected("the signature does not match the file");
  }

  const auto trusted_comment = lines[2].substr(kTrustedPrefix.size());
  const auto global_sig = decode_base64(lines[3]);
  if (!global_sig || global_sig->size() != crypto_sign_BYTES) {
    return std::unexpected("the global signature is malformed");
  }
  // The global signature covers the 64 signature bytes followed by the comment, without its prefix
  // or line ending. This ties the comment to this very signature: one copied from another
  // signature fails here.
  Bytes signed_comment(sig_bytes, sig_bytes + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global_sig->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("the trusted comment does not match its signature");
  }
  return std::string(trusted_comment);
}

}  // namespace launcher
