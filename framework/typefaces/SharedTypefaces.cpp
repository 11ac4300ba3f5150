#include "framework/typefaces/SharedTypefaces.h"

#include "KestruneFonts.h"

#include <atomic>
#include <memory>
#include <stdexcept>

namespace kestrune
{
namespace
{
// Written under sharedTypefaceLock (release store); read without it (acquire load).
std::atomic<SharedTypefaces*> current{ nullptr };

// Set only while a record is being built, so a nested call on the creating thread cannot start a
// second creation. Guarded by sharedTypefaceLock.
bool creating = false;

std::atomic<int> creations{ 0 };

juce::Typeface::Ptr makeFace (const char* data, int size)
{
    auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

    if (face == nullptr)
        throw std::runtime_error ("an embedded typeface could not be read");

    return face;
}

juce::Font fontOn (juce::Typeface::Ptr face, float height)
{
    juce::Font font (face);
    font.setHeight (height);
    return font;
}
} // namespace

kestrune::RankedCriticalSection& sharedTypefaceLock() noexcept
{
    static kestrune::RankedCriticalSection lock{ 8, "sharedTypefaceLock" };
    return lock;
}

SharedTypefaces& getSharedTypefaces()
{
    if (auto* record = current.load (std::memory_order_acquire))
        return *record;

    const kestrune::RankedScopedLock sl (sharedTypefaceLock());

    if (current.load (std::memory_order_relaxed) == nullptr && !creating)
    {
        creating = true;

        // A throw frees the partly built record, and the next request tries again.
        struct ClearFlag
        {
            ~ClearFlag() { creating = false; }
        } clearFlag;

        auto record = std::make_unique<SharedTypefaces>();
        record->semiBold = makeFace (KestruneFonts::OpenSansSemibold_ttf, KestruneFonts::OpenSansSemibold_ttfSize);
        record->regular = makeFace (KestruneFonts::OpenSansRegular_ttf, KestruneFonts::OpenSansRegular_ttfSize);

        ++creations;
        current.store (record.release(), std::memory_order_release);
    }

    // Only a nested call made while this thread is creating the record could find none here,
    // and creating a typeface calls none of our code.
    auto* record = current.load (std::memory_order_relaxed);
    jassert (record != nullptr);
    return *record;
}

juce::Font getRegularFont (float height)
{
    return fontOn (getSharedTypefaces().regular, height);
}

juce::Font getSemiBoldFont (float height)
{
    return fontOn (getSharedTypefaces().semiBold, height);
}

bool hasSharedTypefaces() noexcept
{
    return current.load (std::memory_order_acquire) != nullptr;
}

int sharedTypefacesCreationCount() noexcept
{
    return creations.load();
}

void releaseSharedTypefaces()
{
    const kestrune::RankedScopedLock sl (sharedTypefaceLock());
    const std::unique_ptr<SharedTypefaces> released (current.exchange (nullptr, std::memory_order_acq_rel));

    if (released == nullptr)
        return;

    released->semiBold = nullptr;
    released->regular = nullptr;
}
} // namespace kestrune
