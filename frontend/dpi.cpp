// The platform layer of start-up: DPI awareness on Windows, nothing elsewhere.
#include "dpi.h"

#ifdef _WIN32
#include <windows.h>

#include <stdexcept>
#include <string>
#endif

namespace gyrexrollgui {

#ifdef _WIN32

namespace {

// The two functions are found by name, so the program is not linked against shcore.dll and
// runs its start-up the same way on every Windows version that has them.
using setprocessdpiawarenessfn = long(__stdcall*)(int value);  // HRESULT (PROCESS_DPI_AWARENESS)
using setprocessdpiawarefn = int(__stdcall*)();                // BOOL

FARPROC findfunction(const char* library, const char* function) {
  HMODULE dll = LoadLibraryA(library);
  if (dll == nullptr) {
    throw std::runtime_error(std::string("cannot load ") + library);
  }
  FARPROC address = GetProcAddress(dll, function);
  if (address == nullptr) {
    throw std::runtime_error(std::string(library) + " has no " + function);
  }
  return address;
}

}  // namespace

void setdpiaware() {
  auto awareness = reinterpret_cast<setprocessdpiawarenessfn>(
      reinterpret_cast<void*>(findfunction("shcore.dll", "SetProcessDpiAwareness")));
  awareness(2);  // per-monitor; fails harmlessly when the awareness is already set
  auto aware = reinterpret_cast<setprocessdpiawarefn>(
      reinterpret_cast<void*>(findfunction("user32.dll", "SetProcessDPIAware")));
  aware();
}

#else

void setdpiaware() {}

#endif

}  // namespace gyrexrollgui
