#include "tools/vst3host/HostObjects.h"

#include <cstring>

namespace mv7::vst3host {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= getEventCount()) return kInvalidArgument;
  e = events[static_cast<std::size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
  Event copy = e;
  if (copy.type == Event::kDataEvent && copy.data.bytes) {
    sysExCopies.emplace_back(copy.data.bytes, copy.data.bytes + copy.data.size);
    copy.data.bytes = sysExCopies.back().data();
  }
  events.push_back(copy);
  return kResultOk;
}

void EventList::AddNoteOn(int offset, int pitch, float velocity, int channel) {
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = static_cast<int16>(channel);
  e.noteOn.pitch = static_cast<int16>(pitch);
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = -1;
  events.push_back(e);
}

void EventList::AddNoteOff(int offset, int pitch, int channel) {
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = static_cast<int16>(channel);
  e.noteOff.pitch = static_cast<int16>(pitch);
  e.noteOff.noteId = -1;
  events.push_back(e);
}

void EventList::AddSysEx(int offset, std::vector<std::uint8_t> bytes) {
  mSysExInput.push_back(std::move(bytes));
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kDataEvent;
  e.data.type = DataEvent::kMidiSysEx;
  e.data.size = static_cast<uint32>(mSysExInput.back().size());
  e.data.bytes = mSysExInput.back().data();
  events.push_back(e);
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  sampleOffset = points[static_cast<std::size_t>(index)].first;
  value = points[static_cast<std::size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  index = getPointCount();
  points.emplace_back(sampleOffset, value);
  return kResultOk;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return mQueues[static_cast<std::size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (std::size_t i = 0; i < mQueues.size(); ++i) {
    if (mQueues[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return mQueues[i].get();
    }
  }
  index = getParameterCount();
  mQueues.push_back(std::make_unique<ParamValueQueue>(id));
  return mQueues.back().get();
}

void ParameterChanges::Add(ParamID id, int offset, double value) {
  int32 index = 0;
  addParameterData(id, index)->addPoint(offset, value, index);
}

ParamValueQueue* ParameterChanges::Find(ParamID id) {
  for (auto& q : mQueues) {
    if (q->getParameterId() == id) return q.get();
  }
  return nullptr;
}

void ParameterChanges::Clear() { mQueues.clear(); }

tresult PLUGIN_API RecordingHandler::beginEdit(ParamID id) {
  std::lock_guard<std::mutex> hold(mLock);
  mCalls.push_back({"begin", id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::performEdit(ParamID id, ParamValue value) {
  std::lock_guard<std::mutex> hold(mLock);
  mCalls.push_back({"perform", id, value});
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::endEdit(ParamID id) {
  std::lock_guard<std::mutex> hold(mLock);
  mCalls.push_back({"end", id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API RecordingHandler::restartComponent(int32 flags) {
  std::lock_guard<std::mutex> hold(mLock);
  mCalls.push_back({"restart", 0, static_cast<double>(flags)});
  return kResultOk;
}

std::vector<RecordingHandler::Call> RecordingHandler::Calls() {
  std::lock_guard<std::mutex> hold(mLock);
  return mCalls;
}

}  // namespace mv7::vst3host
