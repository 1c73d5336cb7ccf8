// The host's side of the VST 3 calls, written here because the system's copy of the VST 3
// interfaces has no host-side event lists or parameter changes: an event list, parameter value
// queues and the list of them, and a component handler that records what the plug-in told the
// host. These objects live on the host's stack or in its members: their reference counts are
// kept but never delete them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace mv7::vst3host {

// FUnknown for one interface, owned by C++ (never deleted through release).
template <class Interface>
class HostObject : public Interface {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefs; }
  Steinberg::uint32 PLUGIN_API release() override { return --mRefs; }

 protected:
  HostObject() = default;
  // Moving hands the contents over; the reference count stays with each object.
  HostObject(HostObject&&) noexcept {}
  HostObject& operator=(HostObject&&) noexcept { return *this; }
  ~HostObject() = default;

 private:
  std::atomic<Steinberg::uint32> mRefs{1};
};

class EventList final : public HostObject<Steinberg::Vst::IEventList> {
 public:
  EventList() = default;
  EventList(EventList&&) = default;  // SysEx bytes keep their addresses
  EventList& operator=(EventList&&) = default;
  Steinberg::int32 PLUGIN_API getEventCount() override {
    return static_cast<Steinberg::int32>(events.size());
  }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

  // Helpers for building input.
  void AddNoteOn(int offset, int pitch, float velocity, int channel = 0);
  void AddNoteOff(int offset, int pitch, int channel = 0);
  void AddSysEx(int offset, std::vector<std::uint8_t> bytes);

  std::vector<Steinberg::Vst::Event> events;
  // Copies of SysEx added as output, so the bytes outlive the process call.
  std::vector<std::vector<std::uint8_t>> sysExCopies;

 private:
  std::vector<std::vector<std::uint8_t>> mSysExInput;
};

class ParamValueQueue final : public HostObject<Steinberg::Vst::IParamValueQueue> {
 public:
  explicit ParamValueQueue(Steinberg::Vst::ParamID id) : mId(id) {}
  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  Steinberg::int32 PLUGIN_API getPointCount() override {
    return static_cast<Steinberg::int32>(points.size());
  }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

  std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;

 private:
  Steinberg::Vst::ParamID mId;
};

class ParameterChanges final : public HostObject<Steinberg::Vst::IParameterChanges> {
 public:
  ParameterChanges() = default;
  ParameterChanges(ParameterChanges&&) = default;
  ParameterChanges& operator=(ParameterChanges&&) = default;
  Steinberg::int32 PLUGIN_API getParameterCount() override {
    return static_cast<Steinberg::int32>(mQueues.size());
  }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;

  // Helper: one point for `id`.
  void Add(Steinberg::Vst::ParamID id, int offset, double value);
  // The queue for `id`, or null.
  ParamValueQueue* Find(Steinberg::Vst::ParamID id);
  void Clear();

 private:
  std::vector<std::unique_ptr<ParamValueQueue>> mQueues;
};

// Records begin, perform and end edit and restart requests, with the thread each came on.
class RecordingHandler final : public HostObject<Steinberg::Vst::IComponentHandler> {
 public:
  struct Call {
    std::string what;  // "begin", "perform", "end", "restart"
    Steinberg::Vst::ParamID id = 0;
    double value = 0.0;
  };
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

  std::vector<Call> Calls();

 private:
  std::mutex mLock;
  std::vector<Call> mCalls;
};

}  // namespace mv7::vst3host
