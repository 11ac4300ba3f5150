-- Run by tools/ardour-check/check-in-ardour.sh in `ardour7-lua` (Ardour 7.3 headless, dummy
-- backend): loads the plug-in in one format on a track, reads its parameters from the host's side
-- after load and after the factory preset "E Channel", sets Quality to Live from the host, reads
-- Ardour's latency and exports the session (dry and with the plug-in) as 32-bit float WAV.
-- Arguments come through the environment: BRELLIX_FORMAT (LV2 or VST3), BRELLIX_WORK (a folder
-- of its own), BRELLIX_EXPORT_PRESET (the uuid of the float WAV export preset the shell script
-- wrote). Results go to $BRELLIX_WORK/results.txt, one "key value..." line each.

local format = os.getenv ("BRELLIX_FORMAT")
local work = os.getenv ("BRELLIX_WORK")
local exportPreset = os.getenv ("BRELLIX_EXPORT_PRESET")
local rate = 48000
local length = 2 * rate

local out = assert (io.open (work .. "/results.txt", "w"))
local function say (...)
    local line = table.concat ({ ... }, " ")
    out:write (line, "\n")
    out:flush ()
    print (line)
end

-- Lets the engine run some blocks, so the plug-in's runs (and its messages) reach the host.
local function settle ()
    for _ = 1, 20 do
        ARDOUR.LuaAPI.wait_for_process_callback (1, 1000)
    end
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend then
    say ("error no-dummy-backend")
    return
end
backend:set_sample_rate (rate)
backend:set_buffer_size (512)
local session = create_session (work .. "/session", "check", rate)
if not session then
    say ("error no-session")
    return
end

-- The input: two seconds of ACE Noise, bounced once into a region, so every export reads the
-- same samples.
local track = session:new_audio_track (2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front ()
track:input ():disconnect_all (nil)
local noise = ARDOUR.LuaAPI.new_luaproc (session, "ACE Noise")
track:add_processor_by_index (noise, 0, nil, true)
local region = track:to_track ():bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, "input", false)
track:remove_processor (noise, nil, true)
track:to_track ():playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)

local function export (name)
    local e = session:simple_export ()
    e:set_folder (work)
    e:set_name (name)
    e:set_range (0, length)
    if not e:set_preset (exportPreset) or not e:check_outputs () or not e:run_export () then
        say ("error export", name)
        return false
    end
    -- The preset names files by their label alone: keep each export under its own name.
    os.rename (work .. "/export.wav", work .. "/" .. name .. ".wav")
    return true
end

export ("dry")

local proc
if format == "LV2" then
    proc = ARDOUR.LuaAPI.new_plugin (session, "urn:kestrune:ksn-plx-brellix", ARDOUR.PluginType.LV2, "")
else
    proc = ARDOUR.LuaAPI.new_plugin (session, "KSN PLX Brellix", ARDOUR.PluginType.VST3, "")
end
if proc:isnil () then
    say ("error plugin-not-found", format)
    close_session ()
    return
end
track:add_processor_by_index (proc, 0, nil, true)
local insert = proc:to_insert ()
local plugin = insert:plugin (0)

-- The host-side controls, by the plug-in's parameter names. VST3: Ardour's controls of the
-- plug-in's parameters. LV2: JUCE's wrapper has no control ports for them, only patch
-- properties; Ardour makes a property control (automation type 8, PluginPropertyAutomation,
-- which its Lua bindings do not name) for each, keyed by the property's URID: found by trying
-- the small URIDs Ardour hands out.
local controls = {}
if format == "LV2" then
    local automatable = insert:to_automatable ()
    for urid = 1, 4000 do
        local ok, ac = pcall (function ()
            return automatable:automation_control (Evoral.Parameter (8, 0, urid), false)
        end)
        if ok and ac and not ac:isnil () then
            local id = ac:name ():match ("urn:kestrune:ksn%-plx%-brellix:(%w+)$")
            if id then
                controls[#controls + 1] = { id = id, read = function () return ac:get_value () end,
                    write = function (v) ac:set_value (v, PBD.GroupControlDisposition.NoGroup) end }
            end
        end
    end
else
    for i = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
            local index = i
            controls[#controls + 1] = { id = plugin:parameter_label (i),
                read = function () return ARDOUR.LuaAPI.get_processor_param (proc, index, true) end,
                write = function (v) ARDOUR.LuaAPI.set_processor_param (proc, index, v) end }
        end
    end
end
say ("controls", #controls)

local function readAll (label)
    for _, c in ipairs (controls) do
        say ("value", label, c.id, string.format ("%.6f", c.read ()))
    end
end

settle ()
say ("latency after-load", proc:signal_latency ())
readAll ("after-load")

local preset = plugin:preset_by_label ("E Channel")
if not preset then
    say ("error no-preset E Channel")
    close_session ()
    return
end
say ("preset-loaded", tostring (plugin:load_preset (preset)))
settle ()
readAll ("after-preset")

-- Quality Live from the host: the last choice of three, normalised 1 in both formats.
local quality
for _, c in ipairs (controls) do
    if c.id == "qualityParam" or c.id == "Quality" then
        quality = c
    end
end
if not quality then
    say ("error no-quality-control")
    close_session ()
    return
end
quality.write (1.0)
settle ()
say ("latency after-live", proc:signal_latency ())
readAll ("after-live")

export ("wet")
say ("done")
close_session ()
