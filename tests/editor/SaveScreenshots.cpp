// Renders the editor in two states and writes them as PNG files for the README:
//   editor_screenshots <directory>   ->   editor-default.png, editor-70.png
#include <chrono>
#include <iostream>
#include <thread>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "UpdateCheck.h"

namespace
{
// One timer tick before the snapshot, so whatever the editor does on its timer has already
// happened for the values set just before this call.
bool save (MurkwellAudioProcessorEditor& editor, const juce::File& file)
{
    editor.timerCallback();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // JUCE's FileOutputStream appends to an existing file, so an older screenshot is removed first
    // rather than ending up in front of the new PNG.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: editor_screenshots DIRECTORY\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // No request leaves the machine: port 9 on loopback refuses at once.
    murkwell::update::setEndpointBaseForTesting ("http://127.0.0.1:9/");

    // A relative argument is taken from the working directory; an absolute one is used as it is.
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    directory.createDirectory();
    bool ok = true;

    {
        MurkwellAudioProcessor processor;
        MurkwellAudioProcessorEditor editor (processor);
        // save comes before && ok, so the second picture is still written when the first one
        // fails.
        ok = save (editor, directory.getChildFile ("editor-default.png")) && ok;

        processor.bottom->setValueNotifyingHost (0.7f);
        processor.warm->setValueNotifyingHost (0.7f);
        processor.enableBottom->setValueNotifyingHost (1.0f);
        processor.enableWarm->setValueNotifyingHost (1.0f);
        ok = save (editor, directory.getChildFile ("editor-70.png")) && ok;
    }

    // Checks the editor started can still be running after it is destroyed; waiting here lets them
    // finish before JUCE shuts down.
    while (murkwell::update::checksInFlight() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return ok ? 0 : 1;
}
