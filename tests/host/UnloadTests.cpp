#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "PluginLoader.h"

// A host that closes the window and the last instance and unloads the library at
// once (LV2 hosts do) while the editor's update check still waits for an answer.
// The check must not outlive the library's code.
namespace
{
using murkwell::test::LoopbackHttpServer;

// Sends the process's HTTPS requests through a proxy on loopback, the way a user's
// proxy settings would; the plug-in's compiled-in endpoint stays as it is.
class ScopedHttpsProxy
{
public:
    explicit ScopedHttpsProxy (const std::string& address)
    {
        for (const char* name : { "https_proxy", "HTTPS_PROXY" })
            ::setenv (name, address.c_str(), 1);
        for (const char* name : { "no_proxy", "NO_PROXY" })
            ::unsetenv (name);
    }

    ~ScopedHttpsProxy()
    {
        for (const char* name : { "https_proxy", "HTTPS_PROXY" })
            ::unsetenv (name);
    }
};

// Whether a file is mapped into this process.
bool isMapped (const juce::File& library)
{
    std::ifstream maps ("/proc/self/maps");
    const auto path = library.getLinkedTarget().getFullPathName().toStdString();
    for (std::string line; std::getline (maps, line);)
        if (line.find (path) != std::string::npos)
            return true;
    return false;
}

juce::File libraryIn (const juce::File& lv2Bundle)
{
    return lv2Bundle.findChildFiles (juce::File::findFiles, false, "*.so").getFirst();
}
} // namespace

TEST (HostedPluginUnload, UnloadingWithAnUpdateCheckWaitingIsSafe)
{
    // Accepts the request (here, the proxy's CONNECT) and never answers.
    LoopbackHttpServer silent ([] (const std::string&) { return LoopbackHttpServer::Reply::silence(); });
    ASSERT_TRUE (silent.isListening());
    ScopedHttpsProxy proxy (silent.baseAddress());

    const juce::File bundle (MURKWELL_LV2_BUNDLE);
    const auto library = libraryIn (bundle);
    ASSERT_TRUE (library.existsAsFile());

    {
        juce::AudioPluginFormatManager manager;
        PluginLoader::addHostingFormats (manager);
        auto loaded = PluginLoader::load (manager, bundle, 48000.0, 512);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        ASSERT_TRUE (isMapped (library));

        std::unique_ptr<juce::AudioProcessorEditor> editor (loaded.instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (murkwell::test::pumpUntil ([&silent] { return ! silent.requests().empty(); }, 5000));

        editor.reset();
        loaded.instance.reset();
    }

    // The library is gone, and the request it left waiting would have timed out by
    // now: a thread of it still running would crash the process here.
    EXPECT_FALSE (isMapped (library));
    murkwell::test::pumpFor (4500);
}
