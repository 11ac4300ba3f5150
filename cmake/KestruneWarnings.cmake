# Flags for our own code (never for JUCE's module sources).
add_library(kestrune_code_flags INTERFACE)
target_compile_options(kestrune_code_flags INTERFACE
    -Wall -Wextra
    # The engine relies on exact comparisons and NaN semantics: no contraction into FMA.
    -ffp-contract=off)

# Adds a static library of our own code.
function(kestrune_add_library target)
    add_library(${target} STATIC ${ARGN})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC kestrune_juce_headers PRIVATE kestrune_code_flags)
endfunction()
