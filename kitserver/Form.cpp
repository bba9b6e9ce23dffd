/*
 * Splits a request body into named fields and looks them up, throwing a Refusal when a required
 * number is absent or malformed.
 */
#include "kitserver/Form.h"

#include <httplib.h>

#include <algorithm>

namespace kitserver {

std::optional<Form> Form::Parse(const std::string& body, std::size_t maxFields) {
  if (body.empty()) return Form{};
  // Counted before parsing, so an oversized body is never split: "a=1&&b=2" counts as three, its
  // empty piece included.
  if (static_cast<std::size_t>(std::count(body.begin(), body.end(), '&')) + 1 > maxFields) return std::nullopt;
  httplib::Params params;
  httplib::detail::parse_query_text(body, params);
  Form form;
  for (auto& [key, value] : params) form.fields.emplace(key, value);
  return form;
}

const std::string* Form::Find(std::string_view name) const {
  // Unlike find, lower_bound is sure to give the first of repeated names; for an absent name it
  // gives the next greater one, hence the comparison.
  auto it = fields.lower_bound(name);
  return it == fields.end() || it->first != name ? nullptr : &it->second;
}

std::int32_t Form::Int(std::string_view name) const {
  const std::string* value = Find(name);
  if (!value) throw Missing(name);
  if (auto n = ParseInt32(*value)) return *n;
  throw Refusal{fmt::format("Invalid Request: {} is not a number", name)};
}

Refusal Form::Missing(std::string_view name) { return Refusal{fmt::format("Invalid Request: {} is missing", name)}; }

}  // namespace kitserver
