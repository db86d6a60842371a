#include "console/libedit_calls.h"

#include <dlfcn.h>

namespace {

template <typename Call>
bool take(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

bool takeAll(void* library, LibeditCalls& c) {
  return take(library, "el_init", c.el_init) && take(library, "el_end", c.el_end) &&
         take(library, "el_set", c.el_set) && take(library, "el_wset", c.el_wset) &&
         take(library, "el_get", c.el_get) && take(library, "el_gets", c.el_gets) &&
         take(library, "el_getc", c.el_getc) && take(library, "el_line", c.el_line) &&
         take(library, "el_cursor", c.el_cursor) &&
         take(library, "el_insertstr", c.el_insertstr) &&
         take(library, "el_resize", c.el_resize) && take(library, "el_source", c.el_source) &&
         take(library, "history_init", c.history_init) &&
         take(library, "history_end", c.history_end) && take(library, "history", c.history);
}

// The library, loaded once and let go when the run ends. It stays mapped
// even then: what it allocated for the terminal is still its own, and is
// seen to be so, until the process is gone.
struct Loaded {
  void* library = dlopen(TAVRIN_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  LibeditCalls calls = {};
  bool whole = library && takeAll(library, calls);
  Loaded() = default;
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded() {
    if (library) dlclose(library);
  }
};

}  // namespace

const LibeditCalls* libeditCalls() {
  static const Loaded loaded;
  return loaded.whole ? &loaded.calls : nullptr;
}
