#pragma once

#include "framework/files/LocalDataStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestrune
{
/**
    The settings page's dialogue around the maker's local data (LocalDataStore): export, import
    and deletion with their file choosers, confirmations and result boxes, and showing the folder
    in the file manager.

    The start... functions run the whole dialogue through kestrune::platform(), asynchronously;
    they hold nothing of the caller's, so the settings page may close while a chooser is open.
    Message thread only.
*/
class LocalDataManager : public LocalDataStore
{
public:
    using LocalDataStore::LocalDataStore;

    static juce::File defaultAppDataFolder() { return DataFolder::applicationData(); }

    void startImport (juce::Component* associatedComponent) const;
    void startExport (juce::Component* associatedComponent) const;
    void startDeletion (juce::Component* associatedComponent) const;
    /** Shows the maker folder; does nothing (false) when it does not exist. onLaterFailure runs
        on the message thread when the file manager started but failed. */
    bool revealMakerFolder (std::function<void()> onLaterFailure = {}) const;
    /** revealMakerFolder, and a box when it fails, at once or later: that no program could show
        the folder, with its path to open by hand, or that there is no local data. */
    void startReveal (juce::Component* associatedComponent) const;

    /** The user's full name from the account database, the login name when it has none. */
    static juce::String fullUserName();
};
} // namespace kestrune
