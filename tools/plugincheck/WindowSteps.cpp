/*
 * Steps owns the instance, its editor and the window holding it. run picks a step by the text
 * before the first '=' and returns an exit code. runWindowSteps stops at the first nonzero code.
 * After delete, only free still works, and the destructor closes any open editor.
 */
#include "WindowSteps.h"

#include "HostState.h"
#include "MessageLoop.h"
#include "WindowTitles.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "murkwell-plugin-check: " << message << std::endl;
    return 1;
}

// Prints how long a step took, in seconds.
template <typename Step>
void timed (const char* name, Step&& step)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    step();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::cout << name << " " << juce::String (seconds, 3) << std::endl;
}

class Steps
{
public:
    Steps (std::unique_ptr<juce::AudioPluginInstance> instanceToDrive, const juce::File& folderToWatch)
        : instance (std::move (instanceToDrive))
        , folder (folderToWatch)
    {
    }

    ~Steps() { close(); }

    int run (const juce::String& step)
    {
        // "set=Bottom=0.5" gives name "set" and argument "Bottom=0.5", which set splits again. A
        // step without '=' gets an empty argument.
        const auto name = step.upToFirstOccurrenceOf ("=", false, false);
        const auto argument = step.fromFirstOccurrenceOf ("=", false, false);

        // free is allowed after delete because it does not touch the instance.
        if (name != "free" && instance == nullptr)
            return fail ("no instance left for \"" + step + "\"");
        if (name == "restore")
            return restore (folder.getChildFile (argument));
        if (name == "open")
            return open();
        if (name == "set")
            return set (argument.upToFirstOccurrenceOf ("=", false, false),
                        argument.fromFirstOccurrenceOf ("=", false, false));
        if (name == "pause")
            return pause (argument);
        if (name == "titles")
            return titles();
        if (name == "close")
        {
            timed ("closed", [this] { close(); });
            murkwell::runMessagesFor (200);
            return 0;
        }
        if (name == "delete")
        {
            timed ("deleted", [this] { instance.reset(); });
            return 0;
        }
        if (name == "free")
        {
            // This deletes every DeletedAtShutdown object at once, not only the plug-in's.
            timed ("freed", [] { juce::DeletedAtShutdown::deleteAll(); });
            return 0;
        }
        return fail ("unknown step \"" + step + "\"");
    }

private:
    int restore (const juce::File& file)
    {
        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
            return fail ("cannot read " + file.getFullPathName());
        murkwell::check::setComponentState (*instance, block);
        murkwell::check::settle (*instance);
        return 0;
    }

    int open()
    {
        editor.reset (instance->createEditor());
        if (editor == nullptr)
            return fail ("the plug-in made no editor");

        window = std::make_unique<juce::DocumentWindow> ("Murkwell", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        // The window does not own the editor; the editor pointer keeps it, and the window resizes
        // to fit the editor.
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (40, 40);
        window->setVisible (true);
        // Messages run for 2 s so the window is shown and laid out before its bounds are read.
        murkwell::runMessagesFor (2000);

        const auto bounds = editor->getScreenBounds();
        std::cout << "open " << bounds.getX() << " " << bounds.getY() << " " << bounds.getWidth() << " "
                  << bounds.getHeight() << std::endl;
        return 0;
    }

    int set (const juce::String& parameterName, const juce::String& value)
    {
        auto* parameter = murkwell::check::findParameter (*instance, parameterName);
        // Only digits and dots are accepted, so signs and exponents fail. jlimit then clamps, so
        // "1.5" sets 1.
        if (parameter == nullptr || ! value.containsOnly ("0123456789."))
            return fail ("cannot set \"" + parameterName + "\" to \"" + value + "\"");
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value.getFloatValue()));
        murkwell::check::settle (*instance);
        std::cout << "set " << parameterName << " " << value << std::endl;
        return 0;
    }

    int pause (const juce::String& name)
    {
        std::cout << "pause " << name << " " << murkwell::check::parameterLine (*instance) << std::endl;
        const auto file = folder.getChildFile (name);
        // This polls for the file while messages run and fails after 60000 ms.
        return murkwell::runMessagesUntil ([&file] { return file.exists(); }, 60000)
                   ? 0
                   : fail ("nobody ended the pause \"" + name + "\"");
    }

    int titles()
    {
        // A dialog opened by a click may take a moment to show.
        murkwell::runMessagesUntil ([] { return visibleWindowTitles().size() > 1; }, 5000);
        for (const auto& title : visibleWindowTitles())
            std::cout << "window " << title << std::endl;
        return 0;
    }

    void close()
    {
        // The editor is detached first because the window only borrows it; then the editor is
        // deleted, then the window.
        if (window != nullptr)
            window->clearContentComponent();
        editor.reset();
        window.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::File folder;
};
} // namespace

int runWindowSteps (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::File& folder,
                    const juce::StringArray& steps)
{
    Steps driver (std::move (instance), folder);
    for (const auto& step : steps)
        if (const auto result = driver.run (step); result != 0)
            return result;
    std::cout << "done" << std::endl;
    return 0;
}
