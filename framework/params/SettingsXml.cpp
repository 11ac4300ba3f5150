#include "framework/params/SettingsXml.h"

#include <charconv>
#include <cmath>
#include <sys/stat.h>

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

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    if (!file.existsAsFile())
        return nullptr;

    return juce::XmlDocument (file).getDocumentElement();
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
