#pragma once
// The attribution service: the game connects it with its key at start and on
// every resume.
#include <string>
#include <vector>

namespace engine::services {

class Attribution {
 public:
  using Interface = Attribution;
  virtual ~Attribution() = default;
  virtual void Connect(const std::string& key) = 0;
};

// Counts the sessions it was connected for; the key is never logged.
class DesktopAttribution : public Attribution {
 public:
  void Connect(const std::string& key) override;
  int sessions() const { return sessions_; }

 private:
  int sessions_ = 0;
};

class FakeAttribution : public Attribution {
 public:
  std::vector<std::string> connectedKeys;
  void Connect(const std::string& key) override { connectedKeys.push_back(key); }
};

}  // namespace engine::services
