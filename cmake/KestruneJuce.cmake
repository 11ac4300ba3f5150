# JUCE from Debian's juce-modules-source, compiled once per configuration.
#
# JUCE modules are INTERFACE libraries whose sources compile into whatever
# links them. Our own libraries therefore link only `kestrune_juce_headers`
# (include paths and configuration macros); every executable links exactly one
# library that holds the compiled module sources: `kestrune_juce_core` for
# code that needs juce_core alone, or the plug-in's shared-code target (`kestrune_juce_audio`).

find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)

# Configuration macros every translation unit that sees a JUCE header must share.
add_library(kestrune_juce_settings INTERFACE)
target_compile_definitions(kestrune_juce_settings INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    JUCE_DISPLAY_SPLASH_SCREEN=0
    # HTTP and HTTPS (the update check) go through libcurl; every JUCE build links it.
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # jassert stays live in optimised builds; the tests turn a logged assertion into a failure.
    JUCE_LOG_ASSERTIONS=1)

# Include paths and macros for our own libraries, without any module source.
add_library(kestrune_juce_headers INTERFACE)
target_include_directories(kestrune_juce_headers SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_link_libraries(kestrune_juce_headers INTERFACE kestrune_juce_settings)

# Makes target (a static library) hold the given JUCE modules' sources, compiled with our
# configuration macros; whatever links it sees the modules' headers and definitions.
function(kestrune_hold_juce_modules target)
    target_link_libraries(${target}
        PRIVATE ${ARGN} juce::juce_recommended_config_flags juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        PUBLIC kestrune_juce_headers)
    foreach(module IN LISTS ARGN)
        target_compile_definitions(${target} INTERFACE
            $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

# Builds a static library holding the given JUCE modules' sources.
function(kestrune_add_juce_library target)
    add_library(${target} STATIC)
    kestrune_hold_juce_modules(${target} ${ARGN})
endfunction()

kestrune_add_juce_library(kestrune_juce_core juce::juce_core)
# Only the engine benchmark links it; everything else links the product's JUCE.
set_target_properties(kestrune_juce_core PROPERTIES EXCLUDE_FROM_ALL TRUE)

# Everything a processor, its editor and the tools need. The plug-in's shared-code library
# (product/plugin) holds these modules, so they compile once for the bundles, the tests and
# the tools; this name stays what tests and tools link.
set(KESTRUNE_JUCE_AUDIO_MODULES
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_gui_extra)
add_library(kestrune_juce_audio INTERFACE)
target_link_libraries(kestrune_juce_audio INTERFACE kestrune_plugin)

include("${CMAKE_CURRENT_LIST_DIR}/KestruneLv2Helper.cmake")
