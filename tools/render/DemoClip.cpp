/*
 * Synthesises the demo groove frame by frame and writes it as a WAV file. makeDemoClip finds each
 * frame's position in a 4-second loop and sums bass, kick, snare, hi-hat, off-beat stabs and a
 * sustained chord. Left and right get slightly different weights, and the whole clip is then
 * scaled to a 0.5 peak. The noise generator and filters start from fixed states, so one sample
 * rate always yields the same clip. writeDemoClip checks the name and folder, writes into a
 * PendingFile's temporary, and commits it only after the data is written and flushed.
 */
#include "DemoClip.h"

#include "OutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>

namespace murkwell
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double beatSeconds = 0.5; // 120 BPM
constexpr int beatsPerLoop = 8;     // two bars of 4/4

// Equal temperament from A4: note 69 gives 440 Hz and note 81 gives 880 Hz, with each semitone a
// factor of 2^(1/12).
double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

// Deterministic white noise in -1..1.
struct Noise
{
    std::uint32_t state = 0x2545f491u;
    double next() noexcept
    {
        // Wraps modulo 2^32 through unsigned overflow. The top 24 bits are kept: dividing by 2^23
        // maps them onto 0..2, and subtracting 1 shifts that to -1..1.
        state = state * 1664525u + 1013904223u;
        return static_cast<double> (state >> 8) / 8388608.0 - 1.0;
    }
};

// One-pole low-pass, for taming the bass's upper harmonics and colouring noise.
struct OnePole
{
    double coefficient = 0.0, y = 0.0;
    // The pole is exp(-2π·fc/fs). At 420 Hz and 48 kHz that is about 0.947, so each output moves
    // about 5% of the way toward the input.
    void setCutoff (double hz, double sampleRate) { coefficient = std::exp (-twoPi * hz / sampleRate); }
    // This equals (1-c)·x + c·y, with unity gain at DC. y carries state between calls, so each
    // instance serves one signal.
    double process (double x) noexcept { return y = x + coefficient * (y - x); }
};

// Bass line, in MIDI notes and eighths: { note, start (eighths), length (eighths) }.
struct Note
{
    int note, start, length;
};

// Sixteen eighths fill the loop, and the notes tile it in order without overlapping. At most one
// note is active at any moment.
constexpr Note bassLine[] = { { 28, 0, 3 },  { 28, 3, 1 },  { 31, 4, 2 },  { 33, 6, 2 },  { 28, 8, 2 },
                              { 40, 10, 1 }, { 28, 11, 1 }, { 35, 12, 2 }, { 33, 14, 1 }, { 31, 15, 1 } };

// Beat positions in eighths within the loop.
constexpr int kicks[] = { 0, 3, 4, 8, 11, 12, 14 };
constexpr int snares[] = { 4, 12 };
} // namespace

juce::AudioBuffer<float> makeDemoClip (double sampleRate)
{
    const double loopSeconds = beatSeconds * beatsPerLoop;
    const double totalSeconds = 2.0 * loopSeconds;
    // At 48 kHz, 8 s gives 384000 frames, and an eighth lasts 0.25 s.
    const auto frames = static_cast<int> (std::lround (totalSeconds * sampleRate));
    const double eighth = beatSeconds / 2.0;

    juce::AudioBuffer<float> clip (2, frames);
    clip.clear();

    Noise noise;
    OnePole bassTone, hatTone, snareTone;
    bassTone.setCutoff (420.0, sampleRate);
    hatTone.setCutoff (6000.0, sampleRate);
    snareTone.setCutoff (3500.0, sampleRate);
    // bassPhase is shared by every note and keeps running across note changes, so a new note
    // starts where the previous one left off with no jump.
    double bassPhase = 0.0, chordPhase[3] = { 0.0, 0.0, 0.0 };
    const double chordHz[3] = { noteHz (52), noteHz (59), noteHz (64) }; // E3 B3 E4: low-mid colour

    for (int i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const double inLoop = std::fmod (t, loopSeconds);
        // Example: t = 4.3 s gives inLoop 0.3, eighthIndex 1 and inEighth 0.05.
        const int eighthIndex = static_cast<int> (inLoop / eighth);
        const double inEighth = inLoop - eighthIndex * eighth;

        // Bass: a saw-like stack of five harmonics, plucked envelope, low-passed.
        double bass = 0.0;
        for (const auto& n : bassLine)
        {
            const double start = n.start * eighth;
            const double end = (n.start + n.length) * eighth;
            if (inLoop >= start && inLoop < end)
            {
                const double age = inLoop - start;
                // The release ramps the last 10 ms down to zero and the attack ramps the first 4
                // ms up, so note edges do not click. The last factor decays from 1 toward 0.55.
                const double release = std::min (1.0, (end - inLoop) / 0.01);
                const double attack = std::min (1.0, age / 0.004);
                bassPhase += noteHz (n.note) / sampleRate;
                bassPhase -= std::floor (bassPhase);
                double wave = 0.0;
                for (int h = 1; h <= 5; ++h)
                    wave += std::sin (twoPi * h * bassPhase) / h;
                bass = wave * attack * release * (0.55 + 0.45 * std::exp (-age * 6.0));
            }
        }
        // The filter runs on every frame, silent ones included, so its state rings down between
        // notes.
        bass = bassTone.process (bass) * 0.3;

        // Kick: a pitch-swept sine with a short click.
        double kick = 0.0;
        for (int k : kicks)
        {
            const double age = inLoop - k * eighth;
            // A kick lasts 0.4 s, longer than an eighth, so hits at eighths 3 and 4 overlap and
            // are summed.
            if (age >= 0.0 && age < 0.4)
            {
                // sweep is the integral of 48 + 110·e^(-35·age) Hz, so the pitch falls from 158 Hz
                // toward 48 Hz. Because phase comes from age, each hit starts at phase zero.
                const double sweep = 48.0 * age + (110.0 / 35.0) * (1.0 - std::exp (-age * 35.0));
                kick += std::sin (twoPi * sweep) * std::exp (-age * 9.0) * 0.9;
            }
        }

        // Snare: a 190 Hz body under a burst of coloured noise.
        const double white = noise.next();
        double snare = 0.0;
        for (int s : snares)
        {
            const double age = inLoop - s * eighth;
            if (age >= 0.0 && age < 0.3)
                snare += 0.3 * std::sin (twoPi * 190.0 * age) * std::exp (-age * 25.0) +
                         0.35 * snareTone.process (white) * std::exp (-age * 14.0);
        }

        // Hi-hat on every eighth, accented off-beats: noise minus its own lows.
        const double hatNoise = white - hatTone.process (white);
        // Off-beats decay at 18 per second instead of 40. Halfway through an eighth (0.125 s) that
        // leaves e^-2.25 ≈ 0.105 against e^-5 ≈ 0.007.
        const double hat = hatNoise * std::exp (-inEighth * (eighthIndex % 2 == 1 ? 18.0 : 40.0)) * 2.0;

        // Stabs on the off-beats: a bright square-ish chord, the mix's upper mids.
        double stab = 0.0;
        if (eighthIndex % 2 == 1 && inEighth < 0.12)
        {
            const double envelope = std::exp (-inEighth * 20.0);
            for (const double hz : { noteHz (64), noteHz (71), noteHz (76) })
                for (int h = 1; h <= 15; h += 2)
                    stab += std::sin (twoPi * h * hz * inEighth) / h;
            stab *= envelope * 0.3;
        }

        // Chord: soft sustained triad in the low mids, swelling each bar.
        double chord = 0.0;
        for (int c = 0; c < 3; ++c)
        {
            chordPhase[c] += chordHz[c] / sampleRate;
            chordPhase[c] -= std::floor (chordPhase[c]);
            chord += std::sin (twoPi * chordPhase[c]) + 0.3 * std::sin (2.0 * twoPi * chordPhase[c]);
        }
        // The swell has a 2-second period, one bar, and scales the chord between 0.2 and 1.0 times
        // 0.035.
        chord *= 0.035 * (0.6 + 0.4 * std::sin (twoPi * t / (4.0 * beatSeconds)));

        // Fade in and out over 5 ms so the clip starts and ends without a click.
        const double edge = std::min (1.0, std::min (t, totalSeconds - t) / 0.005);
        const double centre = bass + kick + snare;
        // The channels differ only in the weights of hat, chord and stab, which keeps bass, kick
        // and snare centred.
        clip.setSample (0, i, static_cast<float> (edge * (centre + 0.8 * hat + 1.1 * chord + 0.9 * stab)));
        clip.setSample (1, i, static_cast<float> (edge * (centre + 1.1 * hat + 0.9 * chord + 1.1 * stab)));
    }

    // Normalise to a -6 dBFS peak.
    const float peak = clip.getMagnitude (0, frames);
    if (peak > 0.0f)
        clip.applyGain (0.5f / peak);
    return clip;
}

juce::String writeDemoClip (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // hasFileExtension takes a semicolon-separated list, so any of WAV's extensions passes.
    if (! file.hasFileExtension (wav.getFileExtensions().joinIntoString (";")))
        return "the demo clip is a WAV file: give it a .wav name";
    if (const auto problem = checkWritable (file); problem.isNotEmpty())
        return "cannot write the demo clip: " + problem;

    const auto clip = makeDemoClip (demoSampleRate);

    PendingFile pending (file);
    auto stream = std::make_unique<juce::FileOutputStream> (pending.getTemporary());
    if (! stream->openedOk())
        return "cannot write the demo clip: " + stream->getStatus().getErrorMessage();
    // This raw view stays usable after the writer takes ownership, for flushing and reading the
    // stream's status.
    auto* streamView = stream.get();

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), demoSampleRate, static_cast<unsigned int> (clip.getNumChannels()), demoBitsPerSample, {}, 0));
    if (writer == nullptr)
        return "cannot write the demo clip";
    // Ownership passes only once a writer exists. On the return above, the unique_ptr still
    // deletes the stream.
    stream.release();

    if (! writer->writeFromAudioSampleBuffer (clip, 0, clip.getNumSamples()))
        return "cannot write " + quoted (file) + ": " + streamView->getStatus().getErrorMessage();
    // Flushing before the writer is reset lets a full disk show up as an error before anything is
    // committed.
    if (const auto problem = flushError (*streamView); problem.isNotEmpty())
        return "cannot write " + quoted (file) + ": " + problem;
    // Deleting the writer finishes the header and closes the stream before the rename. On every
    // earlier return, the writer goes before pending, and the uncommitted temporary is deleted.
    writer.reset();
    return pending.commit();
}
} // namespace murkwell
