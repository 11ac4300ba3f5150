#pragma once

#include <juce_core/juce_core.h>

namespace kestrune::test
{
/** The folder where configuring the tests unpacked ALSA's pipewire and jack plug-ins
    (tools/private-alsa-plugins.sh): never installed, since either package changes ALSA for
    every program on the machine. */
inline juce::File privateAlsaPluginsFolder()
{
    return juce::File (KESTRUNE_TEST_ALSA_PLUGINS_DIR);
}

/** The unpacked plug-ins' ALSA configuration: each named by its full path, with the "pipewire"
    and "jack" devices. Empty when it is missing. */
inline juce::String privateAlsaPlugins()
{
    const auto file = privateAlsaPluginsFolder().getChildFile ("alsa.conf");
    return file.existsAsFile() ? file.loadFileAsString() : juce::String();
}

/** The unpacked module `name` ("libasound_module_pcm_jack.so"), or a file that does not exist. */
inline juce::File privateAlsaModule (const juce::String& name)
{
    const auto found = privateAlsaPluginsFolder().findChildFiles (juce::File::findFiles, true, name);
    return found.isEmpty() ? privateAlsaPluginsFolder().getChildFile (name) : found.getFirst();
}

/** Writes `home`'s ~/.asoundrc: the unpacked plug-ins first, then `devices`. Every test that
    routes a private HOME's ALSA devices writes it here, so that "type jack" and "type pipewire"
    load the unpacked plug-ins, never the machine's. False when they are missing. */
inline bool writeAsoundrc (const juce::File& home, const juce::String& devices)
{
    const auto plugins = privateAlsaPlugins();
    return plugins.isNotEmpty() && home.getChildFile (".asoundrc").replaceWithText (plugins + "\n" + devices);
}

/** Writes into `folder` alsa-lib's own configuration less the machine's additions (the conf.d
    folders, where an installed plug-in package puts its devices, and /etc/asound.conf), for
    ALSA_CONFIG_PATH: ALSA then reads only its defaults and ~/.asoundrc. The file written, or
    none when alsa-lib's configuration no longer loads those files as expected. */
inline juce::File alsaConfigWithoutTheMachines (const juce::File& folder)
{
    const juce::File defaults ("/usr/share/alsa/alsa.conf");
    juce::StringArray lines;
    lines.addLines (defaults.loadFileAsString());

    const juce::StringArray machines{ "\"/var/lib/alsa/conf.d\"", "\"/usr/etc/alsa/conf.d\"", "\"/etc/alsa/conf.d\"",
                                      "\"/etc/asound.conf|||/usr/etc/asound.conf\"" };
    juce::StringArray kept;

    for (const auto& line : lines)
        if (!machines.contains (line.trim()))
            kept.add (line);

    const auto file = folder.getChildFile ("alsa-without-the-machines.conf");
    const auto allDropped = kept.size() == lines.size() - machines.size();
    return allDropped && file.replaceWithText (kept.joinIntoString ("\n") + "\n") ? file : juce::File();
}
} // namespace kestrune::test
