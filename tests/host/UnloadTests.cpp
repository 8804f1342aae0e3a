#include <gtest/gtest.h>

#include <chrono>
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

// How long a step took, with the step done inside.
template <typename Step>
std::chrono::milliseconds timed (Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
}

// Closing the window, deleting the instance and unloading the library each return at
// once, although the check still waits on a silent server: nothing waits for it. Its
// request is cancelled with the window, and its thread keeps the library's code
// mapped until it has left it (JUCE's libcurl back end notices a cancel at its next
// wait on the socket, within a second), then lets it go.
TEST (HostedPluginUnload, UnloadingWithAnUpdateCheckWaitingIsSafe)
{
    constexpr auto stepLimit = std::chrono::milliseconds (500);

    // Accepts the request (here, the proxy's CONNECT) and never answers.
    LoopbackHttpServer silent ([] (const std::string&) { return LoopbackHttpServer::Reply::silence(); });
    ASSERT_TRUE (silent.isListening());
    ScopedHttpsProxy proxy (silent.baseAddress());

    const juce::File bundle (MURKWELL_LV2_BUNDLE);
    const auto library = libraryIn (bundle);
    ASSERT_TRUE (library.existsAsFile());

    auto manager = std::make_unique<juce::AudioPluginFormatManager>();
    PluginLoader::addHostingFormats (*manager);
    auto loaded = PluginLoader::load (*manager, bundle, 48000.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    ASSERT_TRUE (isMapped (library));

    std::unique_ptr<juce::AudioProcessorEditor> editor (loaded.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (murkwell::test::pumpUntil ([&silent] { return ! silent.requests().empty(); }, 5000));

    EXPECT_LT (timed ([&editor] { editor.reset(); }), stepLimit) << "closing the window";
    EXPECT_LT (timed ([&loaded] { loaded.instance.reset(); }), stepLimit) << "deleting the instance";
    EXPECT_LT (timed ([&manager] { manager.reset(); }), stepLimit) << "unloading the library";

    // The library goes as soon as the cancelled check has left its code.
    EXPECT_TRUE (murkwell::test::pumpUntil ([&library] { return ! isMapped (library); }, 1500));

    // By now the request would have timed out: a thread of it still running in the
    // library's code would crash the process here.
    murkwell::test::pumpFor (4500);
}
