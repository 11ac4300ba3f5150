#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kestrune
{
/**
    Puts a whole file, written and synced beside its target, in the target's place without ever
    deleting what another program wrote. What stands in the target's place is judged where it
    is, before the new file is seen there, so no reader takes an unjudged file for the settings.
    Then the new file goes in by one step that keeps what stood there under a second name: an
    exchange of the two names (renameat2 with RENAME_EXCHANGE), or, where the file system cannot,
    a hard link and a rename, or, without hard links, two renames (the path is missing for a
    moment). What stood there is then judged again under that name, as it is now: another
    program's write into it (a copy, a restore or a sync client writing in place, whatever its
    pauses) since the first look goes back in place, and the new file comes out.

    Nothing is unlinked but what holds exactly the bytes the caller read (the file replaced, still
    as it was judged: the same stamp, the same bytes) or exactly the new file's own bytes.
    Whatever else stood at the path at any moment stays: in place, or under the lowest free
    "<name>.unreadable" name beside it (UnreadableSettings). While a replacement runs, what it
    holds lies under the target's hold name (UnreadableSettings::holdName), which no clean-up
    removes: a replacement interrupted there leaves it to the next one, which keeps it aside
    unless it is a second name of what is in place.

    Runs under the lock across processes (LocalDataLock) and whatever locks its caller holds;
    never waits. Each step reads only the files it judges: its cost follows their size.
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
    stood there). Called before and after the new file goes in. */
using Judge = std::function<Verdict (const juce::File& standing)>;

struct Outcome
{
    /** 0 once the new file is in place; EBUSY when what stood there was put back or something
        appeared where nothing was; else errno's value. */
    int error = 0;
    /** Where what stood in the target's place now lies, when it was kept aside; or, with EBUSY,
        where the new file lies when another program wrote into it while it was in place. */
    juce::File keptAside;
    /** It was to be kept aside and every aside name is taken: it stays in place, and nothing was
        replaced. */
    bool notKeptAside = false;
};

/** Puts temporary (beside target, synced, closed) in target's place, as judge says. Nothing
    standing there: the new file takes the place only while nothing does (never replacing what
    appeared meanwhile). */
Outcome replace (const juce::File& temporary, const juce::File& target, const Judge& judge);

/** How the new file goes in: the first the file system takes, from the top. */
enum class Method
{
    exchange,
    link,
    rename
};

/** Tests: the first method tried (a file system without the exchange, or without hard links);
    Method::exchange gives back the usual. */
void setFirstMethodForTests (Method method);

/** Tests: called at each step of a replacement, so that another writer can act between them
    (0: judged where it stands; 1: about to go in, what stands there held by a second name, or
    ours under the hold name for an exchange; 2: ours in place; 3: what stood there judged
    again); empty: nothing. */
void setStepHookForTests (std::function<void (int step)> hook);

/** Tests: false is setFirstMethodForTests (Method::link), true gives the exchange back. */
void setExchangeForTests (bool exchange);
} // namespace FileReplacement
} // namespace kestrune
