#include "tools/render/WavFileOutput.h"

namespace
{
juce::Result cannotWrite (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail ("cannot write '" + file.getFullPathName() + "': " + why);
}
} // namespace

juce::Result WavFileOutput::open (const juce::File& file, double sampleRate, int numChannels, int bitsPerSample)
{
    target = file;

    if (target.isDirectory())
        return cannotWrite (target, "it is a folder");

    if (!target.getParentDirectory().isDirectory())
        return cannotWrite (target, "no such folder");

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto stream = temporary->getFile().createOutputStream();

    if (stream == nullptr || stream->failedToOpen())
        return cannotWrite (target, stream != nullptr ? stream->getStatus().getErrorMessage() : "cannot create a file");

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));

    if (writer == nullptr)
        return cannotWrite (target, "WAV cannot hold this sample format");

    stream.release(); // the writer owns it now
    return juce::Result::ok();
}

juce::Result WavFileOutput::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (numSamples <= 0 || writer->writeFromAudioSampleBuffer (buffer, start, numSamples))
        return juce::Result::ok();

    return cannotWrite (target, "writing failed (disk full?)");
}

juce::Result WavFileOutput::commit()
{
    if (writer == nullptr || !writer->flush())
        return cannotWrite (target, "writing failed (disk full?)");

    writer.reset();

    if (!temporary->overwriteTargetFileWithTemporary())
        return cannotWrite (target, "cannot replace it");

    return juce::Result::ok();
}
