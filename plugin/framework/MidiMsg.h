// The framework's message records, plain and fixed-size so that they travel through SpscQueues:
// MidiMsg (one short MIDI message at a sample offset), SysExMsg (a view of one SysEx message)
// and SysExRecord (a SysEx message copied into a queue slot; at most 512 bytes, so longer
// messages cannot be queued). PushSysExRecord is the one way a record enters a queue.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/framework/SpscQueue.h"

// One short MIDI message; 8 bytes.
struct MidiMsg {
  std::int32_t offset = 0;  // sample offset within the current block
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::uint8_t pad = 0;

  int Kind() const { return status & 0xF0; }     // 0x80 note-off, 0x90 note-on, 0xB0 controller ...
  int Channel() const { return status & 0x0F; }  // 0..15

  static MidiMsg Make(int status, int data1, int data2, int offset = 0) {
    MidiMsg m;
    m.offset = offset;
    m.status = static_cast<std::uint8_t>(status);
    m.data1 = static_cast<std::uint8_t>(data1);
    m.data2 = static_cast<std::uint8_t>(data2);
    return m;
  }
  static MidiMsg NoteOn(int channel, int note, int velocity, int offset = 0) {
    return Make(0x90 | (channel & 0x0F), note & 0x7F, velocity & 0x7F, offset);
  }
  static MidiMsg NoteOff(int channel, int note, int velocity = 0, int offset = 0) {
    return Make(0x80 | (channel & 0x0F), note & 0x7F, velocity & 0x7F, offset);
  }
  static MidiMsg ControlChange(int channel, int controller, int value, int offset = 0) {
    return Make(0xB0 | (channel & 0x0F), controller & 0x7F, value & 0x7F, offset);
  }

  friend bool operator==(const MidiMsg&, const MidiMsg&) = default;
};
static_assert(sizeof(MidiMsg) == 8);

// The bytes of a short message with this status, the status included: 3 for notes, pressure,
// controllers, bend and song position, 2 for program change, channel pressure, time code and
// song select, 1 for tune request and real-time messages; 0 for what is no short message: a
// data byte, SysEx (F0, F7) and the undefined statuses F4, F5, F9 and FD.
constexpr int ShortMidiLength(std::uint8_t status) noexcept {
  if (status < 0x80) return 0;
  if (status < 0xC0 || (status >= 0xE0 && status < 0xF0)) return 3;
  if (status < 0xE0) return 2;
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    case 0xF0:
    case 0xF4:
    case 0xF5:
    case 0xF7:
    case 0xF9:
    case 0xFD:
      return 0;
    default:
      return 1;
  }
}

// A short message as MIDI defines it: a defined status whose data bytes (as many as it has;
// the others are not looked at) are below 0x80.
constexpr bool IsWellFormedMidi(const MidiMsg& m) noexcept {
  const int length = ShortMidiLength(m.status);
  if (length == 0) return false;
  if (length >= 2 && m.data1 > 0x7F) return false;
  return length < 3 || m.data2 <= 0x7F;
}

// A view of one SysEx message; the bytes are not owned.
struct SysExMsg {
  std::int32_t offset = 0;
  std::int32_t size = 0;
  const std::uint8_t* data = nullptr;
};

// A SysEx message held in a queue slot.
struct SysExRecord {
  static constexpr int kMaxBytes = 512;

  std::int32_t offset = 0;
  std::int32_t size = 0;
  std::uint8_t data[kMaxBytes] = {};

  SysExMsg View() const { return SysExMsg{offset, size, data}; }
};
static_assert(sizeof(SysExRecord) == 520);

// Copies `size` bytes (or, when `bytes` is null, zeros) into a record and pushes it. False when
// the size is negative or above 512 (the record could not hold it) or the queue is full.
// Any thread that is the queue's producer; never allocates.
template <int N>
bool PushSysExRecord(SpscQueue<SysExRecord, N>& queue, int offset, int size, const std::uint8_t* bytes) {
  if (size < 0 || size > SysExRecord::kMaxBytes) return false;
  SysExRecord record;
  record.offset = offset;
  record.size = size;
  if (bytes && size > 0) std::memcpy(record.data, bytes, static_cast<std::size_t>(size));
  return queue.Push(record);
}
