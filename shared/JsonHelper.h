#pragma once
// JSON arrays travel wrapped in an object under the one key "Data"
// ({"Data":[...]}), because the record serialiser only handles objects at the
// top level.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"

class JsonHelper {
 public:
  template <class T>
  struct Wrapper {
    std::vector<T> Data;
    void Fields(engine::FieldVisitor& v) { v("Data", Data); }
  };

  // The wrapped array; nullopt when the text is not an object with a
  // readable "Data" array.
  template <class T>
  static std::optional<std::vector<T>> FromJson(std::string_view json) {
    auto j = engine::ParseJson(json);
    if (!j || !j->is_object() || !j->contains("Data")) return std::nullopt;
    Wrapper<T> wrapper;
    engine::FieldVisitor v(engine::FieldVisitor::Mode::Read, *j);
    wrapper.Fields(v);
    if (!v.Errors().empty()) return std::nullopt;
    return std::move(wrapper.Data);
  }

  template <class T>
  static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
    return engine::JsonUtility::ToJson(Wrapper<T>{array}, prettyPrint);
  }
};
