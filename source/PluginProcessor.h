#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

#include "BypassCrossfade.h"
#include "DSP.h"

// One instance of the effect: buses, the four automatable parameters, the DSP core
// and the saved state.
class MurkwellAudioProcessor : public juce::AudioProcessor
{
public:
    MurkwellAudioProcessor();
    ~MurkwellAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    // The host's bypass: the core keeps running and the output fades to the dry
    // input (and back when bypass ends), without a click.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Non-owning; the parameter list owns the objects for the processor's lifetime.
    juce::AudioParameterBool* enableBottom = nullptr;
    juce::AudioParameterBool* enableWarm = nullptr;
    juce::AudioParameterFloat* bottom = nullptr;
    juce::AudioParameterFloat* warm = nullptr;

    std::unique_ptr<CDSP> dsp;

private:
    void processInDoublePrecision (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool bypassed);
    void process (juce::AudioBuffer<double>&, bool bypassed);

    // Double-precision copy of the host's single-precision blocks, sized ahead in
    // prepareToPlay so the audio thread does not allocate.
    juce::AudioBuffer<double> doubleBuffer;

    // Per-frame inputs of the core's block path, sized in prepareToPlay: the
    // sanitised samples and each parameter as read for every frame. A block longer
    // than these goes through in pieces.
    std::vector<double> frameInL, frameInR, frameBottom, frameWarm;
    std::vector<double> frameDryL, frameDryR; // the input as it came, for the bypass
    std::unique_ptr<bool[]> frameEnableBottom, frameEnableWarm;
    int frameCapacity = 0;

    BypassCrossfade bypassFade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MurkwellAudioProcessor)
};
