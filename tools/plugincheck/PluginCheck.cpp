// Drives a built VST3 bundle the way a host does, for checks from a script:
//   murkwell-plugin-check BUNDLE save-state OUT   write the block the plug-in's
//                                                 component gives a host saving it
//   murkwell-plugin-check BUNDLE load-state IN    give the component that block,
//                                                 then print each parameter
//   murkwell-plugin-check BUNDLE window DIR STEP...
//                                                 open, drive and close the editor
//                                                 step by step (WindowSteps.h); files
//                                                 named in steps are in DIR
#include "HostState.h"
#include "PluginLoader.h"
#include "WindowSteps.h"

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

int fail (const juce::String& message)
{
    std::cerr << "murkwell-plugin-check: " << message << std::endl;
    return 1;
}

int saveState (juce::AudioProcessor& plugin, const juce::File& out)
{
    murkwell::check::settle (plugin);
    const auto block = murkwell::check::componentState (plugin);
    if (block.isEmpty())
        return fail ("the plug-in gave no state");
    if (! out.replaceWithData (block.getData(), block.getSize()))
        return fail ("cannot write " + out.getFullPathName());
    std::cout << "saved " << block.getSize() << " bytes" << std::endl;
    return 0;
}

int loadState (juce::AudioProcessor& plugin, const juce::File& in)
{
    juce::MemoryBlock block;
    if (! in.loadFileAsData (block))
        return fail ("cannot read " + in.getFullPathName());
    murkwell::check::setComponentState (plugin, block);
    murkwell::check::settle (plugin);
    for (auto* parameter : plugin.getParameters())
        std::cout << parameter->getName (100) << "\t" << juce::String (parameter->getValue(), 6) << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::String command (argc > 2 ? argv[2] : "");
    if (argc < 4 || (argc != 4 && command != "window"))
    {
        std::cerr << "usage: murkwell-plugin-check BUNDLE save-state|load-state FILE\n"
                     "       murkwell-plugin-check BUNDLE window DIR STEP..."
                  << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto bundle = here.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto file = here.getChildFile (juce::String::fromUTF8 (argv[3]));

    juce::AudioPluginFormatManager formats;
    PluginLoader::addHostingFormats (formats);
    auto loaded = PluginLoader::load (formats, bundle, sampleRate, blockSize);
    if (loaded.instance == nullptr)
        return fail ("cannot load " + bundle.getFullPathName() + ": " + loaded.error);

    if (command == "save-state")
        return saveState (*loaded.instance, file);
    if (command == "load-state")
        return loadState (*loaded.instance, file);
    if (command == "window")
    {
        juce::StringArray steps;
        for (int i = 4; i < argc; ++i)
            steps.add (juce::String::fromUTF8 (argv[i]));
        return runWindowSteps (std::move (loaded.instance), file, steps);
    }
    return fail ("unknown command \"" + command + "\"");
}
