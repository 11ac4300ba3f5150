# JUCE's LV2 post-build step runs its helper `juce_lv2_helper`, which loads the plug-in to
# write the bundle's description. Loaded, the plug-in reads and writes its settings under
# $HOME/.config as in a host, so a build would create files in the builder's home. JUCE
# defines the helper only when no target of that name exists: we define it first, from
# JUCE's own source plus a file that gives it a fresh temporary HOME, removed when it ends.

if(NOT TARGET juce_lv2_helper)
    get_target_property(kestrune_plugin_client_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    add_executable(juce_lv2_helper
        "${kestrune_plugin_client_path}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp"
        "${PROJECT_SOURCE_DIR}/tools/lv2-helper/TemporaryHome.cpp")
    add_executable(juce::juce_lv2_helper ALIAS juce_lv2_helper)
    target_compile_features(juce_lv2_helper PRIVATE cxx_std_17)
    set_target_properties(juce_lv2_helper PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
    set(THREADS_PREFER_PTHREAD_FLAG ON)
    find_package(Threads REQUIRED)
    target_link_libraries(juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
endif()
