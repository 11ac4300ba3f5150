# JUCE says that the editor's window is not resizable by the user (ui:noUserResize) only in
# ui.ttl, which a host reads only once it loads the UI's own description. jalv 1.6 never does:
# it makes a window the user may resize, and GTK never shrinks such a window when the editor
# gets smaller. The manifest, which every host reads, says it too.
# Usage: cmake -DBUNDLE=<bundle folder> -P DeclareFixedSizeUi.cmake
file(READ "${BUNDLE}/ui.ttl" ui)
file(READ "${BUNDLE}/manifest.ttl" manifest)

if(ui MATCHES "lv2:optionalFeature[^;.]*ui:noUserResize" AND NOT manifest MATCHES "ui:noUserResize")
    string(REGEX REPLACE "(\ta ui:X11UI ;\n)" "\\1\tlv2:optionalFeature ui:noUserResize ;\n" declared "${manifest}")

    if(declared STREQUAL manifest)
        message(FATAL_ERROR "${BUNDLE}/manifest.ttl declares no X11 UI")
    endif()

    file(WRITE "${BUNDLE}/manifest.ttl.tmp" "${declared}")
    file(RENAME "${BUNDLE}/manifest.ttl.tmp" "${BUNDLE}/manifest.ttl")
endif()
