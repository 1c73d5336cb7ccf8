// The handle the host passed to ModuleEntry (the module's own shared library), for loading the
// module's own resources; null outside ModuleEntry ... ModuleExit.
#pragma once

namespace mv7::vst3 {

void* ModuleHandle();

}  // namespace mv7::vst3
