/*
 * Turns the renderer's arguments into RenderOptions or an error message. parseCommandLine walks
 * the arguments once and splits any "--name=value" form. It hands stand-alone switches to
 * readSwitch and valued options to readValue, and collects everything else as file names. The
 * first error stops the walk. readFileNames then checks the count of file names against the job
 * the options chose and resolves them against the working directory.
 */
#include "CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace murkwell
{
namespace
{
constexpr int maxBlockSize = 65536;

// Relative names resolve against the current working directory, and getChildFile takes an absolute
// path as it stands.
juce::File fileFromArgument (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

// A whole-string number: "0.5" yes, "0.5x", "" or "nan" no.
std::optional<double> parseNumber (const juce::String& text)
{
    // Trimming lets " 0.5 " pass the whole-string check. strtod needs a nul-terminated buffer,
    // hence the std::string copy.
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return {};
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // end must reach the last character, so "0.5x" stops at 'x' and is refused. isfinite drops
    // "nan", "inf" and values that overflow to infinity. strtod also reads exponents, so "1e3"
    // gives 1000.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return {};
    return value;
}

} // namespace

juce::String usage()
{
    return "Usage:\n"
           "  murkwell-render IN OUT [options]     run an audio file through Murkwell\n"
           "  murkwell-render --make-demo OUT.wav  write the demo clip (8 s, 48 kHz stereo 24-bit)\n"
           "  murkwell-render --save-state FILE [options]\n"
           "                                       write a settings file without rendering\n"
           "\n"
           "IN and OUT are WAV, AIFF or FLAC files, mono or stereo. OUT gets the format,\n"
           "sample rate, channel count and bit depth of IN.\n"
           "\n"
           "Options:\n"
           "  --bottom 0..1        weight below 150 Hz, with the sub band around 56 Hz\n"
           "  --warm 0..1          the low-mid band around 284 Hz, for small speakers\n"
           "  --bottom-on, --bottom-off, --warm-on, --warm-off\n"
           "                       switch either section (default: Bottom on, Warm off)\n"
           "  --state FILE         start from a saved state block (flags given as well win)\n"
           "  --save-state FILE    save the settings used as a state block\n"
           "  --plugin PATH        run a built Murkwell.vst3 or Murkwell.lv2 bundle instead\n"
           "                       of the built-in processor\n"
           "  --block N            samples per processing block (default 512)\n"
           "  --help               show this text\n"
           "  --version            show the version\n";
}

namespace
{
// Options that stand alone. Returns whether `name` is one.
bool readSwitch (const juce::String& name, RenderOptions& o)
{
    // Repeated or conflicting switches overwrite one another: "--warm-on --warm-off" leaves warmOn
    // false.
    if (name == "--help" || name == "-h")
        o.help = true;
    else if (name == "--version")
        o.version = true;
    else if (name == "--bottom-on" || name == "--bottom-off")
        o.bottomOn = name == "--bottom-on";
    else if (name == "--warm-on" || name == "--warm-off")
        o.warmOn = name == "--warm-on";
    else
        return false;
    return true;
}

bool takesValue (const juce::String& name)
{
    // This list decides whether the following argument is consumed as a value. A name missing from
    // it falls through to the unknown-option error, or, without a dash, to the file names.
    return juce::StringArray{ "--bottom", "--warm", "--state", "--save-state", "--plugin", "--make-demo", "--block" }
        .contains (name);
}

// An option that takes a value, given the value or nothing when none followed.
// Returns an error message, or nothing.
juce::String readValue (const juce::String& name, const std::optional<juce::String>& value, RenderOptions& o)
{
    // Bottom and Warm go into optional floats, so an option never given stays distinguishable from
    // an explicit 0.
    if (name == "--bottom" || name == "--warm")
    {
        if (! value)
            return name + " needs a number from 0 to 1";
        const auto number = parseNumber (*value);
        // Both ends are kept: "0" and "1" pass, "1.01" and "-0.1" do not.
        if (! number || *number < 0.0 || *number > 1.0)
            return name + " must be a number from 0 to 1, not \"" + *value + "\"";
        (name == "--bottom" ? o.bottom : o.warm) = static_cast<float> (*number);
        return {};
    }
    if (name == "--block")
    {
        if (! value)
            return "--block needs a number of samples";
        const auto number = parseNumber (*value);
        // floor(x) != x refuses fractions: "512" and "1e3" pass, while "512.5" and "0" do not.
        if (! number || *number < 1.0 || *number > maxBlockSize || std::floor (*number) != *number)
            return "--block must be a whole number from 1 to " + juce::String (maxBlockSize) + ", not \"" + *value +
                   "\"";
        o.blockSize = static_cast<int> (*number);
        return {};
    }

    // Every remaining name takes a file, and an empty value such as "--state=" is refused here.
    if (! value || value->isEmpty())
        return name + " needs a file name";
    const auto file = fileFromArgument (*value);
    // takesValue leaves only --state, --save-state, --plugin and --make-demo to reach this point,
    // so the final else is --make-demo.
    if (name == "--state")
        o.stateIn = file;
    else if (name == "--save-state")
        o.stateOut = file;
    else if (name == "--plugin")
        o.plugin = file;
    else
        o.demoOut = file;
    return {};
}

// The file names, as the job asks for them: two for a render, none for a settings
// file alone, only the option's for the demo clip. Returns an error message, or nothing.
juce::String readFileNames (const juce::StringArray& names, RenderOptions& o)
{
    // Help and version need no files, so any names given alongside them are ignored.
    if (o.help || o.version)
        return {};
    // A default-constructed File marks an option not given. The demo job takes its only file from
    // the option, so any loose name is an error.
    if (o.demoOut != juce::File())
        return names.isEmpty() ? juce::String() : "--make-demo takes only the file to write";
    // --save-state with no names writes settings only. With names given, it still needs exactly
    // two.
    if (names.isEmpty() && o.stateOut != juce::File())
        return {};
    if (names.size() != 2)
        return names.size() < 2 ? "give an input and an output file" : "too many file names";

    o.input = fileFromArgument (names[0]);
    o.output = fileFromArgument (names[1]);
    return {};
}
} // namespace

ParsedOptions parseCommandLine (const juce::StringArray& args)
{
    ParsedOptions parsed;
    juce::StringArray fileNames;

    // The loop ends at the first error, so only that error is reported.
    for (int i = 0; i < args.size() && parsed.error.isEmpty(); ++i)
    {
        // "--name=value" or "--name value".
        auto name = args[i];
        std::optional<juce::String> value;
        // Only double-dash names split, and at the first '=': "--state=a=b.bin" gives the value
        // "a=b.bin".
        if (name.startsWith ("--") && name.containsChar ('='))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
        }

        // A switch drops any attached value: "--warm-on=x" acts as "--warm-on".
        if (readSwitch (name, parsed.options))
            continue;
        if (takesValue (name))
        {
            // Without '=', the next argument becomes the value whatever it looks like, so "--state
            // --help" names a state file "--help". At the end of the list the value stays empty
            // and readValue reports it missing.
            if (! value && i + 1 < args.size())
                value = args[++i];
            parsed.error = readValue (name, value, parsed.options);
        }
        else if (name.startsWith ("-") && name.length() > 1)
        {
            parsed.error = "unknown option \"" + name + "\"";
        }
        else
        {
            // A bare "-" fails the length test above and lands here as a file name.
            fileNames.add (args[i]);
        }
    }

    // File names are checked only after every option is read, because the job they belong to can
    // be set by an option anywhere on the line.
    if (parsed.error.isEmpty())
        parsed.error = readFileNames (fileNames, parsed.options);
    return parsed;
}
} // namespace murkwell
