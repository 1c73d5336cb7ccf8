// The parameter dispatch's calls into the hardware link, which is not wired yet: no parameter
// has an IPR message and the link's output port is never open, so OnParamChangedFromUI sends
// only the page's record until the link's codec and ports fill these in.
#include "plugin/Morva7.h"

namespace mv7::plugin {

// The link's codec: the parameter's IPR message (at most `capacity` bytes), 0 for none.
int Morva7::BuildIprMessage(int paramIdx, std::uint8_t* out, int capacity) const { return 0; }

// The link's ports: whether the output port is open, and sending on it.
bool Morva7::LinkOutOpen() const { return false; }
void Morva7::SendToLinkOut(const std::uint8_t* bytes, int size) {}

}  // namespace mv7::plugin
