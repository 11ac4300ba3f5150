#pragma once

#include "product/plugin/standalone/StandaloneDeviceWatch.h"

namespace kestrune
{
/**
    What the kernel tells of one of this process's threads (/proc/self/task/<id>/stat): the CPU
    time it ran and whether it sleeps. Read by the device watch on the message thread; procfs
    answers from memory and never waits on a disk.
*/
namespace StandaloneThreadStat
{
/** The thread `threadId` (a kernel thread id of this process); not known when it is 0 or has
    ended. */
StandaloneDeviceWatch::ThreadSeen read (int threadId);

/** Parses the contents of a stat file of procfs (`ticksPerSecond` as the kernel counts). */
StandaloneDeviceWatch::ThreadSeen parse (const char* text, long ticksPerSecond);
} // namespace StandaloneThreadStat
} // namespace kestrune
