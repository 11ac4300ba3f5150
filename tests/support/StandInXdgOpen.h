#pragma once

#include "support/FakePlatform.h"
#include "support/TempHome.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace kestrune::test
{
/** A stand-in xdg-open, first on PATH while alive: a shell script of the test's own, in a "bin"
    folder under folder, running body. So the real launcher is tested as a desktop would run
    it, e.g. one where xdg-open exits 3 ("no method available"). Restores PATH when it goes. */
class ScopedStandInXdgOpen
{
public:
    ScopedStandInXdgOpen (const juce::File& folder, const juce::String& body)
        : bin (folder.getChildFile ("bin")), previousPath (std::getenv ("PATH"))
    {
        const auto script = bin.getChildFile ("xdg-open");
        written = bin.createDirectory().wasOk() &&
                  script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n") &&
                  script.setExecutePermission (true);
        setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~ScopedStandInXdgOpen() { setenv ("PATH", previousPath.toRawUTF8(), 1); }

    ScopedStandInXdgOpen (const ScopedStandInXdgOpen&) = delete;
    ScopedStandInXdgOpen& operator= (const ScopedStandInXdgOpen&) = delete;

    const juce::File bin;
    const juce::String previousPath;
    /** Whether the script is there, executable. */
    bool written = false;
};

/** A desktop with no program for what is opened: the real launcher and folder reveal start
    xdg-open, which exits 3 ("no method available"). Only the boxes are scripted; HOME is private. */
struct DesktopWithoutHandlers
{
    ScopedTempHome home;
    ScopedStandInXdgOpen xdgOpen{ home.home(), "exit 3" };
    ScriptedMessageBoxes boxes;
    ScopedPlatformServices scripted{ PlatformServices{ nullptr, nullptr, nullptr, &boxes } };
};
} // namespace kestrune::test
