# JUCE's freeWheeling and enabled input ports are the host's to set, never the user's: JUCE marks
# them pprop:notOnGUI but leaves them automatable. Ardour 7.3 hides such a port's lane from its
# menus yet lets a script or a control surface give it automation, and its editor then aborts
# on opening the session. Every input control port hidden from the user is also not automatic;
# symbols, indices and values stay, so saved sessions and presets still match.
# Usage: cmake -DTTL=<bundle>/dsp.ttl -P Lv2HiddenPortsNotAutomatic.cmake
cmake_minimum_required(VERSION 3.22)
file(READ "${TTL}" text)
set(marker "pprop:notOnGUI")
string(LENGTH "${marker}" markerLength)
set(done "")
set(rest "${text}")

while(TRUE)
    string(FIND "${rest}" "${marker}" at)

    if(at EQUAL -1)
        break()
    endif()

    math(EXPR end "${at} + ${markerLength}")
    string(SUBSTRING "${rest}" 0 ${end} head)
    string(SUBSTRING "${rest}" ${end} -1 rest)
    # The port's own block: JUCE's port descriptions hold no nested brackets.
    string(FIND "${head}" "[" open REVERSE)
    string(SUBSTRING "${head}" ${open} -1 port)
    string(FIND "${rest}" "]" close)
    string(SUBSTRING "${rest}" 0 ${close} portTail)
    string(APPEND port "${portTail}")

    if(port MATCHES "lv2:InputPort" AND port MATCHES "lv2:ControlPort" AND NOT port MATCHES "pprop:notAutomatic")
        string(APPEND head " , pprop:notAutomatic")
    endif()

    string(APPEND done "${head}")
endwhile()

string(APPEND done "${rest}")

if(NOT done STREQUAL text)
    file(WRITE "${TTL}.tmp" "${done}")
    file(RENAME "${TTL}.tmp" "${TTL}")
endif()
