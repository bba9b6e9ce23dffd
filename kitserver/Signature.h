#pragma once
// Project signatures are secrets: the server keeps only their SHA-256
// digests and compares digests in constant time.
#include <optional>
#include <string>
#include <string_view>

#include "engine/crypto/Sha256.h"
#include "kitserver/Catalogue.h"

namespace kitserver {

Sha256 DigestOf(std::string_view signature);

// True when `signature` hashes to `digest`; the comparison takes the same
// time wherever the digests differ.
bool SignatureMatches(std::string_view signature, const Sha256& digest);

// Lower-case hex.
using engine::ToHex;
// Lower- or upper-case hex of exactly 64 digits; nullopt otherwise.
std::optional<Sha256> FromHex(std::string_view hex);

}  // namespace kitserver
