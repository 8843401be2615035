// SPDX-License-Identifier: MIT
#include "system/sdl_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <string>

namespace slope::platform::system {

namespace {

// Where the module is: SLOPE_SDL_MODULE_FROM_BINARY is its path from the program's folder, the
// same in the build tree as where both are installed.
Result<std::string> module_path() {
  std::array<char, 4096> exe{};
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return Failure{"cannot tell where the program is (/proc is not mounted)"};
  std::string path(exe.data(), static_cast<std::size_t>(n));
  path.erase(path.rfind('/') + 1);
  return path + SLOPE_SDL_MODULE_FROM_BINARY;
}

}  // namespace

Result<std::shared_ptr<SdlModule>> SdlModule::load() {
  const auto path = module_path();
  if (!path) return Failure{path.error()};
  // Never unloaded: the libraries under SDL keep threads and handlers that outlive a close.
  void* const handle = ::dlopen(path.value().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return Failure{std::string("SDL2 cannot be loaded: ") + (why != nullptr ? why : "no reason")};
  }
  const auto entry = reinterpret_cast<SdlModuleEntry>(::dlsym(handle, kSdlModuleEntry.data()));
  SdlBackends* const backends = entry != nullptr ? entry(SLOPE_SDL_MODULE_INTERFACE) : nullptr;
  if (backends == nullptr) {
    ::dlclose(handle);
    return Failure{path.value() + " is not this program's SDL module"};
  }
  return std::shared_ptr<SdlModule>(new SdlModule(handle, backends));
}

SdlModule::~SdlModule() {
  ::dlclose(handle_);
}

}  // namespace slope::platform::system
