// The parameter dispatch's calls into the hardware link, which is not wired yet: no parameter
// has an IPR message and the link's output port is never open, so OnParamChangedFromUI sends
// only the page's record until the link's codec and ports fill these in. The idle tick's link
// steps do nothing yet either.
#include "plugin/Morva7.h"

namespace mv7::plugin {

// The link's codec: the parameter's IPR message (at most `capacity` bytes), 0 for none.
int Morva7::BuildIprMessage(int paramIdx, std::uint8_t* out, int capacity) const { return 0; }

// The link's ports: whether the output port is open, and sending on it.
bool Morva7::LinkOutOpen() const { return false; }
void Morva7::SendToLinkOut(const std::uint8_t* bytes, int size) {}

// The idle tick's link steps, in their order: reopening remembered ports, polling the link's
// input, the host SysEx fallback, handshake replies, handshake records, a finished bulk dump and
// the dump time-outs.
void Morva7::RestoreLinkPorts() {}
void Morva7::PollLinkInput() {}
void Morva7::HostSysExFallback() {}
void Morva7::SendHandshakeReplies() {}
void Morva7::StepHandshakeRecords() {}
void Morva7::CompleteBulkDump() {}
void Morva7::CheckDumpTimeouts() {}

// Parameter changes received from the hardware.
bool Morva7::PopLinkParamRequest(ParamRequest& request) { return false; }

}  // namespace mv7::plugin
