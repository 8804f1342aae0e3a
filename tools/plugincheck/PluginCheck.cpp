// Drives a built VST3 bundle the way a host does, for checks from a script:
//   murkwell-plugin-check BUNDLE save-state OUT   write the block the plug-in's
//                                                 component gives a host saving it
//   murkwell-plugin-check BUNDLE load-state IN    give the component that block,
//                                                 then print each parameter
//   murkwell-plugin-check BUNDLE editor DONE      open the editor in a window, print
//                                                 its screen bounds, and close it once
//                                                 the file DONE exists (60 s at most)
#include "MessageLoop.h"
#include "PluginLoader.h"

#include <cstdio>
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

// Parameter values reach a host's side only through processing: one short block
// of silence, as a host would run.
void settle (juce::AudioProcessor& p)
{
    p.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    p.processBlock (silence, midi);
    p.releaseResources();
}

// JUCE's VST3 host keeps the component's and the controller's streams, each in
// base64, in one XML element.
juce::MemoryBlock componentState (juce::AudioProcessor& plugin)
{
    juce::MemoryBlock wrapped, block;
    plugin.getStateInformation (wrapped);
    if (const auto xml =
            juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), static_cast<int> (wrapped.getSize())))
        if (const auto* component = xml->getChildByName ("IComponent"))
            block.fromBase64Encoding (component->getAllSubText());
    return block;
}

void setComponentState (juce::AudioProcessor& plugin, const juce::MemoryBlock& block)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
    plugin.setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
}

int saveState (juce::AudioProcessor& plugin, const juce::File& out)
{
    settle (plugin);
    const auto block = componentState (plugin);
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
    setComponentState (plugin, block);
    settle (plugin);
    for (auto* parameter : plugin.getParameters())
        std::cout << parameter->getName (100) << "\t" << juce::String (parameter->getValue(), 6) << std::endl;
    return 0;
}

int showEditor (juce::AudioProcessor& plugin, const juce::File& done)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditor());
    if (editor == nullptr)
        return fail ("the plug-in made no editor");

    juce::DocumentWindow window ("Murkwell", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    murkwell::runMessagesFor (2000);

    const auto bounds = editor->getScreenBounds();
    std::cout << "open " << bounds.getX() << " " << bounds.getY() << " " << bounds.getWidth() << " "
              << bounds.getHeight() << std::endl;
    const bool told = murkwell::runMessagesUntil ([&done] { return done.exists(); }, 60000);

    window.clearContentComponent();
    editor.reset();
    window.setVisible (false);
    murkwell::runMessagesFor (200);
    std::cout << "closed" << std::endl;
    return told ? 0 : fail ("nobody said the editor could close");
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: murkwell-plugin-check BUNDLE save-state|load-state|editor FILE" << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto bundle = here.getChildFile (juce::String::fromUTF8 (argv[1]));
    const juce::String command (argv[2]);
    const auto file = here.getChildFile (juce::String::fromUTF8 (argv[3]));

    juce::AudioPluginFormatManager formats;
    PluginLoader::addHostingFormats (formats);
    auto loaded = PluginLoader::load (formats, bundle, sampleRate, blockSize);
    if (loaded.instance == nullptr)
        return fail ("cannot load " + bundle.getFullPathName() + ": " + loaded.error);
    auto& plugin = *loaded.instance;

    if (command == "save-state")
        return saveState (plugin, file);
    if (command == "load-state")
        return loadState (plugin, file);
    if (command == "editor")
        return showEditor (plugin, file);
    return fail ("unknown command \"" + command + "\"");
}
