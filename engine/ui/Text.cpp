/*
 * Serialises labels and splits marked-up text into styled runs. The parser gathers characters in a
 * buffer and keeps a stack of open styles; each accepted tag first flushes the buffer under the
 * style in force, then pushes or pops. Rejected tags go back into the buffer as plain characters.
 */
#include "engine/ui/Text.h"

#include <charconv>
#include <map>

namespace engine {

SR_COMPONENT(Text);

void Text::Fields(FieldVisitor& v) {
  v("text", text);
  v("color", color);
  v("fontSize", fontSize);
  v("richText", richText);
  v("font", font);
  v("alignment", alignment);
  v("raycastTarget", raycastTarget);
}

namespace {

// Accepts a listed name, matched by exact case, or # with six or eight hex digits. On failure out
// is left untouched.
bool ParseColor(std::string_view s, Color& out) {
  static const std::map<std::string_view, Color> names{
      {"white", Color::white()}, {"black", Color::black()}, {"red", Color::red()},      {"green", {0, 0.5f, 0, 1}},
      {"blue", Color::blue()},   {"yellow", {1, 1, 0, 1}},  {"orange", {1, 0.65f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}};
  if (auto it = names.find(s); it != names.end()) {
    out = it->second;
    return true;
  }
  if (s.empty() || s[0] != '#' || (s.size() != 7 && s.size() != 9)) return false;
  // Alpha starts at 1 and keeps that value when only six digits are given.
  float c[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s.data() + 1 + i * 2, s.data() + 3 + i * 2, v, 16);
    // from_chars stops at the first bad character, so a pair such as "1g" parses one digit and is
    // caught by the end pointer.
    if (ec != std::errc() || p != s.data() + 3 + i * 2) return false;
    c[i] = static_cast<float>(v) / 255.0f;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, Color color, float size) {
  struct Style {
    Color color;
    float size;
    bool bold, italic;
    std::string_view tag;  // what closes it
  };
  // The bottom entry is the caller's style; it is never popped, so stack.back() is always valid.
  std::vector<Style> stack{{color, size, false, false, {}}};
  std::vector<TextRun> runs;
  std::string current;
  auto flush = [&] {
    if (current.empty()) return;
    const Style& s = stack.back();
    // Neighbours of equal style are joined: "a<b></b>c" yields the single run "ac".
    if (!runs.empty() && runs.back().color == s.color && runs.back().size == s.size && runs.back().bold == s.bold &&
        runs.back().italic == s.italic)
      runs.back().text += current;
    else
      runs.push_back({current, s.color, s.size, s.bold, s.italic});
    current.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    // A '<' with no '>' after it is an ordinary character.
    std::size_t close = text[i] == '<' ? text.find('>', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      current += text[i++];
      continue;
    }
    std::string_view tag = text.substr(i + 1, close - i - 1);
    // Copies the style in force, so nested tags add to it: <i> inside <b> gives both.
    Style next = stack.back();
    bool understood = true;
    if (!tag.empty() && tag[0] == '/') {
      std::string_view name = tag.substr(1);
      // Only the innermost open tag can be closed; in "<b><i>x</b>" the </b> stays as text.
      understood = stack.size() > 1 && stack.back().tag == name;
      if (understood) {
        // Must come before the pop, or the text inside the tag would take the outer style.
        flush();
        stack.pop_back();
      }
    } else {
      std::string_view name = tag.substr(0, tag.find('='));
      std::string_view value = name.size() < tag.size() ? tag.substr(name.size() + 1) : std::string_view{};
      if (name == "b" && value.empty()) {
        next.bold = true;
      } else if (name == "i" && value.empty()) {
        next.italic = true;
      } else if (name == "color") {
        understood = ParseColor(value, next.color);
      } else if (name == "size") {
        float v = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        // The whole value must be a number above zero, so "12px" and "0" are refused. The style
        // copy is then dropped, whatever size it holds.
        understood = ec == std::errc() && p == value.data() + value.size() && v > 0;
        next.size = v;
      } else {
        understood = false;
      }
      if (understood) {
        flush();
        next.tag = name;
        stack.push_back(next);
      }
    }
    if (!understood) current.append(text.substr(i, close - i + 1));
    i = close + 1;
  }
  // Emits the text after the last tag; tags left open simply last to the end.
  flush();
  return runs;
}

}  // namespace engine
