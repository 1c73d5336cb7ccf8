// What the instances of this program (in any process) that listen to one MIDI port know of each
// other: each holds a SharedPortLock on the port's name, a lock file in $XDG_RUNTIME_DIR (or the
// temporary folder, with the user id in the name). Three byte ranges of it carry three facts:
// every member holds a shared lock on the member byte, so a member sees whether others are there;
// one member at a time holds the owner byte (the one that answers what nobody asked for), and
// the first to ask becomes owner when the owner leaves; one at a time holds the transfer byte
// while it runs an exchange of its own. The locks belong to the open file (not the process), so
// two instances in one process see each other too, and all of them go when a process dies.
// When no lock file can be had, the member is alone: owner, with no others, every claim granted.
//
// Any one thread per object (the user-interface thread). Tests: tests/platform/SharedPortLock_test.cpp.
#pragma once

#include <filesystem>
#include <string>

namespace mv7::platform {

class SharedPortLock {
 public:
  SharedPortLock() = default;
  ~SharedPortLock() { Leave(); }
  SharedPortLock(const SharedPortLock&) = delete;
  SharedPortLock& operator=(const SharedPortLock&) = delete;

  // Joins the members of `portName` (leaving any other port first); false, alone, when the lock
  // file cannot be had (logged).
  bool Join(const std::string& portName);
  void Leave();
  bool Joined() const noexcept { return mFd >= 0; }
  // Whether another member is there now.
  bool OthersPresent() const;
  // Whether this member is the owner, becoming it when no one is.
  bool Owner();
  // Takes the transfer byte: false when another member holds it. Held until ReleaseTransfer.
  bool ClaimTransfer();
  void ReleaseTransfer();
  bool HoldsTransfer() const noexcept { return mTransfer; }
  // Whether another member holds the transfer byte now.
  bool AnotherTransfers() const;

  // The lock file of a port (a name made safe for a file name, with a hash of the whole name).
  static std::filesystem::path FileFor(const std::string& portName);

 private:
  int mFd = -1;
  bool mOwner = false;
  bool mTransfer = false;
};

}  // namespace mv7::platform
