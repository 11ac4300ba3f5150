# Flags for our own code (never for JUCE's module sources).
add_library(kestrune_code_flags INTERFACE)
target_compile_options(kestrune_code_flags INTERFACE
    -Wall -Wextra
    # The engine relies on exact comparisons and NaN semantics: no contraction into FMA.
    -ffp-contract=off)

# Adds a static library of our own code: kestrune_add_library(<target> [NO_PCH] sources...).
# NO_PCH for libraries that see juce_core alone, which compile faster without the GUI headers.
function(kestrune_add_library target)
    cmake_parse_arguments(L "NO_PCH" "" "" ${ARGN})
    add_library(${target} STATIC ${L_UNPARSED_ARGUMENTS})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC kestrune_juce_headers PRIVATE kestrune_code_flags)
    if(NOT L_NO_PCH)
        kestrune_use_pch(${target} library)
    endif()
endfunction()
