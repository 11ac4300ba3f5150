#include "framework/params/SettingsXml.h"

#include "framework/params/SafeXmlParser.h"
#include "framework/params/UnreadableSettings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace SettingsXml
{
namespace
{
juce::XmlElement::TextFormat settingsFormat()
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return format;
}

enum class Load
{
    loaded,
    missing,
    unreadable, // there, and no settings file: identity says which file it is
    failed      // not the file's fault (no file handles left, an I/O error): leave it alone
};

/** The file's bytes, refused beyond maxFileBytes, and which file they came from. */
Load loadBytes (const juce::File& file, juce::MemoryBlock& bytes, UnreadableSettings::FileIdentity& identity)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return Load::missing;

    // Not blocking: a pipe in the file's place must not hang the reader.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return Load::missing;

        // A file the user may not read is as unreadable as a damaged one.
        const auto found = errno == EACCES ? UnreadableSettings::identityOf (file) : std::nullopt;

        if (!found)
            return Load::failed;

        identity = *found;
        return Load::unreadable;
    }

    const struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer{ fd };

    struct stat info;

    if (::fstat (fd, &info) != 0)
        return Load::failed;

    identity = { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };

    if (!S_ISREG (info.st_mode) || info.st_size > maxFileBytes)
        return Load::unreadable;

    constexpr size_t chunk = 65536;
    size_t total = 0;

    for (;;)
    {
        bytes.ensureSize (total + chunk);
        const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, chunk);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return Load::failed;

        if (got == 0)
            break;

        total += (size_t) got;

        if (total > (size_t) maxFileBytes)
            return Load::unreadable;
    }

    bytes.setSize (total);
    return Load::loaded;
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) maxFileBytes)
        return nullptr;

    // As JUCE's file reader takes them: UTF-16 by its byte order mark, else UTF-8.
    return SafeXmlParser::parse (juce::String::createStringFromData (data, (int) numBytes));
}
} // namespace

juce::String getDataFilePath (const juce::String& name)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (makerName);
    return name.isEmpty() ? folder.getFullPathName() : folder.getFullPathName() + "/" + name;
}

bool makeDataFolder()
{
    const juce::File folder (getDataFilePath (""));
    return folder.isDirectory() || folder.createDirectory().wasOk();
}

ReadResult readFile (const juce::File& file)
{
    // Another instance may replace the file while it is read: read again what it wrote.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::MemoryBlock bytes;
        UnreadableSettings::FileIdentity identity;

        switch (loadBytes (file, bytes, identity))
        {
            case Load::missing:
                return { nullptr, ReadOutcome::missing };
            case Load::failed:
                return { nullptr, ReadOutcome::keptUnreadable };
            case Load::loaded:
                if (auto root = parse (bytes.getData(), bytes.getSize()))
                    return { std::move (root), ReadOutcome::parsed };
                break;
            case Load::unreadable:
                break;
        }

        juce::File movedTo;

        switch (UnreadableSettings::setAside (file, identity, movedTo))
        {
            case UnreadableSettings::SetAside::moved:
                UnreadableSettings::addNotice ({ file, movedTo });
                return { nullptr, ReadOutcome::setAside };
            case UnreadableSettings::SetAside::failed:
                return { nullptr, ReadOutcome::keptUnreadable };
            case UnreadableSettings::SetAside::changed:
                break;
        }
    }

    return { nullptr, ReadOutcome::keptUnreadable };
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    return readFile (file).root;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    UnreadableSettings::FileIdentity identity;
    return loadBytes (file, bytes, identity) == Load::loaded ? parse (bytes.getData(), bytes.getSize()) : nullptr;
}

bool write (const juce::XmlElement& root, const juce::File& file)
{
    return root.writeTo (file, settingsFormat());
}

juce::String toText (const juce::XmlElement& root)
{
    return root.toString (settingsFormat());
}

bool tagIs (const juce::XmlElement& element, juce::StringRef tag)
{
    // Not hasTagName: it asserts when only the case differs, which settings files may do.
    return element.getTagName().equalsIgnoreCase (tag);
}

juce::XmlElement* findChild (const juce::XmlElement& parent, juce::StringRef tag)
{
    for (auto* child : parent.getChildIterator())
        if (tagIs (*child, tag))
            return child;

    return nullptr;
}

bool readFiniteNumber (const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    const char* begin = trimmed.toRawUTF8();
    const char* end = begin + trimmed.getNumBytesAsUTF8();
    double number = 0.0;
    const auto result = std::from_chars (begin, end, number, std::chars_format::general);

    if (result.ec != std::errc() || result.ptr != end || !std::isfinite (number))
        return false;

    out = number;
    return true;
}

double getFiniteAttribute (const juce::XmlElement& element, const juce::String& name, double fallback)
{
    double v = fallback;
    readFiniteNumber (element.getStringAttribute (name), v);
    return v;
}

juce::int64 modificationMillis (const juce::File& file)
{
    // JUCE rounds modification times to whole seconds on Linux.
    struct stat info;

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}
} // namespace SettingsXml
} // namespace kestrune
