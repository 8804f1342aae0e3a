#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace murkwell
{
juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    const auto pathA = fs::weakly_canonical (fs::path (a.getFullPathName().toStdString()), ea);
    const auto pathB = fs::weakly_canonical (fs::path (b.getFullPathName().toStdString()), eb);
    if (! ea && ! eb && pathA == pathB)
        return true;

    // Hard links: two names, one file.
    std::error_code ec;
    return a.existsAsFile() && b.existsAsFile() && fs::equivalent (pathA, pathB, ec) && ! ec;
}

juce::String flushError (juce::FileOutputStream& stream)
{
    stream.flush();
    if (stream.getStatus().failed())
        return stream.getStatus().getErrorMessage();
    return {};
}

juce::String checkWritable (const juce::File& file)
{
    if (file.isDirectory())
        return quoted (file) + " is a folder";

    const auto folder = file.getParentDirectory();
    if (! folder.exists())
        return "the folder " + quoted (folder) + " does not exist";
    if (! folder.isDirectory())
        return quoted (folder) + " is not a folder";
    if (! folder.hasWriteAccess())
        return "no permission to write in " + quoted (folder);
    // The new file replaces the old one by a rename, which a read-only file would
    // not stop: ask for the permission it would have needed.
    if (file.existsAsFile() && ! file.hasWriteAccess())
        return quoted (file) + " is read-only";
    return {};
}

PendingFile::PendingFile (const juce::File& targetFile)
    : target (targetFile)
    , temporary (targetFile.getParentDirectory().getNonexistentChildFile ("." + targetFile.getFileName() + ".partial",
                                                                          {}, false))
{
}

PendingFile::~PendingFile()
{
    if (! committed)
        temporary.deleteFile();
}

juce::String PendingFile::commit()
{
    // rename() replaces the target in one step: readers see the old file or the
    // new one, never a mix.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return "cannot write " + quoted (target) + ": " + juce::String (std::strerror (errno));
    committed = true;
    return {};
}
} // namespace murkwell
