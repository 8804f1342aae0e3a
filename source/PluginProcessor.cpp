#include "PluginProcessor.h"

#include "MurkwellProduct.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "StateBlock.h"

namespace
{
namespace parameters = murkwell::parameters;

juce::AudioParameterBool* makeSwitchParameter (const parameters::Switch& s)
{
    return new juce::AudioParameterBool (juce::ParameterID{ s.id, parameters::versionHint }, s.name, s.defaultOn);
}

juce::AudioParameterFloat* makeAmountParameter (const parameters::Amount& a)
{
    // Built with the plain min/max/default form, whose 0.01 step gives the value
    // text two decimals; the range then moves to the finer grid while the text
    // keeps its two decimals.
    auto* parameter = new juce::AudioParameterFloat (juce::ParameterID{ a.id, parameters::versionHint }, a.name,
                                                     a.minimum, a.maximum, a.defaultValue);
    parameter->range = juce::NormalisableRange<float> (a.minimum, a.maximum, a.step, 1.0f, false);
    return parameter;
}
} // namespace

MurkwellAudioProcessor::MurkwellAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , dsp (std::make_unique<CDSP>())
{
    addParameter (enableBottom = makeSwitchParameter (parameters::enableBottom));
    addParameter (enableWarm = makeSwitchParameter (parameters::enableWarm));
    addParameter (bottom = makeAmountParameter (parameters::bottom));
    addParameter (warm = makeAmountParameter (parameters::warm));
}

MurkwellAudioProcessor::~MurkwellAudioProcessor() = default;

const juce::String MurkwellAudioProcessor::getName() const
{
    return murkwell::productName;
}

void MurkwellAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int capacity = juce::jmax (1, samplesPerBlock);
    dsp->reset (sampleRate, capacity);

    frameCapacity = 0; // nothing but DoProcess until every array has its size
    for (auto* frames : { &frameInL, &frameInR, &frameBottom, &frameWarm, &frameDryL, &frameDryR })
        frames->assign (static_cast<std::size_t> (capacity), 0.0);
    frameEnableBottom = std::make_unique<bool[]> (static_cast<std::size_t> (capacity));
    frameEnableWarm = std::make_unique<bool[]> (static_cast<std::size_t> (capacity));
    frameCapacity = capacity;
    bypassFade.setSampleRate (sampleRate);

    doubleBuffer.setSize (juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels()),
                          juce::jmax (1, samplesPerBlock), false, false, true);
}

void MurkwellAudioProcessor::releaseResources() {}

void MurkwellAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInDoublePrecision (buffer, midi, false);
}

void MurkwellAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void MurkwellAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInDoublePrecision (buffer, midi, true);
}

void MurkwellAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void MurkwellAudioProcessor::processInDoublePrecision (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                       bool bypassed)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // Keeps its storage: only a block larger than announced makes it grow.
    doubleBuffer.setSize (numChannels, numSamples, false, false, true);

    if (buffer.hasBeenCleared())
    {
        doubleBuffer.clear();
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* source = buffer.getReadPointer (ch);
            double* destination = doubleBuffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                destination[i] = static_cast<double> (source[i]);
        }
    }

    if (bypassed)
        processBlockBypassed (doubleBuffer, midi);
    else
        processBlock (doubleBuffer, midi);

    if (doubleBuffer.hasBeenCleared())
    {
        buffer.clear();
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* source = doubleBuffer.getReadPointer (ch);
        float* destination = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            destination[i] = static_cast<float> (source[i]);
    }
}

namespace
{
// What the dry signal is allowed to carry out of the plug-in: the input as it came,
// but silence where the input was not a finite number.
double finiteOrSilence (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}
} // namespace

void MurkwellAudioProcessor::process (juce::AudioBuffer<double>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const double fs = getSampleRate();
    const int inCount = getTotalNumInputChannels();
    const int outCount = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    // A caller's buffer may hold fewer channels than the layout (JUCE's wrappers
    // never pass one, other callers may): only the channels that exist are touched,
    // one is processed as mono, none is left alone.
    const int present = buffer.getNumChannels();
    const int channels = juce::jmin (present, inCount);

    for (int ch = inCount; ch < juce::jmin (outCount, present); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (channels == 0)
        return;

    // No usable rate (not prepared yet, or too low for the filters): the audio
    // passes as it came, bypassed or not, with silence where it is not a number.
    if (! CDSP::canRunAt (fs))
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            double* samples = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                samples[i] = finiteOrSilence (samples[i]);
        }
        return;
    }

    const bool mono = channels < 2 || juce::jmin (present, outCount) < 2;
    double* left = buffer.getWritePointer (0);
    const double* rightIn = mono ? left : buffer.getReadPointer (1);
    double* rightOut = mono ? left : buffer.getWritePointer (1);

    bypassFade.setSampleRate (fs);
    bypassFade.begin (bypassed);
    const bool processedOnly = bypassFade.isProcessedOnly (bypassed);

    if (frameCapacity == 0)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double dryL = finiteOrSilence (left[i]);
            const double dryR = finiteOrSilence (rightIn[i]);
            dsp->DoProcess (CDSP::sanitiseInput (left[i]), CDSP::sanitiseInput (rightIn[i]), &left[i], &rightOut[i], fs,
                            static_cast<double> (bottom->get()), static_cast<double> (warm->get()), enableBottom->get(),
                            enableWarm->get(), mono);
            if (! processedOnly)
                bypassFade.apply (&dryL, &dryR, &left[i], &rightOut[i], 1, bypassed, mono);
        }
        return;
    }

    // Every parameter is read once per frame, so automation that arrives during the
    // block applies from the frame it arrives on, just as frame by frame. The inputs
    // are taken in a loop of their own, which the compiler can run several frames at
    // a time (the parameters' atomic reads keep theirs one frame at a time).
    auto& bottomAmount = *bottom;
    auto& warmAmount = *warm;
    auto& bottomOn = *enableBottom;
    auto& warmOn = *enableWarm;
    for (int start = 0; start < numSamples; start += frameCapacity)
    {
        const int n = juce::jmin (frameCapacity, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            frameInL[k] = CDSP::sanitiseInput (left[start + i]);
            frameInR[k] = CDSP::sanitiseInput (rightIn[start + i]);
        }
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            frameBottom[k] = static_cast<double> (bottomAmount.get());
            frameWarm[k] = static_cast<double> (warmAmount.get());
            frameEnableBottom[k] = bottomOn.get();
            frameEnableWarm[k] = warmOn.get();
        }
        if (! processedOnly)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<std::size_t> (i);
                frameDryL[k] = finiteOrSilence (left[start + i]);
                frameDryR[k] = finiteOrSilence (rightIn[start + i]);
            }
        }
        dsp->ProcessBlock (frameInL.data(), frameInR.data(), left + start, rightOut + start, n, fs, frameBottom.data(),
                           frameWarm.data(), frameEnableBottom.get(), frameEnableWarm.get(), mono);
        if (! processedOnly)
            bypassFade.apply (frameDryL.data(), frameDryR.data(), left + start, rightOut + start, n, bypassed, mono);
    }
}

double MurkwellAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool MurkwellAudioProcessor::acceptsMidi() const
{
    return false;
}

bool MurkwellAudioProcessor::producesMidi() const
{
    return false;
}

bool MurkwellAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* MurkwellAudioProcessor::createEditor()
{
    return new MurkwellAudioProcessorEditor (*this);
}

bool MurkwellAudioProcessor::hasEditor() const
{
    return true;
}

int MurkwellAudioProcessor::getNumPrograms()
{
    return 1;
}

int MurkwellAudioProcessor::getCurrentProgram()
{
    return 0;
}

void MurkwellAudioProcessor::setCurrentProgram (int) {}

const juce::String MurkwellAudioProcessor::getProgramName (int)
{
    return {};
}

void MurkwellAudioProcessor::changeProgramName (int, const juce::String&) {}

void MurkwellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateBlock::write (*this, destData);
}

void MurkwellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    StateBlock::restore (*this, data, sizeInBytes);
}

bool MurkwellAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}
