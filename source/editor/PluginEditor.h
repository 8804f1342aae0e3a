#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

#include "CustomLookAndFeel.h"
#include "KeyboardFocusMark.h"
#include "PluginProcessor.h"
#include "SpaceKeyPress.h"
#include "UpdateCheck.h"

// The plug-in window: a fixed 438 x 600 panel picture with two rotary switches, two
// faders and their read-outs, an invisible name-plate button that opens the about
// box, and a badge that appears when a newer version is out.
class MurkwellAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Slider::Listener,
                                     public juce::Timer,
                                     public juce::Button::Listener
{
public:
    explicit MurkwellAudioProcessorEditor (MurkwellAudioProcessor&);
    ~MurkwellAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    void timerCallback() override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    juce::AudioParameterFloat* getParameterForSlider (juce::Slider*);
    void showAboutDialog();

private:
    // Declared ahead of the controls so they outlive them. Each serves one control.
    std::unique_ptr<CustomLookAndFeel_BottomSlider> bottomLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_WarmSlider> warmLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_EnableBottomBtn> enableBottomLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_EnableWarmBtn> enableWarmLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> notificationLookAndFeel;
    SpaceKeyPress spaceKeyPress; // outlives the buttons it listens to

    // Shared with this editor's update-check thread, which may outlive the editor.
    std::shared_ptr<murkwell::update::SharedState> updateState;

public:
    MurkwellAudioProcessor& audioProcessor;

    std::unique_ptr<juce::Slider> bottomSlider;
    std::unique_ptr<juce::Slider> warmSlider;
    std::unique_ptr<juce::ToggleButton> enableBottomButton;
    std::unique_ptr<juce::ToggleButton> enableWarmButton;
    juce::ImageButton logoButton;
    juce::ImageButton notificationButton;

    // Written once by the update-check thread, read on the message thread.
    std::atomic<bool>& updateAvailable;

    std::unique_ptr<juce::AlertWindow> updateDialog;
    std::unique_ptr<juce::AlertWindow> aboutDialog;

private:
    void makeReachableWithoutTheMouse();

    KeyboardFocusMark keyboardFocusMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MurkwellAudioProcessorEditor)
};
