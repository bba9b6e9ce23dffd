#pragma once
// A URL opener that only notes the addresses it is asked to open, in order.
#include <string>
#include <vector>

#include "engine/core/Application.h"

namespace sr_test {

class RecordingOpener : public engine::UrlOpener {
 public:
  explicit RecordingOpener(std::vector<std::string>& record) : opened(record) {}
  void Open(const std::string& url) override { opened.push_back(url); }

 private:
  std::vector<std::string>& opened;
};

}  // namespace sr_test
