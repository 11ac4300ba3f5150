#pragma once

#include "framework/files/UnreadableSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrune::test
{
/** A settings file no reader may choke on, written in a file's place. */
struct UnreadableSettingsCase
{
    const char* name;
    std::function<void (const juce::File&)> write;
};

/** A settings document with depth empty elements nested inside its root, as one line. */
inline std::string nestedSettingsText (int depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>";
    text.reserve (text.size() + (size_t) depth * 7 + 16);

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text + "</Kestrune>\r\n";
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    // replaceWithData deletes the file when given no bytes.
    file.deleteFile();
    file.create();

    if (!bytes.empty())
        file.replaceWithData (bytes.data(), bytes.size());
}

/** 30,000 and 200,000 elements deep (deep enough to overflow a recursive reader's stack),
    binary, cut short, empty, and a folder in the file's place. */
inline const std::vector<UnreadableSettingsCase>& unreadableSettingsCases()
{
    static const std::vector<UnreadableSettingsCase> cases{
        { "30,000 deep", [] (const juce::File& f) { writeBytes (f, nestedSettingsText (30000)); } },
        { "200,000 deep", [] (const juce::File& f) { writeBytes (f, nestedSettingsText (200000)); } },
        { "binary",
          [] (const juce::File& f)
          {
              juce::Random random (7);
              std::string bytes (4096, '\0');

              for (auto& b : bytes)
                  b = (char) random.nextInt (256);

              writeBytes (f, bytes);
          } },
        { "truncated",
          [] (const juce::File& f)
          {
              writeBytes (f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n  <presets>\r\n"
                             "    <preset _No_=\"1000\" _Name_=\"Mine\" inputGain=\"1.5\"\r\n"
                             "            lowFreq=\"12");
          } },
        { "0 bytes", [] (const juce::File& f) { writeBytes (f, {}); } },
        { "a folder in the file's place",
          [] (const juce::File& f)
          {
              f.createDirectory();
              f.getChildFile ("inside.txt").replaceWithText ("kept");
          } },
    };
    return cases;
}

/** What is at file: its bytes, for a folder the names and bytes inside; "" when nothing is. */
inline juce::String contentsAt (const juce::File& file)
{
    if (file.isDirectory())
    {
        juce::String text = "folder:";

        for (const auto& f :
             file.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            text << " " << f.getRelativePathFrom (file) << "=" << f.loadFileAsString();

        return text;
    }

    juce::MemoryBlock bytes;
    return file.existsAsFile() && file.loadFileAsData (bytes) ? "file:" + bytes.toBase64Encoding() : juce::String();
}

/** Takes every waiting notice of a moved settings file, oldest first. */
inline std::vector<UnreadableSettings::Notice> takeSettingsNotices()
{
    std::vector<UnreadableSettings::Notice> taken;
    UnreadableSettings::Notice notice;

    while (UnreadableSettings::takeNotice (notice))
        taken.push_back (notice);

    return taken;
}
} // namespace kestrune::test
