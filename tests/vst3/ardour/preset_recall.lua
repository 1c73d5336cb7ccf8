-- Run by ardour7-lua (tests/vst3/ardour): a session on the JACK server named by
-- JACK_DEFAULT_SERVER, a MIDI track with the plug-in as its instrument, a parameter set, a
-- preset saved, the parameter changed, the preset recalled and the parameter read back, the
-- engine running between the steps; the session saved after the change (a snapshot) and after
-- the recall, for the test to read whether Ardour holds the preset as modified. Each step
-- prints one "STEP ..." line; the test reads them.
local folder = os.getenv("MV7_SESSION_FOLDER")
local pluginName = os.getenv("MV7_PLUGIN_NAME")
local paramLabel = os.getenv("MV7_PARAM_LABEL")
local saved = tonumber(os.getenv("MV7_SAVED_VALUE"))
local changed = tonumber(os.getenv("MV7_CHANGED_VALUE"))

-- Flushed at once, so a run that hangs shows how far it came.
local function Step(text)
  print("STEP " .. text)
  io.stdout:flush()
end

assert(AudioEngine:set_backend("JACK", "", ""), "no JACK backend")
assert(create_session(folder, "preset-recall", 48000), "no session")
Step("session")

local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.name == pluginName and p.type == ARDOUR.PluginType.VST3 then info = p end
end
assert(info, "the plug-in was not found")
Step("found " .. info.unique_id)

local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Synth",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no MIDI track")
local proc = tracks:front():nth_plugin(0)
assert(not proc:isnil(), "the track has no plug-in")
local plug = proc:to_insert():plugin(0)
Step("track " .. plug:name())

-- The n-th control input, as the Lua API counts parameters.
local which = nil
local n = 0
for i = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(i) and plug:parameter_is_input(i) then
    if plug:parameter_label(i) == paramLabel then
      which = n
      break
    end
    n = n + 1
  end
end
assert(which, "no parameter labelled " .. paramLabel)

local function Value()
  local v, _ = ARDOUR.LuaAPI.get_processor_param(proc, which, true)
  return v
end

-- Waits until the engine has run `cycles` process cycles (4 unless given; 256 frames each on the
-- test's server), at most 10 s: a change reaches the plug-in's processor in the next cycle, and a
-- person is never quicker than that between two steps. Without it, on a loaded machine, a change
-- queued just before the recall reached the processor just after it, and the recalled value was
-- lost.
local function LetTheEngineRun(cycles)
  local from = AudioEngine:processed_samples()
  for _ = 1, 1000 do
    if AudioEngine:processed_samples() - from >= (cycles or 4) * 256 then return end
    ARDOUR.LuaAPI.usleep(10000)
  end
end

assert(ARDOUR.LuaAPI.set_processor_param(proc, which, saved))
LetTheEngineRun()
Step(string.format("set %.6f", Value()))
local preset = plug:save_preset("T25")
assert(preset and preset.valid, "the preset was not saved")
Step("saved " .. preset.label)
assert(ARDOUR.LuaAPI.set_processor_param(proc, which, changed))
LetTheEngineRun()
Step(string.format("changed %.6f", Value()))
-- A snapshot of its own, the session's file left as it is: here the preset reads as modified.
Session:save_state("changed")
assert(plug:load_preset(preset), "the preset was not recalled")
-- The plug-in tells the host of its new values just after the recall has returned.
for _ = 1, 500 do
  if math.abs(Value() - saved) < 1e-4 then break end
  ARDOUR.LuaAPI.usleep(10000)
end
-- Half a second (100 cycles) before the save, so whatever the plug-in tells the host after the
-- recall (a change from its own thread) is in: the preset must still read as unmodified.
LetTheEngineRun(100)
Step(string.format("recalled %.6f", Value()))
Session:save_state("")
close_session()
Step("closed")
