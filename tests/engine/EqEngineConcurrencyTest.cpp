#include "engine/EqChain.h"
#include "engine/S_Sample.h"
#include "support/EqProbe.h"

#include "ChunkRunner.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** Seconds the threads run: short in the default suite, where only a
    deadlock or a take-over out of order can show; set
    KESTRUNE_LIVE_STRESS_SECONDS (for example to 30) under ThreadSanitizer. */
double stressSeconds()
{
    if (const char* text = std::getenv ("KESTRUNE_LIVE_STRESS_SECONDS"))
    {
        const double seconds = std::atof (text);
        if (seconds > 0.0)
            return seconds;
    }
    return 2.0;
}

/** The gain each write gives the mid band: rising with every write, so the
    order of the configurations shows in the gain the active core runs. */
double gainOfWrite (long write)
{
    return 1.0 + 1e-6 * (double) write;
}
} // namespace

TEST (EqEngineConcurrencyTest, WriterRefreshAndAudioThreadsTakeOverInOrderWithoutRaceOrDeadlock)
{
    // The product's arrangement: the audio thread holds the callback lock for
    // each block and, for long blocks, runs the update itself; the writer
    // changes settings only while it holds the callback lock; the refresh
    // thread updates under the processing lock every millisecond (here, more
    // often than the product's 20 ms); preparation-time resets hold both.
    EqChain<S_Sample> chain;
    prepareChain (chain, QualityMode::live, 44100.0);
    EqEngine<S_Sample>& engine = EqProbe::liveEngine (chain);

    std::mutex processingLock, callbackLock; // lock order: processing, then callback
    std::atomic<bool> stop{ false };
    std::atomic<long> lastWrite{ 0 };
    std::atomic<long> takeOvers{ 0 }, outOfOrder{ 0 }, blocks{ 0 };
    TestThreads threads;

    threads.start (
        [&]
        {
            const auto input = noisePairs (32 * 16, 3, 0.5);
            double runningGain = 0.0;
            for (long block = 0; !stop; ++block)
            {
                {
                    const std::lock_guard<std::mutex> callback (callbackLock);
                    if (block % 8 == 0)
                        engine.update(); // a long block or offline rendering

                    runInChunks (input, fixedChunks (32),
                                 [&] (SampleBlock<S_Sample>& chunk)
                                 {
                                     const bool ready = EqProbe::stagedReady (engine);
                                     chain.processChunk (chunk, false);
                                     if (ready && !EqProbe::stagedReady (engine))
                                         ++takeOvers;

                                     // Every configuration taken over is newer than the last.
                                     const double gain =
                                         EqProbe::scope (EqProbe::activeCore (engine)).getBandValues (1).gain;
                                     if (gain < runningGain)
                                         ++outOfOrder;
                                     runningGain = gain;
                                 });
                }
                ++blocks;
                // A pause between blocks, as a host leaves: the writer gets the lock.
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    threads.start (
        [&]
        {
            while (!stop)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                const std::lock_guard<std::mutex> processing (processingLock);
                engine.update();
            }
        });

    threads.start (
        [&]
        {
            for (long write = 1; !stop; ++write)
            {
                if (write % 2000 == 0)
                {
                    const std::lock_guard<std::mutex> processing (processingLock);
                    const std::lock_guard<std::mutex> callback (callbackLock);
                    chain.reset();
                }

                {
                    const std::lock_guard<std::mutex> callback (callbackLock);
                    engine.setBand (1, BandShape::midBell, false, 0.02 + 1e-4 * (double) (write % 7),
                                    gainOfWrite (write));
                    engine.setOutputStageModel ((int) (write / 50 % 5));
                    engine.setEqSat (write / 30 % 2 == 0);
                    engine.setHighPass (write / 70 % 3 == 0, 0.001);
                    engine.setAutoGainOn (write / 90 % 2 == 0);
                    if (write % 500 == 0)
                        engine.setModel ((int) (write / 500 % 4),
                                         write % 1000 == 0 ? "filter(0, peak(2, 1, 300))" : "");
                    lastWrite = write;
                }
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    std::this_thread::sleep_for (std::chrono::duration<double> (stressSeconds()));
    stop = true;
    threads.joinOrAbort (std::chrono::seconds (120)); // generous: sanitizers slow everything down

    EXPECT_EQ (outOfOrder.load(), 0);
    EXPECT_GT (takeOvers.load(), 0);
    EXPECT_GT (blocks.load(), 0);

    // The newest write reaches the audio thread: once any running fade ends,
    // the last staged configuration is taken over.
    engine.update();
    runChain (chain, std::vector<S_Sample> (8192));
    EXPECT_FALSE (EqProbe::stagedReady (engine));
    EXPECT_EQ (EqProbe::scope (EqProbe::activeCore (engine)).getBandValues (1).gain, gainOfWrite (lastWrite));
}
} // namespace kestrune
