#include "PluginProcessor.h"

// Where the framework's plug-in wrappers create each instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MurkwellAudioProcessor();
}
