#pragma once

#include "ScopedVariable.h"
#include "ServerProcess.h"
#include "StandaloneAlsaConfig.h"

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::test
{
/**
    A PipeWire server of the test's, as a user's session runs it, in a private runtime folder with
    a session bus of its own: pipewire with a null sink (a drop-in in the private HOME's
    configuration), and WirePlumber to link streams to it. ALSA's "pipewire" PCM is Debian's
    pipewire-alsa unpacked into the build folder (StandaloneAlsaConfig.h), named by its full path
    in the private HOME's ~/.asoundrc: never the machine's.
*/
class PipeWireSession
{
public:
    explicit PipeWireSession (const juce::File& homeFolder)
        : home (homeFolder), runtime (homeFolder.getChildFile ("runtime")),
          runtimeVariable ("XDG_RUNTIME_DIR", runtime.getFullPathName()),
          busVariable ("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.getChildFile ("bus").getFullPathName()),
          // ALSA's scan opens the jack PCM too: a JACK server of another run on this machine,
          // killed under it, must not answer the Standalone here.
          jackVariable ("JACK_DEFAULT_SERVER", "kestrune-pipewire-session-" + juce::String (::getpid()))
    {
        if (privateAlsaPlugins().isEmpty())
        {
            why = "ALSA's pipewire plug-in is not unpacked (tools/private-alsa-plugins.sh)";
            return;
        }

        runtime.createDirectory();
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
        const auto dropIn = home.getChildFile (".config/pipewire/pipewire.conf.d/devices.conf");
        dropIn.create();
        // No hardware: a sink that plays into nothing, and a source fed a tone by a player of the
        // test's, each driving its graph as a sound card does (PipeWire's own test source runs
        // out of buffers once its links changed a few times, and then never delivers again).
        dropIn.replaceWithText (R"(context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = "test-sink" media.class = Audio/Sink
               audio.position = [ FL FR ] object.linger = true } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = "test-source" media.class = Audio/Source/Virtual
               audio.position = [ FL FR ] object.linger = true } }
]
)");
        writeTone (tone());

        if (!bus.spawn ({ "dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--address=unix:path=" + runtime.getChildFile ("bus").getFullPathName() },
                        log()))
        {
            why = "dbus-daemon did not start";
            return;
        }

        running = startServer();
    }

    ~PipeWireSession()
    {
        resumeServer();
        player.end();
        sessionManager.end();
        server.end();
        bus.end();
    }

    PipeWireSession (const PipeWireSession&) = delete;
    PipeWireSession& operator= (const PipeWireSession&) = delete;

    bool started() const noexcept { return running; }
    juce::String whyNotStarted() const { return why; }

    /** Starts pipewire and WirePlumber, waits until the sink is listed, then plays the tone into
        the source. */
    bool startServer()
    {
        const auto started = startServerAndTone();

        if (!started)
            why = "pipewire, wireplumber or the tone did not start:\n" +
                  log().loadFileAsString().getLastCharacters (2000);

        return started;
    }

    /** Kills the server as a crash (or an update's restart) does; WirePlumber goes with it. */
    void killServer()
    {
        resumeServer();
        server.kill();
        sessionManager.kill();
        player.kill();
    }

    /** Stops the server and WirePlumber (SIGSTOP), as a frozen session does: every call of a
        client waits. */
    void stopServer()
    {
        server.signal (SIGSTOP);
        sessionManager.signal (SIGSTOP);
        player.signal (SIGSTOP);
    }

    /** Lets a stopped server go on. */
    void resumeServer()
    {
        server.signal (SIGCONT);
        sessionManager.signal (SIGCONT);
        player.signal (SIGCONT);
    }

    /** ALSA's "default" device through PipeWire's plug-in, for this HOME. Every test that plays
        through PipeWire writes its ~/.asoundrc here (and may append devices of its own). */
    static bool routeDefaultToPipeWire (const juce::File& home)
    {
        return writeAsoundrc (home, "pcm.!default { type pipewire playback_node \"-1\" capture_node \"-1\" }\n"
                                    "ctl.!default { type pipewire }\n");
    }

    /** Whether the server lists a node whose name holds `name`. */
    static bool listsNode (const juce::String& name)
    {
        const auto nodes = outputOf ({ "pw-cli", "ls", "Node" }, 5000);
        return nodes.has_value() && nodes->contains ("node.name = \"") && nodes->contains (name);
    }

private:
    bool startServerAndTone()
    {
        if (!server.spawn ({ "pipewire" }, log()))
            return false;

        // A safety net only: the sink is listed within a second or two, more on a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (std::chrono::steady_clock::now() < deadline && !listsNode ("test-sink"))
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        // WirePlumber started before the server answers ends at once ("Failed to connect to
        // PipeWire"), and nothing links the Standalone's streams: started once the server
        // answers, again should it end, and awaited until it published its metadata.
        while (std::chrono::steady_clock::now() < deadline && !sessionManagerRuns())
        {
            if (!sessionManager.isRunning() && !sessionManager.spawn ({ "wireplumber" }, log()))
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        // Linked by hand, to the source alone: what the sink plays comes from the Standalone. A
        // player that came before the server was ready is started again.
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (!player.isRunning())
            {
                if (!player.spawn (
                        { "pw-play", "--target", "0", "-P", "{ node.name = test-tone }", tone().getFullPathName() },
                        log()))
                    return false;
            }

            if (outputOf ({ "pw-link", "test-tone:output_MONO", "test-source:input_FL" }, 5000).has_value() &&
                outputOf ({ "pw-link", "test-tone:output_MONO", "test-source:input_FR" }, 5000).has_value() &&
                outputOf ({ "pw-link", "-l" }, 5000).value_or ("").contains ("test-tone:output_MONO"))
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return false;
    }

    /** Whether WirePlumber runs and has made the server's default metadata, which it does once
        it is connected. */
    bool sessionManagerRuns()
    {
        return sessionManager.isRunning() &&
               outputOf ({ "pw-cli", "ls", "Metadata" }, 5000).value_or ("").contains ("metadata.name = \"default\"");
    }

    juce::File log() const { return home.getChildFile ("pipewire.log"); }
    juce::File tone() const { return home.getChildFile ("tone.wav"); }

    /** Three minutes of a 440 Hz tone at half of full scale, 8 kHz mono 16-bit: longer than any
        test plays it. */
    static void writeTone (const juce::File& file)
    {
        constexpr int rate = 8000, frames = rate * 180;
        juce::MemoryOutputStream wav;
        wav.write ("RIFF", 4);
        wav.writeInt (36 + frames * 2);
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (1);
        wav.writeShort (1);
        wav.writeInt (rate);
        wav.writeInt (rate * 2);
        wav.writeShort (2);
        wav.writeShort (16);
        wav.write ("data", 4);
        wav.writeInt (frames * 2);

        for (int i = 0; i < frames; ++i)
            wav.writeShort (
                (short) juce::roundToInt (16000.0 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate)));

        file.replaceWithData (wav.getData(), wav.getDataSize());
    }

    const juce::File home, runtime;
    ScopedVariable runtimeVariable, busVariable, jackVariable;
    ServerProcess bus, server, sessionManager, player;
    bool running = false;
    juce::String why;
};
} // namespace kestrune::test
