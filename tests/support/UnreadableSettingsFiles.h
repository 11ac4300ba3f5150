#pragma once

#include "framework/files/UnreadableSettings.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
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

/** Something that is no regular file, made in a file's place, and what the user is told it is. */
struct NotAFileCase
{
    const char* what;
    /** false when this machine cannot make it (a device needs root). */
    std::function<bool (const juce::File&)> make;
};

/** A named pipe, a folder, a device and a socket. */
inline const std::vector<NotAFileCase>& notAFileCases()
{
    static const std::vector<NotAFileCase> cases{
        { "a named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "a device", [] (const juce::File& f)
          { return ::mknod (f.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 3)) == 0; } },
        { "a socket",
          [] (const juce::File& f)
          {
              sockaddr_un address{};
              address.sun_family = AF_UNIX;
              const auto path = f.getFullPathName().toStdString();

              if (path.size() >= sizeof (address.sun_path))
                  return false;

              path.copy (address.sun_path, path.size());
              const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
              const bool bound = fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;

              if (fd >= 0)
                  ::close (fd);

              return bound;
          } },
    };
    return cases;
}

/** Removes what is at file, whatever it is (JUCE takes a socket for a folder: its mode test
    asks only for the folder bit, which a socket's type shares). */
inline void removeWhatIsAt (const juce::File& file)
{
    struct stat info
    {
    };

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        file.deleteRecursively();
    else
        ::unlink (file.getFullPathName().toRawUTF8());
}

/** Holds the writing end of a named pipe at file open (nothing for anything else): an open that
    would wait for a writer returns, so code that wrongly waits fails a test instead of hanging it. */
class PipeWriterHeld
{
public:
    explicit PipeWriterHeld (const juce::File& file)
    {
        struct stat info
        {
        };

        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
            fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    ~PipeWriterHeld()
    {
        if (fd >= 0)
            ::close (fd);
    }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (PipeWriterHeld)
};

/** notAFileCases, and a symbolic link to target: what is opened without following links refuses
    that too. */
inline std::vector<NotAFileCase> notAFileOrLinkCases (const juce::File& target)
{
    auto cases = notAFileCases();
    cases.push_back (
        { "a symbolic link", [target] (const juce::File& f) { return target.createSymbolicLink (f, true); } });
    return cases;
}

/** Makes each case at file in turn (leaving out what cannot be made here) and runs check on it,
    a pipe's writing end held open meanwhile; removes it before the next and after the last. */
inline void forEachNotAFileAt (const juce::File& file, const std::vector<NotAFileCase>& cases,
                               const std::function<void (const NotAFileCase&)>& check)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        removeWhatIsAt (file);

        if (!c.make (file))
            continue;

        const PipeWriterHeld writer (file);
        check (c);
    }

    removeWhatIsAt (file);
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

/** The waiting notices' texts, oldest first, one a line. */
inline juce::String takeSettingsNoticeTexts()
{
    juce::StringArray texts;

    for (const auto& notice : takeSettingsNotices())
        texts.add (UnreadableSettings::noticeText (notice));

    return texts.joinIntoString ("\n");
}
} // namespace kestrune::test
