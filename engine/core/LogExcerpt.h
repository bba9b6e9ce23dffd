#pragma once
// Texts from outside (a server's reply, a file) can be of any length; a log
// line shows such a text through LogExcerpt, which keeps it readable.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The text itself when it has at most `keep` bytes; otherwise its first bytes
// (no UTF-8 character cut in two) followed by "... (N bytes)", N the whole
// length.
std::string LogExcerpt(std::string_view text, std::size_t keep = 200);

}  // namespace engine
