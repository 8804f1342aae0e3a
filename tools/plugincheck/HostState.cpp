/*
 * Lets a check program treat a loaded plug-in as a host does. settle prepares the plug-in, runs
 * one block and releases it. componentState and setComponentState unwrap and rebuild the XML that
 * JUCE's VST3 host uses, so only the component's base64 stream is saved or given back. The
 * parameter helpers use names cut to 100 characters.
 */
#include "HostState.h"

namespace murkwell::check
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
} // namespace

void settle (juce::AudioProcessor& plugin)
{
    // The silent block is 64 samples, well under the 512 the plug-in is prepared for.
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
    plugin.releaseResources();
}

// JUCE's VST3 host keeps the component's and the controller's streams, each in
// base64, in one XML element.
juce::MemoryBlock componentState (juce::AudioProcessor& plugin)
{
    juce::MemoryBlock wrapped, block;
    plugin.getStateInformation (wrapped);
    // If the data is not XML or has no IComponent child, the block stays empty, which saveState
    // reports as a failure.
    if (const auto xml =
            juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), static_cast<int> (wrapped.getSize())))
        if (const auto* component = xml->getChildByName ("IComponent"))
            block.fromBase64Encoding (component->getAllSubText());
    return block;
}

void setComponentState (juce::AudioProcessor& plugin, const juce::MemoryBlock& block)
{
    // Only the component stream is written; no controller element is added.
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
    plugin.setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
}

juce::String parameterLine (juce::AudioProcessor& plugin)
{
    juce::StringArray values;
    for (auto* parameter : plugin.getParameters())
        values.add (parameter->getName (100) + "=" + juce::String (parameter->getValue(), 3));
    return values.joinIntoString (" ");
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name)
{
    // With duplicate names, the first match is returned.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}
} // namespace murkwell::check
