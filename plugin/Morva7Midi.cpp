// MIDI input and note routing. Bend, pressure and controllers act when they arrive (at the
// start of the block); only note-ons and note-offs wait in the note queue for their sample.
#include <algorithm>
#include <cmath>

#include "dsp/voice/Clamp.h"
#include "params/ParamId.h"
#include "plugin/Morva7.h"
#include "plugin/VolumeCurve.h"
#include "plugin/framework/AudioThreadScope.h"

namespace mv7::plugin {

namespace {

constexpr int kKeyWhole = 0;
constexpr int kKeySplit2 = 1;  // by MIDI channel: 1 upper, 2 lower
constexpr int kKeySplit1 = 2;  // at the split point: below it lower

}  // namespace

void Morva7::HandleMidiMsg(const MidiMsg& msg) {
  iplug::AudioThreadScope audioThread;  // the controller map's changes apply at once
  const int status = msg.status;
  const bool channelMessage = status >= 0x80 && status <= 0xEF;
  // Refused whole: a malformed message (a data byte for a status, an undefined status, SysEx
  // bytes, data bytes with the top bit set) is neither echoed nor played (a note above 127 would
  // otherwise reach the parts).
  if (!IsWellFormedMidi(msg)) return;

  SendMidiOut(msg);
  if (!channelMessage) return;

  const int kind = status & 0xF0;
  switch (kind) {
    case 0x80:
    case 0x90:
      mNoteQueue.Insert(msg);  // a full queue loses the note
      return;
    case 0xE0:
      mPitchBend = ((msg.data2 - 64) * 128 + msg.data1) / 8192.0;
      mShownPitchBend.store(mPitchBend, std::memory_order_relaxed);
      mUpper.SetPitchBend(mPitchBend);
      mLower.SetPitchBend(mPitchBend);
      return;
    case 0xD0:
      mChannelPressure = msg.data1 / 127.0;
      mUpper.SetAftertouch(std::max(mModWheel, mChannelPressure));
      mLower.SetAftertouch(std::max(mModWheel, mChannelPressure));
      return;
    case 0xB0:
      break;
    default:
      return;  // polyphonic pressure, program change
  }

  const int c = msg.data1;
  const double v = msg.data2 / 127.0;
  if (c == 1) {
    // The modulation wheel and channel pressure share the parts' aftertouch input.
    mModWheel = v;
    mShownModWheel.store(v, std::memory_order_relaxed);
    mUpper.SetAftertouch(std::max(mModWheel, mChannelPressure));
    mLower.SetAftertouch(std::max(mModWheel, mChannelPressure));
  } else if (c == 7) {
    mPerfVolumeCc = dsp::Clamp(v, 0.0, 1.0);
    mShownPerfVolume.store(mPerfVolumeCc, std::memory_order_relaxed);
    mPerfVolume = PerfVolumeCurve(mPerfVolumeCc * 127.0);
    mPerfVolumeSmoothed.target = mPerfVolume;
  } else if (c == 31) {
    // A new bend range, applied on the UI thread so the parameter, editor and host follow.
    const double semitones = dsp::Clamp(msg.data2 * 0.125, 0.0, 12.5);
    mParamRequestsToUI.Push(ParamRequest{params::BendRange, semitones / 12.5});
  } else if (c == 64) {
    const double hold = ParamValue(params::HoldMode);
    if (std::isfinite(hold) && static_cast<int>(hold) == 0) {
      mUpper.SetDamper(v >= 0.5);
      mLower.SetDamper(v >= 0.5);
    }
  } else if (c >= 123) {
    // The effect build plays no arpeggiator: its slots of that type only pass audio.
    if constexpr (kInstrumentBuild) {
      if (dsp::Arpeggiator* arp = mRack.FindActiveArpeggiator()) arp->Reset();
    }
    mUpper.AllNotesOff();
    mLower.AllNotesOff();
    mNoteQueue.DropOverdue();  // notes held back by a load's resets would otherwise start after it
  }
  HandleMidiCc(c, msg.data2);
}

void Morva7::HandleSysEx(const SysExMsg& msg) {
  if (!msg.data || msg.size < 6 || msg.size >= SysExRecord::kMaxBytes || msg.data[0] != 0xF0) return;
  PushSysExRecord(mHostSysEx, 0, msg.size, msg.data);  // a full queue loses the message
}

// True when some part received the note.
bool Morva7::NoteOnByKeyMode(int keyMode, int splitPoint, int note, double velocity, int channel) noexcept {
  switch (keyMode) {
    case kKeyWhole:
      mUpper.NoteOn(note, velocity);
      return true;
    case kKeySplit2:
      if (channel == 0) {
        mUpper.NoteOn(note, velocity);
        return true;
      }
      if (channel == 1) {
        mLower.NoteOn(note, velocity);
        return true;
      }
      return false;
    case kKeySplit1:
      if (note < splitPoint)
        mLower.NoteOn(note, velocity);
      else
        mUpper.NoteOn(note, velocity);
      return true;
    default:  // Dual, and any other value
      mUpper.NoteOn(note, velocity);
      mLower.NoteOn(note, velocity);
      return true;
  }
}

void Morva7::NotesOffBothParts(int note) noexcept {
  mUpper.NoteOff(note);
  mLower.NoteOff(note);
}

void Morva7::RouteMidiNotes(int sample) noexcept {
  MidiMsg m;
  while (mNoteQueue.PopDue(sample, m)) {
    const bool on = (m.status & 0xF0) == 0x90 && m.data2 > 0;
    if (on) {
      const double velocity = m.data2 / 127.0;
      if (mLastArp)
        mLastArp->NoteOn(m.data1, velocity, m.status & 0x0F);
      else
        NoteOnByKeyMode(mKeyMode, mSplitPoint, m.data1, velocity, m.status & 0x0F);
    } else if (mLastArp) {
      mLastArp->NoteOff(m.data1);
    } else {
      // Whatever the key mode: a note-off reaches both parts, so a key mode or channel change
      // while a key is down never leaves it hanging.
      NotesOffBothParts(m.data1);
    }
  }
}

void Morva7::RouteArpNotes(int sample) noexcept {
  while (mArpEventNext < mArpEventCount && mArpEvents[mArpEventNext].offset <= sample) {
    const dsp::ArpEvent& e = mArpEvents[mArpEventNext++];
    if (e.noteOn) {
      const bool played = NoteOnByKeyMode(mBlockKeyMode, mBlockSplitPoint, e.note, e.velocity, e.channel);
      if (played && mArpSoundingCount < kMaxArpSounding) mArpSounding[mArpSoundingCount++] = e.note;
    } else {
      NotesOffBothParts(e.note);
      for (int k = 0; k < mArpSoundingCount; ++k) {
        if (mArpSounding[k] == e.note) {
          mArpSounding[k] = mArpSounding[--mArpSoundingCount];
          break;
        }
      }
    }
  }
}

void Morva7::FlushPendingNotes() noexcept {
  for (int k = 0; k < mArpSoundingCount; ++k) NotesOffBothParts(mArpSounding[k]);
  mArpSoundingCount = 0;
}

}  // namespace mv7::plugin
