#include "PluginLoader.h"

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
            const juce::FileSearchPath folder (bundle.getParentDirectory().getFullPathName());
            for (const auto& uri : format->searchPathsForPlugins (folder, false, false))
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
