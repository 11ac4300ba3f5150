# The embedded resource table: a C++ switch from each resource name's hash to its data and size.
#
# kestrune_resource_name_hash(<name> <out>): h = h * 31 + b for every byte b of the name taken
# as a signed 8-bit value, in 32-bit two's complement.
#
# kestrune_write_resource_table(<output> <names> <symbols>): writes <output>, a .cpp defining
# `const char* kestrune::lookUpEmbeddedResource (int key, int& size) noexcept`, where symbol i is the C++
# name of resource i's data (its size is symbol i + "Size"). Two names with the same hash stop
# with an error: the switch could hold only one of them. The file is rewritten only when its
# text changes.
#
# As a script: cmake -DOUTPUT=<file> -DNAMES=<list> -DSYMBOLS=<list> -P KestruneResourceTable.cmake

function(kestrune_resource_name_hash name out)
    string(HEX "${name}" hex)
    string(LENGTH "${hex}" length)
    set(h 0)
    if(length GREATER 0)
        math(EXPR last "${length} - 2")
        foreach(i RANGE 0 ${last} 2)
            string(SUBSTRING "${hex}" ${i} 2 byte)
            math(EXPR b "0x${byte}")
            if(b GREATER 127)
                math(EXPR b "${b} - 256")
            endif()
            math(EXPR h "(${h} * 31 + ${b}) & 0xFFFFFFFF")
        endforeach()
    endif()
    if(h GREATER 2147483647)
        math(EXPR h "${h} - 4294967296")
    endif()
    set(${out} ${h} PARENT_SCOPE)
endfunction()

function(kestrune_write_resource_table output names symbols)
    set(cases "")
    set(seen_hashes)
    foreach(name symbol IN ZIP_LISTS names symbols)
        kestrune_resource_name_hash("${name}" h)
        list(FIND seen_hashes "${h}" clash)
        if(NOT clash EQUAL -1)
            list(GET names ${clash} other)
            message(FATAL_ERROR "Embedded resources ${other} and ${name} have the same name hash ${h}")
        endif()
        list(APPEND seen_hashes "${h}")
        if(h EQUAL -2147483648)
            set(h "-2147483647 - 1")
        endif()
        string(APPEND cases "        case ${h}: // ${name}\n            size = (int) ${symbol}Size;\n            return ${symbol};\n")
    endforeach()
    list(LENGTH names count)

    set(text "// Written by cmake/KestruneResourceTable.cmake: ${count} entries.
#include \"KestruneArt.h\"
#include <BinaryData.h>
#include <KestruneFonts.h>

namespace kestrune
{
const char* lookUpEmbeddedResource (int key, int& size) noexcept
{
    switch (key)
    {
${cases}        default:
            size = 0;
            return nullptr;
    }
}
} // namespace kestrune
")

    set(old "")
    if(EXISTS "${output}")
        file(READ "${output}" old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${output}" "${text}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    kestrune_write_resource_table("${OUTPUT}" "${NAMES}" "${SYMBOLS}")
endif()
