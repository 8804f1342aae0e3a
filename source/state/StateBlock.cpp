/*
 * Saves and restores the four parameters through one XML element. write turns the two switches
 * into "1" or "0" and the two amounts into doubles, then wraps the element in JUCE's binary
 * envelope. restore hands the bytes to parse and sets only the attributes the block holds, so a
 * block that names only some parameters leaves the others as they were.
 */
#include "StateBlock.h"

#include "ParameterTable.h"
#include "ParameterUpdates.h"
#include "PluginProcessor.h"

void StateBlock::write (const MurkwellAudioProcessor& processor, juce::MemoryBlock& destination)
{
    namespace parameters = murkwell::parameters;
    juce::XmlElement xml (parameters::stateRootTag);
    xml.setAttribute (parameters::enableBottom.id, murkwell::isOn (*processor.enableBottom) ? "1" : "0");
    xml.setAttribute (parameters::enableWarm.id, murkwell::isOn (*processor.enableWarm) ? "1" : "0");
    // Amounts as the stored float widened to double, in JUCE's own number format.
    xml.setAttribute (parameters::bottom.id, static_cast<double> (processor.bottom->get()));
    xml.setAttribute (parameters::warm.id, static_cast<double> (processor.warm->get()));
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

void StateBlock::restore (MurkwellAudioProcessor& processor, const void* data, int sizeInBytes)
{
    const auto settings = parse (data, sizeInBytes);
    if (! settings)
        return;

    // Any nonzero number counts as on, so "2" or "-1" switches on, while text that is not a number
    // reads as 0 and switches off.
    if (settings->enableBottom)
        murkwell::setSwitch (*processor.enableBottom, *settings->enableBottom != 0.0);
    if (settings->enableWarm)
        murkwell::setSwitch (*processor.enableWarm, *settings->enableWarm != 0.0);
    if (settings->bottom)
        murkwell::setAmount (*processor.bottom, murkwell::toFloatSaturating (*settings->bottom));
    if (settings->warm)
        murkwell::setAmount (*processor.warm, murkwell::toFloatSaturating (*settings->warm));
}
