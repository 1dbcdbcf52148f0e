// A host that opens no editor, as an offline render or a headless export
// runs the plug-in: it loads the built VST3 or LV2 through JUCE's hosting
// classes, prepares it, processes one second of a fixed stereo signal,
// releases it and writes what came out (32-bit floats, channel after
// channel) to a file. With "--editor" it then shows the plug-in's editor in
// a window of its own for a moment, as a host does when the user opens it.
//
// Run by the headless hosting test under strace, in its own process, so
// that every connection the plug-in makes is this process's alone. It is
// not a test program: it leaves DISPLAY as it finds it.
//
//   zestrel_headless_host vst3|lv2 <output file> [--editor]

#include "PluginHosting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Loud enough for the compressor to work, with a rise and a fall in level:
// two tones under an envelope that swells four times in the second.
float inputSample (int channel, int index)
{
    const double t = index / sampleRate;
    const double envelope = 0.2 + 0.7 * std::pow (std::sin (juce::MathConstants<double>::pi * 4.0 * t), 2.0);
    const double tones = 0.6 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                         + 0.3 * std::sin (juce::MathConstants<double>::twoPi * (channel == 0 ? 1760.0 : 2217.0) * t);
    return (float) (envelope * tones);
}

// Xlib's own handler ends the process on any X error, and JUCE asks a
// bare X server without a window manager for what it lacks. A host keeps
// a quiet handler, set before any window is made.
void ignoreXErrors()
{
    if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto setHandler = reinterpret_cast<SetHandler> (::dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }
}

bool showEditor (juce::AudioPluginInstance& plugin)
{
    ignoreXErrors();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    plugin.editorBeingDeleted (editor.get());
    return true;
}

// With a window, JUCE asks gsettings for the display's scale and theme and
// leaves it running when it has not answered in 200 ms (a busy machine).
// The test runs this host under strace, which waits for every process it
// follows, so the host ends what it started before it leaves.
void endLeftoverChildren()
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();

        if (pid <= 0)
            continue;

        // After the command (in brackets) come the state and the parent.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

        if (fields.size() > 1 && fields[1].getIntValue() == ::getpid())
            ::kill (pid, SIGKILL);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || (std::strcmp (argv[1], "vst3") != 0 && std::strcmp (argv[1], "lv2") != 0))
    {
        std::cerr << "usage: zestrel_headless_host vst3|lv2 <output file> [--editor]\n";
        return 2;
    }

    const auto format = std::strcmp (argv[1], "vst3") == 0 ? plugintest::Format::vst3 : plugintest::Format::lv2;
    const juce::File outputFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const bool withEditor = argc > 3 && std::strcmp (argv[3], "--editor") == 0;

    const juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = plugintest::loadPlugin (format, sampleRate, blockSize);

    if (plugin == nullptr)
    {
        std::cerr << "the built plug-in did not load\n";
        return 1;
    }

    // An offline render: the plug-in is told so, and then runs the same
    // however fast or slow the render goes. It starts once the project has
    // loaded, as a user starts an export: the plug-in finishes setting
    // itself up on its message thread a moment after it is made, and a
    // render racing that would differ from run to run by when it lands.
    plugin->enableAllBuses();
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    const int length = (int) sampleRate;
    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int position = 0; position < length; position += blockSize)
    {
        const int count = std::min (blockSize, length - position);
        block.setSize (2, count, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < count; ++i)
                block.setSample (channel, i, inputSample (channel, position + i));

        plugin->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, position, block, channel, 0, count);
    }

    plugin->releaseResources();

    outputFile.deleteFile();
    juce::FileOutputStream stream (outputFile);

    for (int channel = 0; channel < 2; ++channel)
        stream.write (output.getReadPointer (channel), sizeof (float) * (size_t) length);

    stream.flush();

    if (! stream.getStatus().wasOk())
    {
        std::cerr << "could not write " << outputFile.getFullPathName() << "\n";
        return 1;
    }

    if (withEditor && ! showEditor (*plugin))
    {
        std::cerr << "the plug-in made no editor\n";
        return 1;
    }

    plugin.reset();
    endLeftoverChildren();
    return 0;
}
