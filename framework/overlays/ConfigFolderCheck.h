#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestrune
{
/**
    Makes sure the maker's configuration folder can be written before the settings page stores
    anything in it: a probe file is created and removed; where that fails, the owner's write bit
    is added to what the user owns, and a folder that belongs to another user is reported with the
    command that would give it back (shown, never run: there is no administrator prompt here).
    When the folder stays unwritable the user is told and the folder is shown.

    The boxes are asynchronous and titled with the product name; owners and boxes come from
    kestrune::platform(). Message thread only.
*/
class ConfigFolderCheck
{
public:
    /** Runs the check on folder; onFinished (may be empty) receives whether the folder is
        writable once every box has been closed. */
    static void run (const juce::File& folder, std::function<void (bool)> onFinished = {});

    /** Creates and removes a probe file of a name nothing else uses in folder (creating the
        folder when missing); everything else in the folder stays as it is. */
    static bool probeWrite (const juce::File& folder);

    /** Adds the owner's write bit (and search bit on folders) to folder and everything in it that
        the process's user owns, never following a link. Nothing else changes. */
    static void addOwnerWriteAccess (const juce::File& folder);

    /** The ownership warning, with the command that would give the folder back to user. */
    static juce::String ownershipWarning (const juce::String& owner, const juce::String& user,
                                          const juce::File& folder);

    /** value as one single-quoted shell word, for display. */
    static juce::String shellQuoted (const juce::String& value);

    static constexpr const char* boxTitle = "KSN PLX Brellix";
};
} // namespace kestrune
