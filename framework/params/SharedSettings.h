#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

namespace kestrune
{
/**
    The process-wide shared settings document: the root element "Kestrune" of the product
    settings file, whose children are sections holding settings as attributes (section element
    name, attribute name = key). It is loaded once and written back whole on every change; the
    same file also holds the user presets, which the preset manager rewrites on its own.

    Threads and locks: framework/THREADING.md. Here: sharedSettingsLock, then presetFileLock,
    the last two in the order (after the controller lock); the operations here never take a
    controller lock.
*/
namespace SharedSettings
{
/** Guards the document and every operation here. */
kestrune::RankedCriticalSection& sharedSettingsLock() noexcept;
/** Guards reading and rewriting the product settings file, by the presets and by this document. */
kestrune::RankedCriticalSection& presetFileLock() noexcept;

/** The section of per-parameter snap lists, keyed by parameter id. */
inline constexpr const char* snapSection = "snap";

/** Walks the siblings from first to the first element named section (ignoring case) and reads
    its attribute key, or fallbackKey when key is missing. value is left alone when not found. */
bool findSettingAttribute (const juce::XmlElement* first, const juce::String& section, const juce::String& key,
                           const juce::String& fallbackKey, juce::String& value);

/** Reads a setting from the document in memory, loading it when none is loaded. */
bool get (const juce::String& fileName, const juce::String& section, const juce::String& key,
          const juce::String& fallbackKey, juce::String& value);

/** Sets a setting and writes the whole file. The file is always read again first, under
    presetFileLock and the maker's data lock across processes (LocalDataLock) held until the write
    is done, so presets and settings saved meanwhile, here or by another process, are kept. A file
    that cannot be read is, with Unreadable::replaced, kept aside whole as the write replaces it
    (SettingsXml::write), the document last read here carried over; with Unreadable::left (a
    default that a start or an editor's opening fills in) it is never written. Never waits for
    the file; for another process's change at most a turn (SettingsXml::lockWaitInTurnMs).
    Returns why nothing was written, or none (also when the setting already had that value). */
SettingsXml::WriteProblem set (const juce::String& fileName, const juce::String& section, const juce::String& key,
                               const juce::String& value,
                               SettingsXml::Unreadable unreadable = SettingsXml::Unreadable::replaced);

/** Puts a change this process wrote over a copy of the file kept aside (another program's write
    halfway, a restore) onto that copy once it reads whole, and writes the result in the file's
    place (SettingsXml::isMergeDue); the copy stays. Nothing when none is due. */
SettingsXml::WriteProblem mergeKeptAside (const juce::File& file);

/** Loads the document when none is loaded or the file changed since it was last looked at (or
    always, with force). A file that does not read is looked at once and left: the document last
    read stays in use, and the file is looked at again once it changes. */
void reload (const juce::String& fileName, bool force = false);

/** The snap text stored for a parameter id, or defaultText. */
juce::String getSnapText (const juce::String& fileName, const juce::String& parameterId,
                          const juce::String& defaultText);

/** Frees the document; the next use loads it from the file again. */
void freeDocument();

/** Raised by every load and write; editors compare it with the value they saw last. */
int getChangeCount() noexcept;
} // namespace SharedSettings
} // namespace kestrune
