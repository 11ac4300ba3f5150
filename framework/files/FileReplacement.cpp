#include "framework/files/FileReplacement.h"

#include "framework/files/UnreadableSettings.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace FileReplacement
{
namespace
{
std::atomic<bool> exchangeAllowed{ true };

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

/** Swaps the two names at once: 0, or errno's value (EINVAL and the like where the file system
    cannot, ENOENT when either is missing). */
int exchange (const juce::File& a, const juce::File& b)
{
#ifdef RENAME_EXCHANGE
    if (!exchangeAllowed.load())
        return EINVAL;

    return ::renameat2 (AT_FDCWD, pathOf (a), AT_FDCWD, pathOf (b), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
    juce::ignoreUnused (a, b);
    return EINVAL;
#endif
}

bool cannotExchange (int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV ||
           error == EPERM;
}

bool exists (const juce::File& file)
{
    struct stat info;
    return ::lstat (pathOf (file), &info) == 0;
}

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;

    static Identity of (const juce::File& file)
    {
        struct stat info;

        if (::lstat (pathOf (file), &info) != 0)
            return {};

        return { info.st_dev, info.st_ino, true };
    }

    bool operator== (const Identity& o) const noexcept
    {
        return known && o.known && device == o.device && inode == o.inode;
    }
};

/** Moves what lies at from to the first free aside name of target's; the name, or none when
    every name is taken or the move failed (errno says why). */
juce::File moveAside (const juce::File& from, const juce::File& target)
{
    for (;;)
    {
        const auto aside = UnreadableSettings::nextAsideName (target);

        if (aside == juce::File())
        {
            errno = ENOSPC;
            return {};
        }

        if (UnreadableSettings::moveWithoutReplacing (from, aside))
            return aside;

        // Taken meanwhile: the next one.
        if (errno != EEXIST)
            return {};
    }
}

/** The new file, named partner, takes the place only while nothing is there. */
Outcome placeWhereNothingIs (const juce::File& partner, const juce::File& target)
{
    if (UnreadableSettings::moveWithoutReplacing (partner, target))
        return {};

    const int error = errno;
    ::unlink (pathOf (partner));
    return { error == EEXIST ? EBUSY : error, {} };
}

/** For a file system that cannot exchange two names: the target is judged where it is, just
    before the rename, which is all that can be done there. */
Outcome replaceLookingFirst (const juce::File& partner, const juce::File& target, const Judge& judge)
{
    const auto standing = SettingsXml::stampOf (target);
    const bool somethingThere = exists (target);
    const auto verdict = judge (target);

    if (verdict == Verdict::putBack)
    {
        ::unlink (pathOf (partner));
        return { EBUSY, {} };
    }

    if (!somethingThere)
        return placeWhereNothingIs (partner, target);

    if (verdict == Verdict::remove)
    {
        if (std::rename (pathOf (partner), pathOf (target)) == 0)
            return {};

        const int error = errno;
        ::unlink (pathOf (partner));
        return { error, {} };
    }

    // Kept whole by a rename, which another program's writes into it follow; only while it is
    // still what was judged.
    juce::File aside;

    switch (UnreadableSettings::setAside (target, standing, aside))
    {
        case UnreadableSettings::SetAside::moved:
            break;
        case UnreadableSettings::SetAside::changed:
            ::unlink (pathOf (partner));
            return { EBUSY, {} };
        case UnreadableSettings::SetAside::failed:
        default:
            ::unlink (pathOf (partner));
            return { EBUSY, {}, true };
    }

    auto placed = placeWhereNothingIs (partner, target);
    placed.keptAside = aside;
    return placed;
}
} // namespace

Outcome replace (const juce::File& temporary, const juce::File& target, bool expectAside, const Judge& judge)
{
    const auto ours = Identity::of (temporary);
    auto partner = temporary;

    // What is expected to stay aside is swapped straight into its aside name: an interruption
    // between the swap and a rename would leave it under our temporary's name, which the next
    // holder of the lock removes.
    if (expectAside && exists (target))
    {
        partner = moveAside (temporary, target);

        if (partner == juce::File())
        {
            ::unlink (pathOf (temporary));
            return { EBUSY, {}, true };
        }
    }

    const int swapped = exchange (partner, target);

    if (swapped == ENOENT && !exists (target))
    {
        if (judge (target) == Verdict::putBack)
        {
            ::unlink (pathOf (partner));
            return { EBUSY, {} };
        }

        return placeWhereNothingIs (partner, target);
    }

    if (cannotExchange (swapped))
    {
        // Under its temporary name again, so that what stands there takes the first free name.
        if (partner != temporary && UnreadableSettings::moveWithoutReplacing (partner, temporary))
            partner = temporary;

        return replaceLookingFirst (partner, target, judge);
    }

    if (swapped != 0)
    {
        ::unlink (pathOf (partner));
        return { swapped, {} };
    }

    bool notKeptAside = false;

    // The new file is in place; what stood there lies at partner's name.
    switch (judge (partner))
    {
        case Verdict::remove:
            ::unlink (pathOf (partner));
            return {};

        case Verdict::keepAside:
            if (partner != temporary)
                return { 0, partner };

            if (const auto aside = moveAside (partner, target); aside != juce::File())
                return { 0, aside };

            notKeptAside = true; // no name to keep it under: it goes back
            break;

        case Verdict::putBack:
            break;
    }

    // Back in its place, and ours where it was; whatever else stood in the place meanwhile stays,
    // aside.
    const int error = exchange (partner, target) == 0 ? EBUSY : errno;

    if (Identity::of (partner) == ours)
        ::unlink (pathOf (partner));
    else if (exists (partner))
        moveAside (partner, target);

    return { error, {}, notKeptAside };
}

void setExchangeForTests (bool exchange)
{
    exchangeAllowed = exchange;
}
} // namespace FileReplacement
} // namespace kestrune
