-- Creates an Ardour session headless (run by ardour7-lua): MH_TRACKS stereo audio tracks (default
-- one: "Audio 1", "Audio 2", ...) that monitor their input, the dummy backend's "Sine Wave" device
-- as that input, and on each track the plug-in named by MH_PLUGIN_NAME of type MH_PLUGIN_TYPE
-- (VST3 | LXVST) inserted before the fader (inactive when MH_INACTIVE=1).
-- Everything comes from the environment so the shell driver needs no quoting games.

local dir    = assert (os.getenv ("MH_SESSION_DIR"), "MH_SESSION_DIR unset")
local name   = assert (os.getenv ("MH_SESSION_NAME"), "MH_SESSION_NAME unset")
local pname  = assert (os.getenv ("MH_PLUGIN_NAME"), "MH_PLUGIN_NAME unset")
local ptype  = assert (os.getenv ("MH_PLUGIN_TYPE"), "MH_PLUGIN_TYPE unset")
local device = os.getenv ("MH_DEVICE") or "Sine Wave"
local ntracks = tonumber (os.getenv ("MH_TRACKS") or "1")

local types = { VST3 = ARDOUR.PluginType.VST3, LXVST = ARDOUR.PluginType.LXVST }
assert (types[ptype], "MH_PLUGIN_TYPE must be VST3 or LXVST")

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (not backend:isnil (), "no dummy backend")
backend:set_device_name (device)
backend:set_sample_rate (48000)
backend:set_buffer_size (1024)
assert (AudioEngine:start (false) == 0, "engine did not start")

local s = create_session (dir, name, 48000)
assert (s, "could not create the session in " .. dir)

-- What the plug-in manager knows, so that a missing plug-in is explained in the log.
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.type == types[ptype] then print ("MH: known plug-in: " .. p.name .. " (" .. p.path .. ")") end
end

local tracks = s:new_audio_track (2, 2, nil, ntracks, "Audio", ARDOUR.PresentationInfo.max_order,
                                  ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == ntracks, "not " .. ntracks .. " tracks")
for t in tracks:iter () do
	t:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

	local p = ARDOUR.LuaAPI.new_plugin (s, pname, types[ptype], "")
	assert (not p:isnil (), "plug-in '" .. pname .. "' (" .. ptype .. ") not found: did the scanner index it?")
	assert (t:add_processor_by_index (p, 0, nil, true), "could not insert the plug-in")
	-- Saved inactive on request: the driver activates it once the editor exists, so that the
	-- rest of a run can go on when the view's creation would race the audio thread.
	if os.getenv ("MH_INACTIVE") == "1" then p:deactivate () end
end

s:save_state ("", false, false, false, false, false)
close_session ()
print ("MH: session created")
