# JUCE's LV2 description writes the maker's homepage and e-mail even when they are empty, and an
# empty <> reads as the description's own path. We have neither, so the empty ones go.
# Usage: cmake -DTTL=<bundle>/dsp.ttl -P StripEmptyMakerFields.cmake
file(READ "${TTL}" text)
string(REGEX REPLACE "[ \t]*foaf:(homepage|mbox) <> ;\n" "" stripped "${text}")

if(NOT stripped STREQUAL text)
    file(WRITE "${TTL}.tmp" "${stripped}")
    file(RENAME "${TTL}.tmp" "${TTL}")
endif()
