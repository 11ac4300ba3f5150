/*
 * Leads the user through import, export, deletion and showing of the local data. Each of the first
 * three asks through a chooser or question, runs the matching run method and shows what describe
 * makes of its result. The work after a chooser or question happens in callbacks that may come
 * after the start method has returned. They therefore hold copies instead of this, and a
 * SafePointer where they still need the asking component.
 */
#include "framework/overlays/LocalDataManager.h"

#include "framework/files/LocalDataFiles.h"
#include "framework/platform/PlatformServices.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kestrune
{
namespace
{
using localdata::isFolder;
using localdata::pathExists;

// Both choosers filter by this pattern; the "zip" in withPackageExtension has to agree with it.
constexpr const char* packagePattern = "*.zip";
constexpr const char* proposedPackageName = "Kestrune local data.zip";
} // namespace

juce::String LocalDataManager::fullUserName()
{
    // The strings that entry points to live in this buffer, so it has to last until the name is
    // copied out.
    std::vector<char> buffer (16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means the user id has no account entry, so both are
    // tested.
    if (getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return juce::SystemStats::getLogonName();

    // The first field of the account's comment is the full name.
    const auto fullName = juce::String::fromUTF8 (found->pw_gecos != nullptr ? found->pw_gecos : "")
                              .upToFirstOccurrenceOf (",", false, false)
                              .trim();
    // "Test User,Room 4" gives "Test User"; an empty field or ",Room 4" falls back to the login
    // name.
    return fullName.isNotEmpty() ? fullName : juce::String::fromUTF8 (found->pw_name);
}

namespace
{
/** Where the choosers open: the desktop folder when there is one, else home. A chooser given a
    folder that does not exist opens its parent with the folder's name as the file name. */
juce::File chooserFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** The chosen file with ".zip" added when the user typed a name without it: the import chooser
    lists only "*.zip". */
juce::File withPackageExtension (const juce::File& chosen)
{
    // The extension is appended, not swapped: "backup.v2" becomes "backup.v2.zip". The test
    // ignores case, so "backup.ZIP" stays.
    return chosen.hasFileExtension ("zip") ? chosen : chosen.getSiblingFile (chosen.getFileName() + ".zip");
}

// Both ways through startExport end here, directly after the chooser or after the replace
// question. The folder test belongs here because the target can change while that question is
// open.
void exportAndReport (const LocalDataManager& manager, const juce::File& target, juce::Component* associated)
{
    auto& boxes = *kestrune::platform().messageBoxes;
    // Capturing by reference works because the lambda is called only before this function returns.
    const auto show = [&] (const juce::String& title, const juce::String& message)
    { boxes.showMessage (juce::MessageBoxIconType::NoIcon, title, message, "Ok", associated, {}); };

    // Never in place of a folder, whatever the chooser allowed.
    if (isFolder (target))
    {
        show ("Local data export failed",
              "\"" + target.getFullPathName() + "\" is a folder. The local data package was not written.");
        return;
    }

    const auto message = manager.describe (manager.runExport (target));
    show (message.title, message.text);
}
} // namespace

void LocalDataManager::startImport (juce::Component* associatedComponent) const
{
    // Becomes null if the component is deleted while the chooser is open; the result box then
    // appears without one.
    juce::Component::SafePointer<juce::Component> associated (associatedComponent);
    // The callback works on this copy, so the object startImport was called on may be gone by
    // then.
    const LocalDataManager manager = *this;
    kestrune::platform().fileChoosers->chooseFileToOpen (
        "Select local data package to be imported", chooserFolder(), packagePattern,
        [manager, associated] (const juce::File& chosen)
        {
            // An empty File means nothing was chosen, which ends the import without a message.
            if (chosen == juce::File())
                return;

            const auto message = manager.describe (manager.runImport (chosen));
            kestrune::platform().messageBoxes->showMessage (juce::MessageBoxIconType::NoIcon, message.title,
                                                            message.text, "Ok", associated.getComponent(), {});
        });
}

void LocalDataManager::startExport (juce::Component* associatedComponent) const
{
    juce::Component::SafePointer<juce::Component> associated (associatedComponent);
    auto& boxes = *kestrune::platform().messageBoxes;
    // Checked before the chooser opens, so nobody picks a name for an export that has nothing to
    // pack.
    if (!getMakerFolder().getChildFile (DataFolder::globalSettingsName).exists())
    {
        boxes.showMessage (juce::MessageBoxIconType::NoIcon, "Can't find local data",
                           "Error: Invalid local data structure.", "Ok", associatedComponent, {});
        return;
    }

    const LocalDataManager manager = *this;
    kestrune::platform().fileChoosers->chooseFileToSave (
        "File to be exported", chooserFolder().getChildFile (proposedPackageName), packagePattern,
        [manager, associated] (const juce::File& chosen)
        {
            if (chosen == juce::File())
                return;

            // The chooser asked about the name as typed: a name it never saw needs its own question.
            const auto target = withPackageExtension (chosen);
            // If "data" was typed, the target is "data.zip". It is written at once when that name
            // is free, and a folder of that name goes on to be refused by exportAndReport. Only an
            // existing file leads to the question below.
            if (target == chosen || !pathExists (target) || isFolder (target))
            {
                exportAndReport (manager, target, associated.getComponent());
                return;
            }

            kestrune::platform().messageBoxes->showOkCancel (
                juce::MessageBoxIconType::WarningIcon, "File already exists",
                "\"" + target.getFileName() + "\" already exists in the folder \"" +
                    target.getParentDirectory().getFullPathName() + "\".\n\nDo you want to replace it?",
                "Replace", "Cancel", associated.getComponent(),
                [manager, associated, target] (bool replace)
                {
                    // The target is captured, so the answer applies to the very file the question
                    // named. Cancel ends without a message.
                    if (replace)
                        exportAndReport (manager, target, associated.getComponent());
                });
        });
}

void LocalDataManager::startDeletion (juce::Component* associatedComponent) const
{
    juce::Component::SafePointer<juce::Component> associated (associatedComponent);
    const LocalDataManager manager = *this;
    kestrune::platform().messageBoxes->showOkCancel (
        juce::MessageBoxIconType::QuestionIcon, "Deletion of local data",
        "You are about to delete all settings and presets associated with the user \"" + fullUserName() +
            "\".\n\nDo you really want to proceed?",
        "Yes", "Cancel", associatedComponent,
        [manager, associated] (bool yes)
        {
            if (!yes)
                return;
            // The second question is asked only after a yes to the first. Its callback takes its
            // own copy of the manager, as the outer callback's copy need not last until the
            // answer.
            kestrune::platform().messageBoxes->showOkCancel (
                juce::MessageBoxIconType::QuestionIcon, "Confirm deletion of local data", "You are absolutely sure?",
                "Yes, totally!", "Cancel", associated.getComponent(),
                [manager] (bool sure)
                {
                    if (!sure)
                        return;
                    // Reached only after both answers were yes. The result box is tied to no
                    // component, so the asking one is not needed any more.
                    const auto message = manager.describe (manager.runDeletion());
                    kestrune::platform().messageBoxes->showMessage (juce::MessageBoxIconType::NoIcon, message.title,
                                                                    message.text, "OK", nullptr, {});
                });
        });
}

bool LocalDataManager::revealMakerFolder (std::function<void()> onLaterFailure) const
{
    const auto maker = getMakerFolder();
    // Without the folder, reveal is not called and onLaterFailure is dropped unused; the false
    // result is then the caller's only sign.
    return maker.isDirectory() && kestrune::platform().folderReveal->reveal (maker, std::move (onLaterFailure));
}

void LocalDataManager::startReveal (juce::Component* associatedComponent) const
{
    // Said the same whether the file manager could not start or failed once started; said late
    // only while what asked is still there.
    const auto cannotShow = [maker = getMakerFolder(), hadAssociated = associatedComponent != nullptr,
                             associated = juce::Component::SafePointer<juce::Component> (associatedComponent)]
    {
        // A null SafePointer alone is ambiguous: no component was given, or it has been deleted
        // since. Only the second case stays silent.
        if (hadAssociated && associated == nullptr)
            return;

        auto& boxes = *kestrune::platform().messageBoxes;
        // The folder is looked up again when the message is due, since it may have vanished after
        // the reveal began.
        if (!maker.isDirectory())
            boxes.showMessage (juce::MessageBoxIconType::NoIcon, "Can't find local data",
                               "Error: Invalid local data structure.", "Ok", associated.getComponent(), {});
        else
            boxes.showMessage (juce::MessageBoxIconType::WarningIcon, "Can't show local data",
                               "No program could be started to show the local data folder:\n" + maker.getFullPathName(),
                               "Ok", associated.getComponent(), {});
    };

    // The std::function parameter takes a copy, so the local cannotShow can still be called for an
    // immediate failure.
    if (!revealMakerFolder (cannotShow))
        cannotShow();
}
} // namespace kestrune
