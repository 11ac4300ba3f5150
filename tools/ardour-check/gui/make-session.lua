-- Run by tools/ardour-check/gui/gui-check.sh in `ardour7-lua`: a session with one stereo track,
-- ACE Noise feeding the plug-in under test, saved. Environment: SESSION_DIR, SESSION_NAME,
-- PLUG_TYPE (LV2 or VST3), PLUG_ID (URI or name); TOUCH_ID, when set, puts in Touch mode every
-- control of the plug-in whose name holds it (an LV2 patch property's control or a port's).
local dir = os.getenv ("SESSION_DIR")
local name = os.getenv ("SESSION_NAME")
local ptype = os.getenv ("PLUG_TYPE")
local pid = os.getenv ("PLUG_ID")
local touchId = os.getenv ("TOUCH_ID")

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_sample_rate (48000)
backend:set_buffer_size (1024)
local session = assert (create_session (dir, name, 48000), "no session")
local track = session:new_audio_track (2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front ()
track:input ():disconnect_all (nil)
track:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (session, "ACE Noise"), 0, nil, true)
local proc = ARDOUR.LuaAPI.new_plugin (session, pid,
    ptype == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "plug-in not found")
track:add_processor_by_index (proc, 1, nil, true)

-- The plug-in runs before any lane is in Touch: a lane plays back even with the transport stopped,
-- so the saved state is the plug-in's own, not what its lanes wrote into it.
for _ = 1, 20 do
    ARDOUR.LuaAPI.wait_for_process_callback (1, 1000)
end

if touchId then
    local insert = proc:to_insert ()
    local automatable = insert:to_automatable ()
    local plugin = insert:plugin (0)
    local function touch (ac)
        if ac and not ac:isnil () and ac:name ():find (touchId, 1, true) then
            ac:set_automation_state (ARDOUR.AutoState.Touch)
            -- A control that refuses automation (not automatic) stays Off.
            print ("touch", ac:name (), ac:automation_state () == ARDOUR.AutoState.Touch and "Touch" or "refused")
        end
    end
    for i = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
            touch (automatable:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false))
        end
    end
    -- Patch properties' controls (automation type 8, unnamed in the Lua bindings), by URID.
    if ptype == "LV2" then
        for urid = 1, 4000 do
            local ok, ac = pcall (function () return automatable:automation_control (Evoral.Parameter (8, 0, urid), false) end)
            if ok then touch (ac) end
        end
    end
end

session:save_state ("", false, false, false, false, false)
close_session ()
