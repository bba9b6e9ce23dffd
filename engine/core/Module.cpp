#include "engine/core/Module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine {
namespace {

// A library file cut short (an interrupted copy) maps without complaint and
// faults when the loader first touches what is missing, so its segments are
// checked against the file's size first. Anything else that is wrong with the
// file is left to the loader, which says what.
bool CutShort(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  ElfW(Ehdr) header{};
  if (!in.seekg(0).read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr)))
    return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    if (!in.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment))
             .read(reinterpret_cast<char*>(&segment), sizeof segment))
      return true;
    if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
      return true;
  }
  return false;
}

}  // namespace

Module::Module(const std::string& file, const std::string& what, const char* entryPoint) {
  if (CutShort(file)) {
    error_ = what + " cannot be loaded: " + file + " is cut short";
    return;
  }
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    error_ = what + " cannot be loaded: " + std::string(text ? text : file);
    return;
  }
  entry_ = dlsym(handle, entryPoint);
  if (!entry_) {
    error_ = what + " " + file + " has no entry point " + entryPoint;
    dlclose(handle);
  }
}

std::string ModulePath(const char* variable, const void* code, const std::string& file) {
  if (const char* set = std::getenv(variable); set && *set) return set;
  Dl_info info{};
  link_map* holder = nullptr;
  std::filesystem::path folder;
  if (dladdr1(code, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) && holder) {
    // The program itself has no name among the loaded objects.
    std::error_code ignored;
    folder = (*holder->l_name ? std::filesystem::path(holder->l_name)
                              : std::filesystem::read_symlink("/proc/self/exe", ignored))
                 .parent_path();
  }
  return (folder / file).string();
}

}  // namespace engine
