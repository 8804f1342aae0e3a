#pragma once

#include <juce_core/juce_core.h>

namespace murkwell
{
// A file being written: a hidden temporary sibling of the target, renamed over the
// target by commit() and removed if never committed.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    const juce::File& getTemporary() const noexcept { return temporary; }
    juce::String commit();

private:
    juce::File target, temporary;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// Why a file cannot be written to this path (a missing folder, a folder in the
// way, no permission), or nothing if it looks writable.
juce::String checkWritable (const juce::File& file);

// Whether two paths name one file (the same path, a symbolic or a hard link).
bool isSameFile (const juce::File& a, const juce::File& b);

// The error a stream has met once everything is flushed, or nothing. The flush is
// the last chance to see a full disk before the file is committed.
juce::String flushError (juce::FileOutputStream& stream);

// A path as the messages show it: in double quotes.
juce::String quoted (const juce::File& file);
} // namespace murkwell
