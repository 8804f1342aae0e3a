/*
 * Checks how the plugin saves and restores its settings. A saved block is four fixed bytes, a
 * 32-bit little-endian length, the XML settings text and a zero byte. blockOf builds such blocks
 * by hand, including ones whose length lies, and settings builds the XML text. NotificationCounter
 * listens to every parameter and records which indices a restore reports to the host, so each test
 * checks both the values left behind and which writes were told. Unusable, malformed and random
 * blocks must change no value and notify nobody.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PluginProcessor.h"

namespace
{
// What a new processor writes, 122 characters; with the 8-byte head and the trailing zero that
// makes the 131-byte block.
const std::string defaultXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS mwEnableBottom=\"1\" "
                               "mwEnableWarm=\"0\" mwBottom=\"0.0\" mwWarm=\"0.0\"/>";

// A block in the saved-state envelope around `text`, with an optional length field.
std::vector<char> blockOf (const std::string& text, long long lengthField = -1)
{
    // Four fixed head bytes; a block whose first byte differs is refused (see the wrong magic
    // case).
    std::vector<char> block{ 0x56, 0x43, 0x32, 0x21 };
    // A negative lengthField means the text's own size; any other value is written as given, to
    // test lengths that lie. 0xfffffff0 fits the uint32 but is negative as a signed 32-bit number.
    const auto length =
        static_cast<juce::uint32> (lengthField < 0 ? static_cast<long long> (text.size()) : lengthField);
    // Low byte first: a length of 122 becomes 7a 00 00 00.
    for (int i = 0; i < 4; ++i)
        block.push_back (static_cast<char> ((length >> (8 * i)) & 0xff));
    block.insert (block.end(), text.begin(), text.end());
    // The zero byte is not counted in the length.
    block.push_back (0);
    return block;
}

std::string settings (const std::string& attributes, const std::string& root = "MYPLUGINSETTINGS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + " " + attributes + "/>";
}

// Counts the host notifications the parameters send.
struct NotificationCounter : juce::AudioProcessorParameter::Listener
{
    explicit NotificationCounter (MurkwellAudioProcessor& p)
        : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~NotificationCounter() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }
    // Records each reported parameter's index, in order. Per the cases below: 0 enableBottom, 1
    // enableWarm, 2 bottom, 3 warm.
    void parameterValueChanged (int index, float) override { changes.push_back (index); }
    void parameterGestureChanged (int, bool) override {}

    MurkwellAudioProcessor& processor;
    std::vector<int> changes;
};

struct Values
{
    bool enableBottom, enableWarm;
    float bottom, warm;
};

Values valuesOf (const MurkwellAudioProcessor& p)
{
    return { p.enableBottom->get(), p.enableWarm->get(), p.bottom->get(), p.warm->get() };
}

// All four differ from the defaults, so a restore that resets anything shows up. 0.777 later saves
// as 0.7770000100135803, once widened to double.
void setNonDefaults (MurkwellAudioProcessor& p)
{
    p.enableBottom->setValueNotifyingHost (0.0f);
    p.enableWarm->setValueNotifyingHost (1.0f);
    p.bottom->setValueNotifyingHost (0.3f);
    p.warm->setValueNotifyingHost (0.777f);
}

void expectValues (const MurkwellAudioProcessor& p, const Values& v, const std::string& what)
{
    const auto now = valuesOf (p);
    EXPECT_EQ (now.enableBottom, v.enableBottom) << what;
    EXPECT_EQ (now.enableWarm, v.enableWarm) << what;
    // Exact float comparison: a restore that changes nothing must leave the very same floats.
    EXPECT_EQ (now.bottom, v.bottom) << what;
    EXPECT_EQ (now.warm, v.warm) << what;
}
} // namespace

TEST (State, NewInstanceSavesTheDefault131ByteBlock)
{
    MurkwellAudioProcessor p;
    juce::MemoryBlock saved;
    saved.setSize (1000, true); // old contents are discarded
    p.getStateInformation (saved);

    const auto expected = blockOf (defaultXml);
    // The pre-filled 1000 bytes are gone: the block holds just the 131 bytes of the save.
    ASSERT_EQ (saved.getSize(), 131u);
    ASSERT_EQ (expected.size(), 131u);
    EXPECT_EQ (std::memcmp (saved.getData(), expected.data(), 131), 0);
    // Byte 4 is the low byte of the length: 122 text bytes, 0x7a.
    EXPECT_EQ (static_cast<const unsigned char*> (saved.getData())[4], 0x7a);

    // A second save of the same state gives identical bytes.
    juce::MemoryBlock again;
    p.getStateInformation (again);
    EXPECT_EQ (saved, again);
}

TEST (State, AmountsAreWrittenAsWidenedFloats)
{
    MurkwellAudioProcessor p;
    setNonDefaults (p);
    p.bottom->setValueNotifyingHost (0.5f);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    // Skips the 8-byte head and drops the trailing zero, leaving only the XML text.
    const auto text = std::string (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
    // 0.5 is exact as a float and prints short. The float nearest 0.777, widened to double, prints
    // with all its digits.
    EXPECT_EQ (text,
               settings ("mwEnableBottom=\"0\" mwEnableWarm=\"1\" mwBottom=\"0.5\" mwWarm=\"0.7770000100135803\""));
}

TEST (State, RestoringASavedBlockRestoresEverythingSilently)
{
    MurkwellAudioProcessor source;
    setNonDefaults (source);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    MurkwellAudioProcessor target;
    target.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    expectValues (target, valuesOf (source), "restored");

    NotificationCounter counter (target);
    // The second restore of the same block finds every value already equal, so nothing is written
    // and no listener is told.
    target.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_TRUE (counter.changes.empty());
}

TEST (State, UnusableBlocksChangeNothingAndNotifyNobody)
{
    const auto valid = blockOf (settings ("mwEnableBottom=\"1\" mwEnableWarm=\"0\" mwBottom=\"0.9\" mwWarm=\"0.1\""));
    std::vector<std::pair<std::string, std::vector<char>>> cases;
    // Prefixes of 0 to 8 bytes: none reaches past the head into the text.
    for (size_t size = 0; size <= 8; ++size)
        cases.push_back ({ "size " + std::to_string (size),
                           std::vector<char> (valid.begin(), valid.begin() + static_cast<long> (size)) });
    auto wrongMagic = valid;
    wrongMagic[0] = 0x57;
    cases.push_back ({ "wrong magic", wrongMagic });
    // A zero length leaves no text to read, though the text bytes still follow.
    cases.push_back ({ "length 0", blockOf (settings ("mwBottom=\"0.9\""), 0) });
    cases.push_back ({ "negative length", blockOf (settings ("mwBottom=\"0.9\""), 0xfffffff0LL) });
    cases.push_back ({ "not xml", blockOf ("mwBottom=0.9") });
    cases.push_back ({ "unterminated tag", blockOf ("<MYPLUGINSETTINGS mwBottom=\"0.9\"") });
    // Found by fuzzing: the XML reader alone never returns on this one.
    cases.push_back (
        { "'<' inside a tag", blockOf ("<MYPLUGINSETTINGS mwBottom=\"0.9\"><B< Y*T<?\"?> P></MYPLUGINSETTINGS>") });
    cases.push_back ({ "text ending in '&'", blockOf ("<MYPLUGINSETTINGS mwBottom=\"0.9\">C&") });
    cases.push_back ({ "unterminated attribute", blockOf ("<MYPLUGINSETTINGS mwBottom=\"0.9/>") });
    cases.push_back ({ "other root", blockOf (settings ("mwBottom=\"0.9\"", "OTHERSETTINGS")) });
    cases.push_back ({ "zero byte first", blockOf (std::string (1, '\0') + settings ("mwBottom=\"0.9\"")) });
    cases.push_back ({ "overlong utf-8", blockOf ("<MYPLUGINSETTINGS mwBottom=\"0.9\" x=\"\xe0\x92\x88\"/>") });
    cases.push_back ({ "invalid utf-8", blockOf ("<MYPLUGINSETTINGS mwBottom=\"0.9\" x=\"\xff\xfe\"/>") });
    cases.push_back ({ "nested only", blockOf ("<a><MYPLUGINSETTINGS mwBottom=\"0.9\"/></a>") });
    auto nested = [] (int depth)
    {
        std::string open, close;
        for (int i = 0; i < depth; ++i)
            open += "<a>", close += "</a>";
        return "<MYPLUGINSETTINGS mwBottom=\"0.9\">" + open + close + "</MYPLUGINSETTINGS>";
    };
    cases.push_back ({ "nested nine deep", blockOf (nested (8)) });
    // Deep enough to overflow the stack of the XML reader's recursion.
    cases.push_back ({ "300000 deep", blockOf (nested (300000)) });

    // Each case starts from a fresh processor set to non-default values; after the restore, both
    // the values and the empty notification list must hold.
    for (const auto& [name, bytes] : cases)
    {
        MurkwellAudioProcessor p;
        setNonDefaults (p);
        const auto before = valuesOf (p);
        NotificationCounter counter (p);
        p.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
        expectValues (p, before, name);
        EXPECT_TRUE (counter.changes.empty()) << name;
    }
}

TEST (State, RestoreRulesForTextAndValues)
{
    const auto warmHalf = settings ("mwWarm=\"0.5\"");
    // Each case starts from a new processor's defaults. The root name matches in any case, but
    // attribute names must match exactly. An enable value reads as on for a nonzero number, and as
    // off for text that is no number. Amounts clamp to 0..1 and snap to the 0.001 grid, and a
    // numeric prefix counts. Any NaN reads as zero. The text ends at the length or the first zero
    // byte, whichever comes first.
    const struct
    {
        const char* name;
        std::vector<char> block;
        Values expected;
        std::vector<int> notified;
    } cases[] = {
        // Starting point for every case: bottom on, warm off, 0.0, 0.0.
        { "lower-case root",
          blockOf (settings ("mwWarm=\"0.5\"", "mypluginsettings")),
          { true, false, 0.0f, 0.5f },
          { 3 } },
        { "attribute case differs",
          blockOf (settings ("mwbottom=\"0.5\" MWWARM=\"0.5\"")),
          { true, false, 0.0f, 0.0f },
          {} },
        { "enable 0.2 and -1",
          blockOf (settings ("mwEnableBottom=\"0.2\" mwEnableWarm=\"-1\"")),
          { true, true, 0.0f, 0.0f },
          { 1 } },
        { "enable true and empty",
          blockOf (settings ("mwEnableBottom=\"true\" mwEnableWarm=\"\"")),
          { false, false, 0.0f, 0.0f },
          { 0 } },
        { "above range",
          blockOf (settings ("mwBottom=\"7.5\" mwWarm=\"1e999\"")),
          { true, false, 1.0f, 1.0f },
          { 2, 3 } },
        // -3 is judged different from 0.0 before it is snapped, so Warm is written (to 0.0).
        { "between steps",
          blockOf (settings ("mwBottom=\"0.12345\" mwWarm=\"-3\"")),
          { true, false, 0.123f, 0.0f },
          { 2, 3 } },
        { "junk amount",
          blockOf (settings ("mwBottom=\"abc\" mwWarm=\" 0.25xyz\"")),
          { true, false, 0.0f, 0.25f },
          { 3 } },
        { "not a number",
          blockOf (settings ("mwEnableBottom=\"nan\" mwEnableWarm=\"NaN\" mwBottom=\"nan\" mwWarm=\"-NaN\"")),
          { false, false, 0.0f, 0.0f },
          { 0 } },
        // One step of the 0.001 grid is a change, written and told to the host.
        { "one step up",
          blockOf (settings ("mwBottom=\"0.001\" mwWarm=\"0.0\"")),
          { true, false, 0.001f, 0.0f },
          { 2 } },
        { "only warm", blockOf (settings ("mwWarm=\"0.75\"")), { true, false, 0.0f, 0.75f }, { 3 } },
        { "length beyond the data", blockOf (settings ("mwWarm=\"0.5\""), 100000), { true, false, 0.0f, 0.5f }, { 3 } },
        // What follows the length is not part of the text, whatever it holds.
        { "length shorter than the data",
          blockOf (warmHalf + " <junk \x01\xff", static_cast<long long> (warmHalf.size())),
          { true, false, 0.0f, 0.5f },
          { 3 } },
        { "text cut at a zero byte",
          blockOf (settings ("mwWarm=\"0.5\"") + std::string (1, '\0') + "garbage"),
          { true, false, 0.0f, 0.5f },
          { 3 } },
    };
    for (const auto& c : cases)
    {
        MurkwellAudioProcessor p;
        NotificationCounter counter (p);
        p.setStateInformation (c.block.data(), static_cast<int> (c.block.size()));
        const auto v = valuesOf (p);
        EXPECT_EQ (v.enableBottom, c.expected.enableBottom) << c.name;
        EXPECT_EQ (v.enableWarm, c.expected.enableWarm) << c.name;
        // EXPECT_NEAR because a snapped amount such as 0.123 is the grid's float, not necessarily
        // the literal's.
        EXPECT_NEAR (v.bottom, c.expected.bottom, 1e-6f) << c.name;
        EXPECT_NEAR (v.warm, c.expected.warm, 1e-6f) << c.name;
        // The indices written, in order; an empty list means the restore wrote nothing.
        EXPECT_EQ (counter.changes, c.notified) << c.name;
    }
}

// An amount is written only when it is not approximately equal to the parameter's
// value as floats: within the smallest normal float, or within one float epsilon of
// the larger magnitude. At the top of the range one grid step is a hair under 0.001
// as floats, and epsilon times the value is all the slack there is.
TEST (State, AmountsNearTheTopAreWrittenOnlyWhenTheyReallyDiffer)
{
    // 1.0 and 0.999 as the parameter stores them.
    auto storedAs = [] (float value)
    {
        MurkwellAudioProcessor p;
        p.bottom->setValueNotifyingHost (value);
        return p.bottom->get();
    };
    // The floats the parameter really holds after snapping to the grid; the cases compare against
    // these exactly.
    const float one = storedAs (1.0f), nearOne = storedAs (0.999f);

    auto floatSteps = [] (float from, int steps)
    {
        // nextafter toward 2.0 moves one representable float up per step, toward 0.0 one down.
        for (; steps > 0; --steps)
            from = std::nextafter (from, 2.0f);
        for (; steps < 0; ++steps)
            from = std::nextafter (from, 0.0f);
        return from;
    };
    auto exactText = [] (float value)
    {
        std::ostringstream text;
        // 17 significant digits print a double so that it reads back as the same double, and so as
        // the same float.
        text << std::setprecision (17) << static_cast<double> (value);
        return text.str();
    };

    const struct
    {
        const char* name;
        float start;
        std::string restored;
        bool written;
        float expected;
    } cases[] = {
        { "0.999 over 1.0", one, "0.999", true, nearOne },
        { "1.0 over 0.999", nearOne, "1.0", true, one },
        { "one float step below 1.0", one, exactText (floatSteps (one, -1)), false, one },
        // Epsilon below 1.0 is epsilon times the larger value: still equal.
        { "epsilon below 1.0", one, exactText (floatSteps (one, -2)), false, one },
        // The nearest float to 0.999 is not the float the 0.001 grid gives.
        { "0.999 over the parameter's 0.999", nearOne, "0.999", false, nearOne },
        // Epsilon away from 0.999 is more than epsilon times 0.999: written, and
        // snapped back onto the same grid step.
        { "epsilon above the parameter's 0.999", nearOne, exactText (floatSteps (nearOne, 2)), true, nearOne },
        { "epsilon below the parameter's 0.999", nearOne, exactText (floatSteps (nearOne, -2)), true, nearOne },
    };
    for (const auto& c : cases)
    {
        MurkwellAudioProcessor p;
        p.bottom->setValueNotifyingHost (c.start);
        p.warm->setValueNotifyingHost (c.start);
        // Both amounts share the start value, so every case checks bottom and warm together; the
        // assertion holds only if start is a value the parameter keeps exactly.
        ASSERT_EQ (p.bottom->get(), c.start) << c.name;

        NotificationCounter counter (p);
        const auto block = blockOf (settings ("mwBottom=\"" + c.restored + "\" mwWarm=\"" + c.restored + "\""));
        p.setStateInformation (block.data(), static_cast<int> (block.size()));
        EXPECT_EQ (p.bottom->get(), c.expected) << c.name;
        EXPECT_EQ (p.warm->get(), c.expected) << c.name;
        // Either both amounts are written, reported as 2 then 3, or neither is.
        EXPECT_EQ (counter.changes, (c.written ? std::vector<int>{ 2, 3 } : std::vector<int>{})) << c.name;
    }
}

TEST (State, NotANumberReadsAsZeroWhateverWasSet)
{
    MurkwellAudioProcessor p;
    setNonDefaults (p);
    NotificationCounter counter (p);
    const auto block = blockOf (settings ("mwEnableWarm=\"nan\" mwBottom=\"nan\" mwWarm=\"NAN\""));
    p.setStateInformation (block.data(), static_cast<int> (block.size()));
    // Every spelling of NaN reads as zero. enableWarm turns off, and bottom and warm go from 0.3
    // and 0.777 to 0.0, each reported; enableBottom, already off and absent from the block, is
    // untouched.
    expectValues (p, { false, false, 0.0f, 0.0f }, "not a number");
    EXPECT_EQ (counter.changes, (std::vector<int>{ 1, 2, 3 }));
}

TEST (State, RandomBytesNeverChangeTheSettings)
{
    // Fixed seed, so every run tries the same 2000 blocks.
    std::mt19937 random (1234);
    MurkwellAudioProcessor p;
    setNonDefaults (p);
    const auto before = valuesOf (p);
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<char> bytes (static_cast<size_t> (random() % 200));
        for (auto& b : bytes)
            b = static_cast<char> (random());
        // Every other block longer than 8 bytes gets the right head bytes, so reading goes on with
        // a random length and random text.
        if (round % 2 == 0 && bytes.size() > 8)
        {
            const char magic[] = { 0x56, 0x43, 0x32, 0x21 };
            std::copy (magic, magic + 4, bytes.begin());
        }
        // One processor across all rounds: after all 2000 blocks the values must still be the ones
        // set at the start.
        p.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }
    expectValues (p, before, "after random blocks");
}
