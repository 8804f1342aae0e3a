/*
 * Implements the murkwell-render command line. It parses the arguments, then takes exactly one of
 * these paths: print the version, print the usage, write the demo clip, or configure a
 * MurkwellAudioProcessor. A configured processor renders the input file when one is given and then
 * saves its state when asked. A usage error exits with code 2, an interrupted render with 130, and
 * any other failure with 1. While rendering, a SIGINT or SIGTERM only sets an atomic flag, and
 * renderFile polls that flag as its cancel signal.
 */
#include "CommandLine.h"
#include "DemoClip.h"
#include "Render.h"
#include "Settings.h"

#include "MurkwellProduct.h"
#include "PluginProcessor.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
// The flag is atomic, so a write from the signal handler is seen by the render loop polling it
// through the cancel pointer.
std::atomic<bool> interrupted{ false };

extern "C" void onInterrupt (int)
{
    interrupted = true;
}

// Returning the exit code lets callers write `return failWith (...)` from main.
int failWith (const juce::String& message, int exitCode = 1)
{
    std::cerr << "murkwell-render: " << message << std::endl;
    return exitCode;
}

// A bar on stderr, redrawn only when it changes; only for long files on a terminal.
class ProgressBar
{
public:
    explicit ProgressBar (bool shown)
        : visible (shown)
    {
    }

    // The bar is redrawn only when the whole percent changes. For example, a fraction of 0.537
    // gives 53%, and 53 * 40 / 100 = 21 filled cells followed by 19 dots.
    void update (double fraction)
    {
        if (! visible)
            return;
        const int percent = juce::jlimit (0, 100, static_cast<int> (fraction * 100.0));
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int width = 40;
        const int filled = percent * width / 100;
        std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#')
                  << std::string (static_cast<size_t> (width - filled), '.') << "] " << percent << "%" << std::flush;
    }

    // Fifty spaces cover the widest line, "[" plus 40 cells plus "] 100%", which is 47 characters.
    // The line is cleared only if something was ever drawn.
    void finish()
    {
        if (visible && lastPercent >= 0)
            std::cerr << "\r" << std::string (50, ' ') << "\r" << std::flush;
    }

private:
    bool visible;
    // The value -1 means nothing has been drawn yet, so an update at 0% still draws the bar.
    int lastPercent = -1;
};

juce::String describeSettings (const MurkwellAudioProcessor& p)
{
    auto section = [] (const juce::AudioParameterFloat& amount, const juce::AudioParameterBool& on)
    { return juce::String (amount.get(), 2) + (on.get() ? " (on)" : " (off)"); };
    return "Bottom " + section (*p.bottom, *p.enableBottom) + ", Warm " + section (*p.warm, *p.enableWarm);
}

void printSummary (const murkwell::RenderOptions& options, const murkwell::RenderReport& r,
                   const MurkwellAudioProcessor& settings, double seconds)
{
    using murkwell::formatDb;
    // The duration here is the audio's length, and the timing line below divides it by wall time.
    // For example, 60 s of audio rendered in 2 s prints "30x real time", and a zero time prints 0.
    const double duration = static_cast<double> (r.frames) / r.sampleRate;
    const auto depth =
        r.isFloat ? juce::String (r.bitsPerSample) + "-bit float" : juce::String (r.bitsPerSample) + "-bit";

    std::cout << "Rendered " << options.output.getFullPathName() << "\n"
              << "  from      " << options.input.getFullPathName() << "\n"
              << "  audio     " << r.formatName << ", " << r.sampleRate << " Hz, "
              << (r.numChannels == 1 ? "mono" : "stereo") << ", " << depth << ", " << juce::String (duration, 2)
              << " s\n"
              << "  settings  " << describeSettings (settings) << "\n"
              << "  through   " << r.processorDescription << "\n"
              << "  time      " << juce::String (seconds, 2) << " s ("
              << juce::roundToInt (seconds > 0.0 ? duration / seconds : 0.0) << "x real time)\n\n";

    // The widths 10, 12, 12 and 16 match the header row written below, so the columns line up.
    auto row = [] (const char* name, const murkwell::LevelMeter& m)
    {
        return juce::String (name).paddedRight (' ', 10) + (formatDb (m.peakDb()) + " dBFS").paddedLeft (' ', 12) +
               (formatDb (m.rmsDb()) + " dBFS").paddedLeft (' ', 12) +
               (formatDb (m.lowBandDb()) + " dB").paddedLeft (' ', 16);
    };
    std::cout << juce::String().paddedRight (' ', 10) << juce::String ("peak").paddedLeft (' ', 12)
              << juce::String ("RMS").paddedLeft (' ', 12) << juce::String ("below 150 Hz").paddedLeft (' ', 16) << "\n"
              << row ("input", r.before) << "\n"
              << row ("output", r.after) << "\n";

    const double lowChange = r.after.lowBandDb() - r.before.lowBandDb();
    // The change is printed only when it is a finite number, so an infinite or undefined level
    // produces no line.
    if (std::isfinite (lowChange))
        std::cout << "  energy below 150 Hz changed by " << (lowChange >= 0.0 ? "+" : "") << juce::String (lowChange, 1)
                  << " dB\n";

    // Only integer formats clip, so the warning is skipped for float output.
    if (! r.isFloat && r.after.samplesOverFullScale() > 0)
        std::cout << "  warning: " << r.after.samplesOverFullScale()
                  << " samples went over full scale and were clipped in the file\n";
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = murkwell::parseCommandLine (args);
    if (parsed.error.isNotEmpty())
        return failWith (parsed.error + "\n(murkwell-render --help shows how to use it)", 2);

    const auto& options = parsed.options;
    if (options.version)
    {
        std::cout << "murkwell-render " << murkwell::versionString << "\n";
        return 0;
    }
    if (options.help)
    {
        std::cout << murkwell::usage();
        return 0;
    }

    // Hosting a plug-in binary needs JUCE's message loop; harmless otherwise.
    juce::ScopedJuceInitialiser_GUI juce;

    // Demo mode returns before any settings are applied or any render is attempted.
    if (options.demoOut != juce::File())
    {
        if (const auto problem = murkwell::writeDemoClip (options.demoOut); problem.isNotEmpty())
            return failWith (problem);
        std::cout << "Wrote the demo clip " << options.demoOut.getFullPathName() << std::endl;
        return 0;
    }

    // The processor is built even when there is no input file, so `stateOut` can save settings
    // taken only from the flags or a state file.
    MurkwellAudioProcessor settings;
    if (const auto problem = murkwell::applySettings (settings, options); problem.isNotEmpty())
        return failWith (problem);

    if (options.input != juce::File())
    {
        // The handlers are installed only around a render, so an interrupt elsewhere keeps its
        // default effect.
        std::signal (SIGINT, onInterrupt);
        std::signal (SIGTERM, onInterrupt);

        // The bar is for files long enough to wait for.
        ProgressBar bar (isatty (STDERR_FILENO) != 0 && options.input.getSize() > 4 * 1024 * 1024);

        // Timing covers only the renderFile call. It is measured before bar.finish, so erasing the
        // bar is not counted.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto result = murkwell::renderFile (
            options, settings, [&bar] (double f) { bar.update (f); }, &interrupted);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        bar.finish();

        if (result.error.isNotEmpty())
            return failWith (result.error, interrupted ? 130 : 1);
        printSummary (options, result.report, settings, seconds);
    }

    // This step is reached after a successful render, or directly when no input was given, so
    // state can be saved without rendering.
    if (options.stateOut != juce::File())
    {
        if (const auto problem = murkwell::saveState (settings, options.stateOut); problem.isNotEmpty())
            return failWith (problem);
        std::cout << "Saved the settings to " << options.stateOut.getFullPathName() << std::endl;
    }
    return 0;
}
