// Opens the editor library (EditorLibrary.h) beside the module, once per process: refused in a
// process that has GTK 2 loaded (it cannot share a process with GTK 3), and when the library is
// missing or of another version. Opened RTLD_NODELETE and never closed. Any thread.
// Tests: tests/vst3/view.
#pragma once

#include <string>

#include "vst3/EditorLibrary.h"

namespace mv7::vst3 {

// The library, or null with the reason (the same reason on every later call).
const EditorLibrary* LoadEditorLibrary(std::string& reason);
// The library when an earlier call opened it; null otherwise (it is not opened here).
const EditorLibrary* LoadedEditorLibrary();

}  // namespace mv7::vst3
