#include "vst3/EditorLibraryLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "support/Logger.h"

namespace mv7::vst3 {
namespace {

// The folder of the module this function is in.
std::filesystem::path ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

std::mutex gLock;
const EditorLibrary* gLibrary = nullptr;

// The library writes through the module's log while the module is loaded. The log is built
// first, so the holder, made after it, is destroyed before it as the module unloads.
void ShareLog(const EditorLibrary& library) {
  struct Holder {
    const EditorLibrary& library;
    ~Holder() { library.shareLog(nullptr); }
  };
  Logger& log = Logger::Instance();
  static Holder holder{library};
  library.shareLog(&log);
}

}  // namespace

const EditorLibrary* LoadedEditorLibrary() {
  std::lock_guard<std::mutex> hold(gLock);
  return gLibrary;
}

const EditorLibrary* LoadEditorLibrary(std::string& reason) {
  static bool tried = false;
  static std::string failure;
  std::lock_guard<std::mutex> hold(gLock);
  const EditorLibrary*& library = gLibrary;
  if (tried) {
    reason = failure;
    return library;
  }
  // GTK 2 and GTK 3 cannot share a process: a host that runs GTK 2 gets no editor.
  if (dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
    failure = "the host runs GTK 2, which cannot share a process with the editor's GTK 3";
    reason = failure;
    return nullptr;  // not remembered: the answer depends on the host alone
  }
  tried = true;
  const std::filesystem::path file = ModuleFolder() / kEditorLibraryFile;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* error = dlerror();
    failure = std::string("cannot open ") + file.string() + ": " + (error ? error : "unknown error");
  } else if (auto entry = reinterpret_cast<EditorLibraryEntry>(dlsym(handle, kEditorLibraryEntry)); !entry) {
    failure = file.string() + " has no " + kEditorLibraryEntry;
  } else if (const EditorLibrary* table = entry(); !table || table->version != kEditorLibraryVersion) {
    failure = file.string() + " is of another version";
  } else {
    library = table;
    ShareLog(*table);
  }
  // Never closed (RTLD_NODELETE keeps it even when the handle is dropped).
  reason = failure;
  return library;
}

}  // namespace mv7::vst3
