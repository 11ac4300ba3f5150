# Precompiled headers: JUCE's module headers (and, for tests, GoogleTest) parsed once per build
# folder and kind of translation unit, instead of once in every source file.
#
# GCC takes a precompiled header only when the compiler flags match those it was made with
# (-fPIC against -fPIE, the JUCE settings macros), so there is one donor per kind: our
# libraries (static, -fPIC, the JUCE headers' macros) and the test binaries (executables,
# -fPIE, the plug-in's macros and GoogleTest's). Every target of a kind reuses its donor's
# header; -Winvalid-pch (which CMake adds) says so if a flag ever parts them.
# -DKESTRUNE_PCH=OFF builds without them, which checks that every file includes what it uses.

option(KESTRUNE_PCH "Precompile JUCE's and GoogleTest's headers" ON)

set(KESTRUNE_PCH_JUCE_HEADERS
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_extra/juce_gui_extra.h>)

set(kestrune_pch_donor_source "${CMAKE_CURRENT_LIST_DIR}/PchDonor.cpp")

if(KESTRUNE_PCH)
    add_library(kestrune_pch_library OBJECT "${kestrune_pch_donor_source}")
    target_link_libraries(kestrune_pch_library PRIVATE kestrune_juce_headers kestrune_code_flags)
    target_precompile_headers(kestrune_pch_library PRIVATE ${KESTRUNE_PCH_JUCE_HEADERS})

    # The engine and the parameters see juce_core alone: the GUI headers would slow them down.
    add_library(kestrune_pch_core_library OBJECT "${kestrune_pch_donor_source}")
    target_link_libraries(kestrune_pch_core_library PRIVATE kestrune_juce_headers kestrune_code_flags)
    target_precompile_headers(kestrune_pch_core_library PRIVATE <juce_core/juce_core.h>)
endif()

# Makes target reuse the precompiled header of its kind: "library", "core_library" or "test".
function(kestrune_use_pch target kind)
    if(KESTRUNE_PCH)
        target_precompile_headers(${target} REUSE_FROM kestrune_pch_${kind})
    endif()
endfunction()
