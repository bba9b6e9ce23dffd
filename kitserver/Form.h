#pragma once
// The URL-encoded form of a request and the checks on its fields. A field
// that is missing or malformed refuses the request with a reply text that
// the game reads as an error.
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shared/Vocabulary.h"

namespace kitserver {

// A refused request; `reply` is the whole reply text.
struct Refusal {
  std::string reply;
};

// Reply texts of refused requests. Each holds an error word that every
// caller in the game looks for ("Sorry", "Invalid"), whatever its letter case.
namespace Replies {
inline constexpr std::string_view kInvalidSignature = "Invalid Signature";
inline constexpr std::string_view kProjectNotFound = "Sorry, project not found (Invalid ProjectId)";
inline constexpr std::string_view kNotOnPlatform = "Sorry, project not found on this platform (Invalid Platform)";
inline constexpr std::string_view kNoPlacements = "Sorry, no ad placements synced (Invalid Platform)";
inline constexpr std::string_view kNoData = "No Data";
inline constexpr std::string_view kNoPromoMessage = "No Promo Message Synced";
inline constexpr std::string_view kTooManyFields = "Invalid Request: too many form fields";
inline constexpr std::string_view kNotAForm = "Invalid Request: expected a URL-encoded form";
inline constexpr std::string_view kServerError = "Sorry, the server failed to answer";
}  // namespace Replies

class Form {
 public:
  // nullopt when the body holds more than `maxFields` fields.
  static std::optional<Form> Parse(const std::string& body, std::size_t maxFields);

  // The field's first value; nullptr when absent.
  const std::string* Find(std::string_view name) const;

  std::int32_t Int(std::string_view name) const;  // throws Refusal

  // A kit enumeration member by its exact name; throws Refusal.
  template <VeltoInteractive::KitEnum E>
  E Enum(std::string_view name) const {
    const std::string* value = Find(name);
    if (!value) throw Missing(name);
    if (auto e = VeltoInteractive::EnumFromName<E>(*value)) return *e;
    throw Refusal{fmt::format("Invalid Request: {} is not a known name", name)};
  }

 private:
  static Refusal Missing(std::string_view name);
  std::multimap<std::string, std::string, std::less<>> fields;
};

// A whole decimal 32-bit number ("12", "-1"); nullopt for anything else.
inline std::optional<std::int32_t> ParseInt32(std::string_view text) {
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace kitserver
