-- Run by ArdourPresetTest in ardour7-lua (Ardour 7.3 headless, its dummy backend): the VST3 and
-- the LV2 on a track each, a factory preset of each loaded through Ardour's own preset loading
-- with the transport stopped ("E Channel") and rolling ("N 1081"), then "E Channel" on both
-- while automation lanes play LOW Gain, MID Gain and OUT Drive in Play, Touch and Write. After
-- each load the host's controls are read (VST3: Ardour's headless LV2 property controls hold
-- only what the host wrote) and the plug-in's state is stored as a user preset; last, every
-- control Ardour hides from its lanes is asked for Touch. Every call that could hang is framed
-- by "begin" and "end" lines, so the test can bound each; "verdicts" ends the work, before
-- Ardour's own teardown, which can hang.
-- Environment: BRELLIX_RESULTS (the file of lines), BRELLIX_SESSION (a folder for the session).

local results = assert (io.open (os.getenv ("BRELLIX_RESULTS"), "w"))
local rate = 48000

local function say (...)
    local words = {}
    for _, w in ipairs ({ ... }) do
        words[#words + 1] = tostring (w)
    end
    results:write (table.concat (words, " "), "\n")
    results:flush ()
end

local function step (name, call)
    say ("begin", name)
    local result = call ()
    say ("end", name, tostring (result))
    return result
end

-- The engine's own cycles: what the plug-in tells with a block reaches the host with it.
local function cycles (n)
    for _ = 1, n do
        ARDOUR.LuaAPI.wait_for_process_callback (1, 1000)
    end
end

local session

local function roll (rolling)
    if rolling then
        session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    else
        session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    end
    for _ = 1, 500 do
        cycles (1)
        if session:transport_rolling () == rolling then
            return true
        end
    end
    return false
end

step ("set-up", function ()
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    backend:set_sample_rate (rate)
    backend:set_buffer_size (512)
    session = create_session (os.getenv ("BRELLIX_SESSION"), "presets", rate)
    return session ~= nil
end)

local plugins = {}
for _, format in ipairs ({ "VST3", "LV2" }) do
    step ("insert " .. format, function ()
        local track = session:new_audio_track (2, 2, nil, 1, format, ARDOUR.PresentationInfo.max_order,
            ARDOUR.TrackMode.Normal, true):front ()
        local proc
        if format == "VST3" then
            proc = ARDOUR.LuaAPI.new_plugin (session, "KSN PLX Brellix", ARDOUR.PluginType.VST3, "")
        else
            proc = ARDOUR.LuaAPI.new_plugin (session, "urn:kestrune:ksn-plx-brellix", ARDOUR.PluginType.LV2, "")
        end
        if proc:isnil () then
            return false
        end
        track:add_processor_by_index (proc, 0, nil, true)
        plugins[format] = { proc = proc, plugin = proc:to_insert ():plugin (0) }
        return true
    end)
end
cycles (20)

-- The VST3's controls by the plug-in's parameter names.
local controls = {}
local vst3 = plugins.VST3
for i = 0, vst3.plugin:parameter_count () - 1 do
    if vst3.plugin:parameter_is_control (i) and vst3.plugin:parameter_is_input (i) then
        controls[vst3.plugin:parameter_label (i)] = i
    end
end

local function readControls (where)
    for label, index in pairs (controls) do
        say ("value", where, string.format ("%.6f", ARDOUR.LuaAPI.get_processor_param (vst3.proc, index, true)), label)
    end
end

local function load (format, where, preset)
    local p = plugins[format].plugin
    step ("load " .. where, function ()
        local record = p:preset_by_label (preset)
        return record ~= nil and p:load_preset (record)
    end)
    cycles (20)
    if format == "VST3" then
        readControls (where)
    end
    step ("store " .. where, function ()
        return p:save_preset ("brellix-" .. where) ~= nil
    end)
end

for _, format in ipairs ({ "VST3", "LV2" }) do
    say ("rolling", format .. "-stopped", tostring (roll (false)))
    load (format, format .. "-stopped", "E Channel")
    say ("rolling", format .. "-rolling", tostring (roll (true)))
    load (format, format .. "-rolling", "N 1081")
end
roll (false)

-- Lanes at 0.75 (LOW and MID Gain 9 dB, OUT Drive 13.5 dB) from the session's start, one in
-- each mode, on both plug-ins; each starts from "Default", and "E Channel" (gains 0 dB, OUT Drive
-- 18 dB after 6 dB) comes while they play. The LV2's controls of its patch properties
-- (automation type 8, PluginPropertyAutomation, which the Lua bindings do not name) are found
-- by the small URIDs Ardour hands out.
local function laneControl (format, name, id)
    local automatable = plugins[format].proc:to_automatable ()
    if format == "VST3" then
        return automatable:automation_control (
            Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, controls[name]), true)
    end
    for urid = 1, 4000 do
        local ok, ac = pcall (function ()
            return automatable:automation_control (Evoral.Parameter (8, 0, urid), false)
        end)
        if ok and ac and not ac:isnil () and ac:name ():match (":" .. id .. "$") then
            return ac
        end
    end
    return nil
end

local lanes = {}
for _, format in ipairs ({ "VST3", "LV2" }) do
    step ("load lanes-default-" .. format, function ()
        local p = plugins[format].plugin
        return p:load_preset (p:preset_by_label ("Default"))
    end)
    for _, lane in ipairs ({ { "LOW Gain", "lowBandGainParam", "Play" }, { "MID Gain", "midBandGainParam", "Touch" },
                             { "OUT Drive", "outSatDriveParam", "Write" } }) do
        local ac = laneControl (format, lane[1], lane[2])
        say ("lane-control", format, tostring (ac ~= nil), lane[1])
        if ac then
            local list = ac:alist ()
            list:add (Temporal.timepos_t (0), 0.75, false, false)
            list:add (Temporal.timepos_t (rate * 60), 0.75, false, false)
            ac:set_automation_state (ARDOUR.AutoState[lane[3]])
            lanes[#lanes + 1] = { format = format, name = lane[1], mode = lane[3], list = list }
        end
    end
end
cycles (10)
say ("rolling", "lanes", tostring (roll (true)))
cycles (20)
load ("VST3", "VST3-lanes", "E Channel")
load ("LV2", "LV2-lanes", "E Channel")
roll (false)
cycles (10)
for _, lane in ipairs (lanes) do
    for event in lane.list:events ():iter () do
        say ("lane", lane.format, lane.mode, string.format ("%.6f", event.value), lane.name)
    end
end

-- Ardour's editor has no lane for a control it names "hidden" (the LV2's freeWheeling and
-- enabled ports) and aborts opening a session in which one holds automation: asked for Touch,
-- each such control stays Off. Last, so a lane that took the mode plays into nothing above.
for _, format in ipairs ({ "VST3", "LV2" }) do
    local automatable = plugins[format].proc:to_automatable ()
    local p = plugins[format].plugin
    for i = 0, p:parameter_count () - 1 do
        if p:parameter_is_control (i) and p:parameter_is_input (i) then
            local ac = automatable:automation_control (
                Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
            if ac and not ac:isnil () and ac:name () == "hidden" then
                ac:set_automation_state (ARDOUR.AutoState.Touch)
                say ("hidden-lane", format, i, ac:automation_state () == ARDOUR.AutoState.Off and "Off" or "automated")
            end
        end
    end
end

say ("verdicts")
