#include "host/audio/alsa_messages.h"

#include <dlfcn.h>

namespace sonotrace::host {
namespace {

// The handler's signature as the ALSA library declares it (snd_lib_error_handler_t).
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void Quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaMessages() {
  static const bool done = [] {
    // Kept loaded: SDL opens the same library later and must find the handler in place.
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return true;
    auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (set != nullptr) set(&Quiet);
    return true;
  }();
  (void)done;
}

}  // namespace sonotrace::host
