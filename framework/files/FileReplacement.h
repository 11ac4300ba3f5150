#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kestrune
{
/**
    Puts a whole file, written and synced beside its target, in the target's place without ever
    unlinking unseen what stood there. Where the file system exchanges two names at once
    (renameat2 with RENAME_EXCHANGE) the two are swapped first, and what stood in the target's
    place is then looked at where the swap put it: another program's write into it (a copy, a
    restore or a sync client writing in place, whatever its pauses) goes on into that very file,
    and an edit made between the caller's read and the swap is seen by its bytes, whatever the
    file system's clock says. Where the file system cannot, the target is looked at just before a
    plain rename.

    What stood there is judged by the caller: removed (its bytes are in the new file), kept aside
    under the first free "<name>.unreadable" name beside the target (UnreadableSettings), or put
    back (nothing is replaced). A file expected to be kept aside is put under its aside name before
    the swap, so that no interruption leaves it under a temporary name of ours, which the next
    holder of the lock across processes removes.

    Runs under the lock across processes (LocalDataLock) and whatever locks its caller holds;
    never waits.
*/
namespace FileReplacement
{
enum class Verdict
{
    remove,    // what stood there is what the caller read: it goes
    keepAside, // another program's: it stays, whole, under an aside name
    putBack    // changed since the caller read it: it stays in place, nothing is replaced
};

/** Looks at what stood in the target's place, at the path it is handed (missing when nothing
    stood there). */
using Judge = std::function<Verdict (const juce::File& standing)>;

struct Outcome
{
    /** 0 once the new file is in place; EBUSY when what stood there was put back or something
        appeared where nothing was; else errno's value. */
    int error = 0;
    /** Where what stood in the target's place now lies, when it was kept aside. */
    juce::File keptAside;
    /** It was to be kept aside and could not be (every aside name taken, or the folder refused
        the rename): it stays in place, and nothing was replaced. */
    bool notKeptAside = false;
};

/** Puts temporary (beside target, synced, closed) in target's place. With expectAside, what
    stands there is expected to be kept aside (it did not read). Nothing standing there: the new
    file takes the place only while nothing does (never replacing what appeared meanwhile). */
Outcome replace (const juce::File& temporary, const juce::File& target, bool expectAside, const Judge& judge);

/** Tests: false makes replace act as on a file system that cannot exchange two names; true gives
    it back. */
void setExchangeForTests (bool exchange);
} // namespace FileReplacement
} // namespace kestrune
