// When to ask again for something that is there but refused: a MIDI port that is listed but would
// not open. The first ask again comes two checks later, each further one twice as late, at most
// kMostChecks apart. A JACK server too busy to take a new client in time (it waits only some
// periods for its graph to switch) gets asked again without the user's hands; a port that another
// program holds is not asked every check. Checks are the caller's (once a second in the programs).
#pragma once

#include <algorithm>

namespace mv7 {

class RetryLater {
 public:
  // An ask was refused: wait before the next.
  void Refused() {
    mWait = mWait == 0 ? kFirstChecks : std::min(2 * mWait, kMostChecks);
    mLeft = mWait;
  }
  // One check while refused: true when it is time to ask again.
  bool Due() {
    if (mWait == 0) return false;
    if (mLeft > 0) --mLeft;
    return mLeft == 0;
  }
  // Opened, gone, or no longer wanted: the next refusal starts the waits again.
  void Forget() { mWait = mLeft = 0; }
  bool Refusing() const { return mWait != 0; }

  static constexpr int kFirstChecks = 2;
  static constexpr int kMostChecks = 64;

 private:
  int mWait = 0;  // checks between the last refusal and the next ask
  int mLeft = 0;  // checks still to wait
};

}  // namespace mv7
