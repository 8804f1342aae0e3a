// Writes the saved block of a fresh instance to the file named on the command line.
#include <juce_core/juce_core.h>

#include <iostream>

#include "PluginProcessor.h"

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: state_block_writer FILE\n";
        return 2;
    }

    juce::MemoryBlock block;
    MurkwellAudioProcessor().getStateInformation (block);
    return juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).replaceWithData (block.getData(),
                                                                                            block.getSize())
               ? 0
               : 1;
}
