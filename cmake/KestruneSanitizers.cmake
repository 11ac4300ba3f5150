# Optional sanitizer for a whole build: -DKESTRUNE_SANITIZER=thread|address|undefined.
#
# Included before any target exists, so the flags reach our code, the JUCE module
# sources compiled into kestrune_juce_core and every link. Use a build folder of its
# own (for example build/tsan); the default build has no sanitizer.

set(KESTRUNE_SANITIZER "" CACHE STRING "Sanitizer for our code, JUCE and the link: thread, address or undefined")
set_property(CACHE KESTRUNE_SANITIZER PROPERTY STRINGS "" thread address undefined)

if(KESTRUNE_SANITIZER)
    if(NOT KESTRUNE_SANITIZER MATCHES "^(thread|address|undefined)$")
        message(FATAL_ERROR "KESTRUNE_SANITIZER must be thread, address or undefined, not '${KESTRUNE_SANITIZER}'")
    endif()

    # Line tables (-g1) are all a report's stack needs: function names, files and lines.
    set(kestrune_sanitizer_flags -fsanitize=${KESTRUNE_SANITIZER} -fno-omit-frame-pointer -g1)

    if(KESTRUNE_SANITIZER STREQUAL "undefined")
        # A report must fail the test, not scroll past.
        list(APPEND kestrune_sanitizer_flags -fno-sanitize-recover=undefined)
    endif()

    add_compile_options(${kestrune_sanitizer_flags})
    add_link_options(-fsanitize=${KESTRUNE_SANITIZER})
    message(STATUS "Sanitizer: ${KESTRUNE_SANITIZER}")
endif()
