#pragma once
// Serialisable fields, declared once per record or component:
//
//   struct PlayerData {
//     bool isUnlocked = false;
//     void Fields(engine::FieldVisitor& v) { v("isUnlocked", isUnlocked); }
//   };
//
// The same declaration writes JSON (keys in declaration order), reads JSON
// "over" a value (keys missing from the text leave their fields untouched),
// loads components from scene documents and prints objects for debugging.
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace engine {

using Json = nlohmann::ordered_json;

class FieldVisitor;

// Extension point: specialise for types that are not records, numbers,
// strings, enums or vectors (the engine does so for references and assets).
template <class T, class Enable = void>
struct JsonTraits;

template <class T>
concept HasFields = requires(T& t, FieldVisitor& v) { t.Fields(v); };

class Object;

// How reference fields are read and written: the scene loader resolves paths
// of its document, instantiation remaps references into the copy.
class ReferenceContext {
 public:
  virtual ~ReferenceContext() = default;
  // The object or component the text names; nullptr when it names nothing.
  virtual Object* ReadReference(const Json& j) = 0;
  virtual Json WriteReference(const Object* target) = 0;
};

class FieldVisitor {
 public:
  enum class Mode { Read, Write };

  FieldVisitor(Mode visitMode, Json& document, ReferenceContext* references = nullptr)
      : mode(visitMode), json(&document), refs(references) {}

  template <class T>
  void operator()(const char* name, T& value);

  bool Reading() const { return mode == Mode::Read; }
  bool Writing() const { return mode == Mode::Write; }
  ReferenceContext* References() const { return refs; }
  // Fields whose text had the wrong type, in "name: reason" form.
  const std::vector<std::string>& Errors() const { return errors; }
  void AddError(std::string error) { errors.push_back(std::move(error)); }
  // The error `prefix` followed by the text it is about.
  void AddError(const char* prefix, const Json& text);

  template <class T>
  bool Read(const Json& j, T& value);
  template <class T>
  Json Write(const T& value);

 private:
  // The field-independent halves of operator(), compiled once in the engine.
  void WriteField(const char* name, Json&& value);
  const Json* FieldText(const char* name) const;  // nullptr when there is none to read
  void ReadError(const char* name, const Json& text);

  Mode mode;
  Json* json;
  ReferenceContext* refs;
  std::vector<std::string> errors;
};

// The one form in which floats are written: the shortest text that reads back
// as the same float.
inline double ShortestDouble(float f) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return d;
}

template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_same_v<T, bool>>> {
  static bool Read(FieldVisitor&, const Json& j, T& v) {
    if (!j.is_boolean()) return false;
    v = j.get<bool>();
    return true;
  }
  static Json Write(FieldVisitor&, const T& v) { return v; }
};

template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(FieldVisitor&, const Json& j, T& v) {
    if (j.is_number_integer()) {
      if (j.is_number_unsigned()) {
        auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
        v = static_cast<T>(u);
        return true;
      }
      auto s = j.get<std::int64_t>();
      if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (s > 0 && static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return false;
      v = static_cast<T>(s);
      return true;
    }
    return false;
  }
  static Json Write(FieldVisitor&, const T& v) { return v; }
};

template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool Read(FieldVisitor&, const Json& j, T& v) {
    if (!j.is_number()) return false;
    v = static_cast<T>(j.get<double>());
    return true;
  }
  static Json Write(FieldVisitor&, const T& v) {
    if constexpr (std::is_same_v<T, float>) return ShortestDouble(v);
    return v;
  }
};

namespace detail {
bool ReadEnumValue(const Json& j, std::int64_t& value);
}

template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  static bool Read(FieldVisitor&, const Json& j, T& v) {
    std::int64_t value = 0;
    if (!detail::ReadEnumValue(j, value)) return false;
    v = static_cast<T>(value);
    return true;
  }
  static Json Write(FieldVisitor& f, const T& v) { return f.Write(static_cast<std::underlying_type_t<T>>(v)); }
};

template <>
struct JsonTraits<std::string> {
  static bool Read(FieldVisitor&, const Json& j, std::string& v) {
    if (!j.is_string()) return false;
    v = j.get<std::string>();
    return true;
  }
  static Json Write(FieldVisitor&, const std::string& v) { return v; }
};

template <class T>
struct JsonTraits<std::vector<T>> {
  static bool Read(FieldVisitor& f, const Json& j, std::vector<T>& v) {
    if (!j.is_array()) return false;
    std::vector<T> out;
    out.reserve(j.size());
    for (const auto& e : j) {
      T item{};
      if (!f.Read(e, item)) return false;
      out.push_back(std::move(item));
    }
    v = std::move(out);
    return true;
  }
  static Json Write(FieldVisitor& f, const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(f.Write(e));
    return a;
  }
};

template <class T>
struct JsonTraits<T, std::enable_if_t<HasFields<T>>> {
  static bool Read(FieldVisitor& f, const Json& j, T& v) {
    if (!j.is_object()) return false;
    FieldVisitor inner(FieldVisitor::Mode::Read, const_cast<Json&>(j), f.References());
    v.Fields(inner);
    for (auto& e : inner.Errors()) f.AddError(e);
    return true;
  }
  static Json Write(FieldVisitor& f, const T& v) {
    Json j = Json::object();
    FieldVisitor inner(FieldVisitor::Mode::Write, j, f.References());
    const_cast<T&>(v).Fields(inner);
    return j;
  }
};

// Vectors and colours as arrays: [x, y, z], [r, g, b, a]; quaternions as
// Euler angles [x, y, z] or as [x, y, z, w].
template <>
struct JsonTraits<Vector2> {
  static bool Read(FieldVisitor&, const Json& j, Vector2& v);
  static Json Write(FieldVisitor&, const Vector2& v);
};
template <>
struct JsonTraits<Vector3> {
  static bool Read(FieldVisitor&, const Json& j, Vector3& v);
  static Json Write(FieldVisitor&, const Vector3& v);
};
template <>
struct JsonTraits<Quaternion> {
  static bool Read(FieldVisitor&, const Json& j, Quaternion& v);
  static Json Write(FieldVisitor&, const Quaternion& v);
};
template <>
struct JsonTraits<Color> {
  static bool Read(FieldVisitor&, const Json& j, Color& v);  // also "#rrggbb" / "#rrggbbaa"
  static Json Write(FieldVisitor&, const Color& v);
};

template <class T>
bool FieldVisitor::Read(const Json& j, T& value) {
  return JsonTraits<std::remove_cv_t<T>>::Read(*this, j, value);
}

template <class T>
Json FieldVisitor::Write(const T& value) {
  return JsonTraits<std::remove_cv_t<T>>::Write(*this, value);
}

template <class T>
void FieldVisitor::operator()(const char* name, T& value) {
  if (mode == Mode::Write) {
    WriteField(name, Write(value));
    return;
  }
  const Json* text = FieldText(name);
  if (!text) return;
  T copy = value;
  if (Read(*text, copy))
    value = std::move(copy);
  else
    ReadError(name, *text);
}

// The common field types are compiled once, in the engine, instead of in
// every file that declares such a field.
#define SR_JSON_FIELD_TYPE(T)                                       \
  extern template void FieldVisitor::operator()(const char*, T&); \
  extern template bool FieldVisitor::Read(const Json&, T&);       \
  extern template Json FieldVisitor::Write(const T&);
#define SR_JSON_FIELD_TYPES(X)                                                                            \
  X(bool) X(int) X(unsigned) X(std::int64_t) X(std::uint64_t) X(float) X(double) X(std::string) X(Vector2) \
  X(Vector3) X(Quaternion) X(Color) X(std::vector<bool>) X(std::vector<int>) X(std::vector<float>)        \
  X(std::vector<std::string>) X(std::vector<Vector3>)
SR_JSON_FIELD_TYPES(SR_JSON_FIELD_TYPE)
#undef SR_JSON_FIELD_TYPE

// Parses text; nullopt (never an exception) when it is not JSON.
std::optional<Json> ParseJson(std::string_view text);

// Plain records to and from JSON text, with one setting everywhere: compact,
// or pretty with a four-space indent.
namespace JsonUtility {
template <class T>
Json ToJsonValue(const T& record) {
  Json j = Json::object();
  FieldVisitor v(FieldVisitor::Mode::Write, j);
  const_cast<T&>(record).Fields(v);
  return j;
}

std::string Dump(const Json& j, bool pretty);

template <class T>
std::string ToJson(const T& record, bool pretty = false) {
  return Dump(ToJsonValue(record), pretty);
}

// Reads the text over the record: fields whose keys are missing keep their
// values. False (record untouched) when the text is not a JSON object.
template <class T>
bool FromJsonOverwrite(std::string_view text, T& record, std::vector<std::string>* errors = nullptr) {
  auto j = ParseJson(text);
  if (!j || !j->is_object()) return false;
  FieldVisitor v(FieldVisitor::Mode::Read, *j);
  record.Fields(v);
  if (errors) *errors = v.Errors();
  return true;
}

template <class T>
std::optional<T> FromJson(std::string_view text) {
  T record{};
  if (!FromJsonOverwrite(text, record)) return std::nullopt;
  return record;
}
}  // namespace JsonUtility

}  // namespace engine
