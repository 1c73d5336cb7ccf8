// The real AudioDevices over RtAudio. The standalone program's two driver numbers map to the
// Linux back-ends: driver 0 is the desktop's audio (PulseAudio when its server runs, else
// ALSA), driver 1 is JACK, which like the other driver of that number uses one device for input
// and output. Any other number has no back-end.
//
// RtAudio throws where it cannot go on; every throw is caught here and comes back as false with
// the library's text. Errors while a stream runs go to the handler set with SetErrorHandler.
// Under JACK the devices are listed and the stream is run by the program's own client
// (platform/jack/JackAudioStream.h says why); a device's info carries the server's period, and a
// stream opened again on the same object takes back the connections the last one had when it
// stopped (the user's, not the default ones to the system's ports).
// Tests: tests/platform/rtaudio (against a JACK server with its dummy driver).
#pragma once

#include <memory>
#include <string>

#include "platform/AudioDevices.h"

namespace mv7::platform {

inline constexpr int kAudioDriverDesktop = 0;
inline constexpr int kAudioDriverJack = 1;

// The back-end for `driver`, or null for a number without one.
std::unique_ptr<AudioDevices> MakeRtAudioDevices(int driver);

// The name a user knows the driver by ("PulseAudio", "ALSA", "JACK"); empty for other numbers.
std::string RtAudioDriverName(int driver);

// True when a PulseAudio (or compatible) server's socket is there to connect to.
bool PulseServerAvailable();

// From now on what the JACK and ALSA libraries print about devices they probe (no server, no
// card) goes to the log instead of the terminal. Idempotent; every audio object does it first.
void SendAudioLibraryMessagesToLog();

}  // namespace mv7::platform
