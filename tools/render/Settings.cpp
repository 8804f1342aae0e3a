/*
 * Prepares a MurkwellAudioProcessor for rendering, keeps its state, and mirrors its settings onto
 * another processor. applySettings loads an optional state file, checked by the plug-in's own
 * StateBlock parser, and then applies any individual amount and switch options. saveState writes
 * the processor's state block through a PendingFile's temporary file and commits it.
 * copyParameters matches parameters by name and stops at the first one the target lacks.
 */
#include "Settings.h"

#include "OutputFile.h"
#include "ParameterUpdates.h"
#include "PluginProcessor.h"
#include "StateBlock.h"

#include <limits>

namespace murkwell
{
juce::String applySettings (MurkwellAudioProcessor& processor, const RenderOptions& options)
{
    // A default-constructed File means the option was not given, so no state is loaded.
    if (options.stateIn != juce::File())
    {
        const auto& file = options.stateIn;
        if (! file.existsAsFile())
            return "cannot find the state file " + quoted (file);

        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
            return "cannot read the state file " + quoted (file);

        // Read by the plug-in's own reader: a block it would ignore is refused here
        // with a message, before any output exists.
        if (block.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()) ||
            ! StateBlock::parse (block.getData(), static_cast<int> (block.getSize())))
            return quoted (file) + " is not a Murkwell state file";

        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Each of these options is optional, and only the ones present change a parameter.
    if (options.bottom)
        setAmount (*processor.bottom, *options.bottom);
    if (options.warm)
        setAmount (*processor.warm, *options.warm);
    if (options.bottomOn)
        setSwitch (*processor.enableBottom, *options.bottomOn);
    if (options.warmOn)
        setSwitch (*processor.enableWarm, *options.warmOn);
    return {};
}

juce::String saveState (MurkwellAudioProcessor& processor, const juce::File& file)
{
    // Writability is checked before any state is gathered, so an unwritable path fails without
    // touching it.
    if (const auto problem = checkWritable (file); problem.isNotEmpty())
        return "cannot save the state: " + problem;

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    PendingFile pending (file);
    if (! pending.getTemporary().replaceWithData (block.getData(), block.getSize()))
        return "cannot write the state file " + quoted (file);
    // The message from commit, empty or not, becomes this function's result.
    return pending.commit();
}

juce::String copyParameters (const juce::AudioProcessor& from, juce::AudioProcessor& to)
{
    for (auto* source : from.getParameters())
    {
        const auto name = source->getName (1024);
        juce::AudioProcessorParameter* target = nullptr;
        // If several candidates share the name, the last one found is the one that gets set.
        for (auto* candidate : to.getParameters())
            if (candidate->getName (1024) == name)
                target = candidate;

        // An early return leaves any parameters copied so far already set on `to`.
        if (target == nullptr)
        {
            juce::StringArray names;
            for (auto* candidate : to.getParameters())
                names.add (candidate->getName (1024));
            return "the plug-in has no parameter named \"" + name + "\" (it has: " + names.joinIntoString (", ") + ")";
        }
        // The value is passed over in normalised form, so both sides must map ranges the same way.
        target->setValueNotifyingHost (source->getValue());
    }
    return {};
}
} // namespace murkwell
