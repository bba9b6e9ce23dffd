#pragma once
// Message authentication and random identifiers (OpenSSL behind both): the
// analytics batches are signed with HMAC-SHA256 under the game's secret key,
// and their events carry ids no two installs share.
#include <string>
#include <string_view>

#include "engine/crypto/Sha256.h"

namespace engine {

Sha256Digest HmacSha256(std::string_view key, std::string_view data);
// Lower-case hex, 64 digits.
std::string HmacSha256Hex(std::string_view key, std::string_view data);
// True when `hex` (either case) is the HMAC of `data` under `key`; the
// comparison takes the same time wherever the two differ, so a caller cannot
// learn a valid signature byte by byte.
bool HmacSha256HexMatches(std::string_view key, std::string_view data, std::string_view hex);

// `bytes` bytes from the system's cryptographic generator, as lower-case hex.
// Never from the seeded game generator: a seeded run would hand every install
// the same ids.
std::string RandomHexId(std::size_t bytes = 16);

}  // namespace engine
