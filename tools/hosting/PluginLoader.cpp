#include "PluginLoader.h"

#include <cstdlib>
#include <optional>
#include <string>

// LV2 is hosted where the plug-in is built as LV2 (not on Windows).
#if JUCE_PLUGINHOST_LV2
namespace
{
// The URIs of the plug-ins an LV2 bundle declares: every subject "<uri>" that the
// manifest says "a lv2:Plugin" of.
juce::StringArray pluginUrisInBundle (const juce::File& bundle)
{
    juce::StringArray uris;
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    juce::String subject;
    for (const auto& line : juce::StringArray::fromLines (manifest))
    {
        const auto trimmed = line.trim();
        if (trimmed.startsWithChar ('<'))
            subject = trimmed.substring (1).upToFirstOccurrenceOf (">", false, false);
        if (trimmed.contains ("a lv2:Plugin") && subject.isNotEmpty())
            uris.addIfNotAlreadyThere (subject);
    }
    return uris;
}

// HOME set to another folder for as long as this lives.
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& folder)
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous)
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

private:
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

// A bundle outside `bundle` in the LV2 host's system folders that declares one of
// `uris`: the one that would be loaded in its place.
juce::File installedCopyOf (const juce::File& bundle, const juce::StringArray& uris, juce::AudioPluginFormat& lv2)
{
    const auto homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
    const auto folders = lv2.getDefaultLocationsToSearch();
    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        const auto folder = folders[i];
        if (folder == homeFolder || ! folder.isDirectory())
            continue;
        for (const auto& other : folder.findChildFiles (juce::File::findDirectories, false, "*.lv2"))
        {
            if (other == bundle || other.getLinkedTarget() == bundle.getLinkedTarget())
                continue;
            for (const auto& uri : pluginUrisInBundle (other))
                if (uris.contains (uri))
                    return other;
        }
    }
    return {};
}
} // namespace
#endif

namespace PluginLoader
{
void addHostingFormats (juce::AudioPluginFormatManager& manager)
{
    manager.addFormat (new juce::VST3PluginFormat());
#if JUCE_PLUGINHOST_LV2

    // JUCE's LV2 host reads every bundle in ~/.lv2 and the system's LV2 folders as
    // it starts, and the first bundle read that declares a URI is the one loaded:
    // a copy installed in the home folder would stand in for the bundle asked for.
    // So the LV2 host starts with a home folder that holds no plug-ins.
    const ScopedHome emptyHome (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("murkwell-no-home", {}, false));
    manager.addFormat (new juce::LV2PluginFormat());
#endif
}

Result load (juce::AudioPluginFormatManager& manager, const juce::File& bundle, double sampleRate, int blockSize,
             const juce::String& pluginName)
{
    Result result;
    if (! bundle.exists())
    {
        result.error = "No plug-in at " + bundle.getFullPathName();
        return result;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : manager.getFormats())
    {
        if (format->getName() == "VST3" && bundle.hasFileExtension ("vst3"))
        {
#if JUCE_WINDOWS
            // JUCE 7's VST3 host on Windows takes the DLL inside a bundle, not its folder.
            const auto binary =
                bundle.isDirectory()
                    ? bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName())
                    : bundle;
            format->findAllTypesForFile (found, binary.getFullPathName());
#else
            format->findAllTypesForFile (found, bundle.getFullPathName());
#endif
        }
#if JUCE_PLUGINHOST_LV2
        else if (format->getName() == "LV2" && bundle.hasFileExtension ("lv2"))
        {
            // LV2 plug-ins are known by URI: load the bundle's folder into the
            // format's world, then describe every plug-in it now knows.
            // The world knows every installed plug-in too, so keep to the ones
            // this bundle declares.
            const juce::FileSearchPath folder (bundle.getParentDirectory().getFullPathName());
            const auto declared = pluginUrisInBundle (bundle);
            if (const auto copy = installedCopyOf (bundle, declared, *format); copy != juce::File())
            {
                result.error = "An installed copy of this plug-in (" + copy.getFullPathName() +
                               ") would be loaded in place of " + bundle.getFullPathName();
                return result;
            }
            for (const auto& uri : format->searchPathsForPlugins (folder, false, false))
                if (declared.isEmpty() || declared.contains (uri))
                    format->findAllTypesForFile (found, uri);
        }
#endif
    }

    for (int i = found.size(); --i >= 0;)
        if (pluginName.isNotEmpty() && found[i]->name != pluginName)
            found.remove (i);

    if (found.isEmpty())
    {
        result.error = "No plug-in found in " + bundle.getFullPathName();
        return result;
    }

    result.description = *found.getFirst();
    result.instance = manager.createPluginInstance (result.description, sampleRate, blockSize, result.error);
    return result;
}
} // namespace PluginLoader
