// The idle tick's bulk-dump steps, which the dump machines fill in: handshake records, a
// finished bulk dump and the dump time-outs. Until then records wait in their queue.
#include "plugin/Morva7.h"

namespace mv7::plugin {

void Morva7::StepHandshakeRecords() {}
void Morva7::CompleteBulkDump() {}
void Morva7::CheckDumpTimeouts() {}

}  // namespace mv7::plugin
