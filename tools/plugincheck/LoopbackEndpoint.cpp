// Only in the checks' own build of the plug-in, never in the shipped one: the
// update check asks the endpoint the host's environment names, a server the
// check runs on this machine.
#include "UpdateCheck.h"

namespace
{
const bool endpointFromEnvironment = []
{
    const auto base = juce::SystemStats::getEnvironmentVariable ("MURKWELL_CHECK_UPDATE_ENDPOINT", {});

    if (base.isNotEmpty())
        murkwell::update::setEndpointBaseForTesting (base);

    return base.isNotEmpty();
}();
} // namespace
