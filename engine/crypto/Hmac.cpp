/*
 * Wraps OpenSSL's HMAC and random generator, turning a library failure into std::runtime_error so
 * that no caller receives a half-filled result. The hex check recomputes the digest from key and
 * data, decodes the given text and compares bytes, which is why either letter case passes.
 */
#include "engine/crypto/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace engine {

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Sha256Digest HmacSha256(std::string_view key, std::string_view data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), digest.data(), &length) ||
      length != digest.size())
    throw std::runtime_error("HMAC-SHA256 failed");
  return digest;
}

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
  return ToHex(HmacSha256(key, data));
}

bool HmacSha256HexMatches(std::string_view key, std::string_view data, std::string_view hex) {
  const Sha256Digest expected = HmacSha256(key, data);
  // The length is no secret; the digits are.
  if (hex.size() != 2 * expected.size()) return false;
  Sha256Digest given{};
  bool wellFormed = true;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
    // Notes a bad digit instead of returning, so the loop still runs through all 32 bytes.
    wellFormed &= high >= 0 && low >= 0;
    // "3f" gives 3 << 4 | 15 = 63. A bad digit's -1 is masked to 15, so "zz" decodes like "ff" and
    // only wellFormed rejects it.
    given[i] = static_cast<std::uint8_t>(((high & 15) << 4) | (low & 15));
  }
  return DigestsEqual(expected, given) && wellFormed;
}

std::string RandomHexId(std::size_t bytes) {
  std::vector<std::uint8_t> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
    throw std::runtime_error("the system's random generator failed");
  return ToHex(buffer.data(), buffer.size());
}

}  // namespace engine
