/*
 * Turns the four parameters into an XML element inside JUCE's binary envelope, and reads such a
 * block back. write reads each parameter through the processor's public pointers. restore unwraps
 * the envelope with textOf, parses the XML and applies only the attributes it finds. A wrong
 * header, zero length, empty text or invalid UTF-8 gives empty text, and every parameter stays as
 * it was.
 */
#include "StateBlock.h"

#include "ParameterUpdates.h"
#include "PluginProcessor.h"

#include <cstring>

namespace
{
constexpr const char* rootTag = "MYPLUGINSETTINGS";
constexpr juce::uint32 magic = 0x21324356; // "VC2!" little-endian

// The text of a block, or nothing when the envelope is unusable.
juce::String textOf (const void* data, int sizeInBytes)
{
    // Eight bytes hold only the magic and the length, so a block of that size or less carries no
    // text.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    // Read as signed, a length with its top bit set is negative and rejected.
    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    // Cut at the end of the data, or earlier at a zero byte.
    const auto* text = bytes + 8;
    // The declared length never reaches past the given bytes: 20 bytes declaring 100 give a span
    // of 12.
    auto span = static_cast<size_t> (juce::jmin (sizeInBytes - 8, length));
    if (const void* zero = std::memchr (text, 0, span))
        span = static_cast<size_t> (static_cast<const char*> (zero) - text);

    if (span == 0 || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (span)))
        return {};

    return juce::String::fromUTF8 (text, static_cast<int> (span));
}
} // namespace

void StateBlock::write (const MurkwellAudioProcessor& processor, juce::MemoryBlock& destination)
{
    juce::XmlElement xml (rootTag);
    xml.setAttribute ("mwEnableBottom", murkwell::isOn (*processor.enableBottom) ? "1" : "0");
    xml.setAttribute ("mwEnableWarm", murkwell::isOn (*processor.enableWarm) ? "1" : "0");
    xml.setAttribute ("mwBottom", static_cast<double> (processor.bottom->get()));
    xml.setAttribute ("mwWarm", static_cast<double> (processor.warm->get()));
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

void StateBlock::restore (MurkwellAudioProcessor& processor, const void* data, int sizeInBytes)
{
    const auto text = textOf (data, sizeInBytes);
    if (text.isEmpty())
        return;

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement (false);
    if (root == nullptr || ! root->hasTagName (rootTag))
        return;

    // Text that is not a number reads as 0.
    auto numberOf = [&root] (const char* name) { return root->getStringAttribute (name).getDoubleValue(); };

    // Absent attributes leave their parameters unchanged; any nonzero number turns a switch on.
    if (root->hasAttribute ("mwEnableBottom"))
        murkwell::setSwitch (*processor.enableBottom, numberOf ("mwEnableBottom") != 0.0);
    if (root->hasAttribute ("mwEnableWarm"))
        murkwell::setSwitch (*processor.enableWarm, numberOf ("mwEnableWarm") != 0.0);
    if (root->hasAttribute ("mwBottom"))
        murkwell::setAmount (*processor.bottom, murkwell::toFloatSaturating (numberOf ("mwBottom")));
    if (root->hasAttribute ("mwWarm"))
        murkwell::setAmount (*processor.warm, murkwell::toFloatSaturating (numberOf ("mwWarm")));
}
