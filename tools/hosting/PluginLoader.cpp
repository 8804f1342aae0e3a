#include "PluginLoader.h"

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
} // namespace

namespace PluginLoader
{
void addHostingFormats (juce::AudioPluginFormatManager& manager)
{
    manager.addFormat (new juce::VST3PluginFormat());
    manager.addFormat (new juce::LV2PluginFormat());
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
            format->findAllTypesForFile (found, bundle.getFullPathName());
        }
        else if (format->getName() == "LV2" && bundle.hasFileExtension ("lv2"))
        {
            // LV2 plug-ins are known by URI: load the bundle's folder into the
            // format's world, then describe every plug-in it now knows.
            // The world knows every installed plug-in too, so keep to the ones
            // this bundle declares.
            const juce::FileSearchPath folder (bundle.getParentDirectory().getFullPathName());
            const auto declared = pluginUrisInBundle (bundle);
            for (const auto& uri : format->searchPathsForPlugins (folder, false, false))
                if (declared.isEmpty() || declared.contains (uri))
                    format->findAllTypesForFile (found, uri);
        }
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
