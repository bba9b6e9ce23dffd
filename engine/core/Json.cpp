/*
 * Turns JSON text into documents and moves single fields between a document and C++ values. A
 * FieldVisitor in write mode stores a value under its key; in read mode it looks the key up and
 * hands the text to the traits below. A mismatch makes the trait return false, which leaves the
 * field as it was and adds an error string, so bad data raises no exception here.
 */
#include "engine/core/Json.h"

#include <cstdio>

namespace engine {

std::optional<Json> ParseJson(std::string_view text) {
  // With exceptions off, a syntax error comes back as a discarded value, which must not be used as
  // a document.
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

void FieldVisitor::AddError(const char* prefix, const Json& text) { errors.push_back(prefix + text.dump()); }

void FieldVisitor::WriteField(const char* name, Json&& value) { (*json)[name] = std::move(value); }

const Json* FieldVisitor::FieldText(const char* name) const {
  // A document that is not an object has no fields, so the caller keeps its values without an
  // error.
  if (!json->is_object()) return nullptr;
  auto it = json->find(name);
  return it == json->end() ? nullptr : &*it;
}

void FieldVisitor::ReadError(const char* name, const Json& text) {
  errors.push_back(std::string(name) + ": unexpected " + text.type_name());
}

// These definitions match the extern template declarations in the header; a type listed there but
// not instantiated here would fail to link.
#define SR_JSON_FIELD_TYPE(T)                                \
  template void FieldVisitor::operator()(const char*, T&); \
  template bool FieldVisitor::Read(const Json&, T&);       \
  template Json FieldVisitor::Write(const T&);
SR_JSON_FIELD_TYPES(SR_JSON_FIELD_TYPE)
#undef SR_JSON_FIELD_TYPE

bool detail::ReadEnumValue(const Json& j, std::int64_t& value) {
  // 2.0 is refused although it is whole: it parses as a float.
  if (!j.is_number_integer()) return false;
  value = j.get<std::int64_t>();
  return true;
}

std::string JsonUtility::Dump(const Json& j, bool pretty) {
  // Invalid UTF-8 in a string becomes the replacement character instead of throwing.
  return j.dump(pretty ? 4 : -1, ' ', false, Json::error_handler_t::replace);
}

namespace {
// The buffer must hold maxCount floats. A failure may leave it partly filled, so callers assign
// their value only on success.
bool ReadFloats(const Json& j, float* out, std::size_t minCount, std::size_t maxCount, std::size_t& count) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
  count = j.size();
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}
Json Floats(std::initializer_list<float> values) {
  Json a = Json::array();
  // Pushed directly, 0.1f would print as 0.10000000149011612; this way it prints as 0.1.
  for (float f : values) a.push_back(ShortestDouble(f));
  return a;
}
}  // namespace

bool JsonTraits<Vector2>::Read(FieldVisitor&, const Json& j, Vector2& v) {
  float f[2];
  std::size_t n;
  if (!ReadFloats(j, f, 2, 2, n)) return false;
  v = {f[0], f[1]};
  return true;
}
Json JsonTraits<Vector2>::Write(FieldVisitor&, const Vector2& v) { return Floats({v.x, v.y}); }

bool JsonTraits<Vector3>::Read(FieldVisitor&, const Json& j, Vector3& v) {
  float f[3];
  std::size_t n;
  if (!ReadFloats(j, f, 3, 3, n)) return false;
  v = {f[0], f[1], f[2]};
  return true;
}
Json JsonTraits<Vector3>::Write(FieldVisitor&, const Vector3& v) { return Floats({v.x, v.y, v.z}); }

bool JsonTraits<Quaternion>::Read(FieldVisitor&, const Json& j, Quaternion& v) {
  float f[4];
  std::size_t n;
  if (!ReadFloats(j, f, 3, 4, n)) return false;
  // Three numbers are Euler angles and four are components, normalised because hand-written ones
  // may not have unit length.
  v = n == 3 ? Quaternion::Euler(f[0], f[1], f[2]) : Quaternion{f[0], f[1], f[2], f[3]}.normalized();
  return true;
}
Json JsonTraits<Quaternion>::Write(FieldVisitor&, const Quaternion& v) { return Floats({v.x, v.y, v.z, v.w}); }

bool JsonTraits<Color>::Read(FieldVisitor&, const Json& j, Color& v) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    unsigned parts[4] = {0, 0, 0, 255};
    // Seven characters give three pairs and leave alpha at 255; nine give four.
    for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
      auto r = std::from_chars(s.data() + 1 + i * 2, s.data() + 3 + i * 2, parts[i], 16);
      // Parsing "1g" succeeds after one digit, so the end position is checked too.
      if (r.ec != std::errc() || r.ptr != s.data() + 3 + i * 2) return false;
    }
    v = {parts[0] / 255.0f, parts[1] / 255.0f, parts[2] / 255.0f, parts[3] / 255.0f};
    return true;
  }
  float f[4] = {0, 0, 0, 1};
  std::size_t n;
  if (!ReadFloats(j, f, 3, 4, n)) return false;
  v = {f[0], f[1], f[2], n == 4 ? f[3] : 1.0f};
  return true;
}
Json JsonTraits<Color>::Write(FieldVisitor&, const Color& v) { return Floats({v.r, v.g, v.b, v.a}); }

}  // namespace engine
