# Flags for our own code (never for JUCE's module sources).
add_library(kestrune_code_flags INTERFACE)
target_compile_options(kestrune_code_flags INTERFACE
    -Wall -Wextra
    # The engine relies on exact comparisons and NaN semantics: no contraction into FMA.
    -ffp-contract=off)

# Adds a static library of our own code: kestrune_add_library(<target> [CORE_ONLY] sources...).
# CORE_ONLY for libraries that see juce_core alone: they take the smaller precompiled header.
function(kestrune_add_library target)
    cmake_parse_arguments(L "CORE_ONLY" "" "" ${ARGN})
    add_library(${target} STATIC ${L_UNPARSED_ARGUMENTS})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC kestrune_juce_headers PRIVATE kestrune_code_flags)
    if(L_CORE_ONLY)
        kestrune_use_pch(${target} core_library)
    else()
        kestrune_use_pch(${target} library)
    endif()
endfunction()
