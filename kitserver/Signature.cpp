/*
 * Hashes project signatures, checks one against a stored digest, and reads a digest back from its
 * hex text.
 */
#include "kitserver/Signature.h"

namespace kitserver {

Sha256 DigestOf(std::string_view signature) { return engine::Sha256(signature); }

bool SignatureMatches(std::string_view signature, const Sha256& digest) {
  return engine::DigestsEqual(DigestOf(signature), digest);
}

std::optional<Sha256> FromHex(std::string_view hex) {
  Sha256 digest{};
  // Checked first, so that the loop can read two digits per byte without leaving the text.
  if (hex.size() != digest.size() * 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < digest.size(); ++i) {
    int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The digits "a7" give 10 << 4 | 7 = 167.
    digest[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return digest;
}

}  // namespace kitserver
