#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Drives a hosted instance and its editor step by step, as a host and its user
// would, for a script that looks at the screen and clicks in between. Steps, in
// the order given:
//   restore=FILE      give the component a saved block
//   open              open the editor in a window; prints "open X Y W H"
//   set=NAME=VALUE    the host sets a parameter (0 to 1) and processes a block
//   pause=NAME        prints "pause NAME" and every parameter, then runs the
//                     message loop until the file NAME exists in the folder (60 s)
//   titles            prints "window TITLE" for each visible top-level window,
//                     once there is one besides the editor's (5 s at most)
//   close             close the editor's window; prints "closed SECONDS"
//   delete            delete the instance; prints "deleted SECONDS"
//   free              free what the host holds, the plug-in's library among it
//                     (JUCE keeps it until shutdown); prints "freed SECONDS"
// Returns the process's exit code.
int runWindowSteps (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::File& folder,
                    const juce::StringArray& steps);
