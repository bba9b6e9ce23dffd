#pragma once
// Code kept in a shared library of its own and loaded at run time, so that a
// program maps a heavy dependency only when it is used: the module has one
// entry point, found by name when it loads.
#include <string>

namespace engine {

class Module {
 public:
  // Loads the module file and finds its entry point; `what` names the module
  // in errors ("the video decoder module"). A module that loads stays loaded
  // for the life of the process, as what it made may still be alive.
  Module(const std::string& file, const std::string& what, const char* entryPoint);

  // The entry point, or nullptr when the module did not load.
  void* entry() const { return entry_; }
  const std::string& error() const { return error_; }  // why it did not load

 private:
  void* entry_ = nullptr;
  std::string error_;
};

// The module file a process uses: the file the environment variable names
// when it is set, else `file` in the folder of the program or library that
// holds `code`.
std::string ModulePath(const char* variable, const void* code, const std::string& file);

}  // namespace engine
