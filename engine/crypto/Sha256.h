#pragma once
// SHA-256 digests (OpenSSL behind it): the save file's guard and the kit
// server's signature digests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Throws std::runtime_error in the unlikely case the digest cannot be taken.
Sha256Digest Sha256(std::string_view data);
// Lower-case hex, two digits a byte.
std::string ToHex(const std::uint8_t* bytes, std::size_t count);
inline std::string ToHex(const Sha256Digest& digest) { return ToHex(digest.data(), digest.size()); }
inline std::string Sha256Hex(std::string_view data) { return ToHex(Sha256(data)); }
// Takes the same time wherever the digests differ, for comparing secrets.
bool DigestsEqual(const Sha256Digest& a, const Sha256Digest& b);

}  // namespace engine
