/*
 * Keeps one process-wide set of service end points and fills it from the command line when it is
 * first asked for. The getter starts the argument reader, which hands each value to the parser;
 * the parser writes to an end point only once the whole text has been accepted.
 */
#include "Runtime/networking/NetworkEndpoints.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/networking/NetworkManager.h"

namespace
{
NetworkEndpointSettings s_Endpoints;
bool s_ArgumentsRead = false;
} // namespace

bool NetworkEndpoint::Resolve(raknet::SystemAddress& address) const
{
    return address.FromHostName(host.c_str(), port);
}

NetworkEndpointSettings& GetNetworkEndpointSettings()
{
    // The player registers its services before it parses its arguments: they
    // are read on first use, which comes after.
    if (!s_ArgumentsRead)
        ReadNetworkEndpointArguments();
    return s_Endpoints;
}

void ResetNetworkEndpointSettings()
{
    // The read flag stays set, so arguments that were already read are not applied again after a
    // reset.
    s_Endpoints = NetworkEndpointSettings();
}

bool ParseNetworkEndpoint(const char* text, NetworkEndpoint& endpoint)
{
    if (text == nullptr)
        return false;
    // Splitting at the last colon lets the host hold colons itself: "a:b:80" gives host "a:b" and
    // port 80.
    const char* colon = std::strrchr(text, ':');
    if (colon == nullptr || colon == text || colon[1] == '\0')
        return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(colon + 1, &end, 10);
    // "80x" fails because the parse stops at the x. 65536 must fail here, since the cast below
    // would turn it into 0.
    if (*end != '\0' || port == 0 || port > 65535)
        return false;
    endpoint.host.assign(text, static_cast<size_t>(colon - text));
    endpoint.port = static_cast<uint16_t>(port);
    return true;
}

void ReadNetworkEndpointArguments()
{
    // Set first, so that a getter call made during the reading does not start it again.
    s_ArgumentsRead = true;
    const struct
    {
        const char* option;
        NetworkEndpoint* endpoint;
    } options[] = {{"network.master_server", &s_Endpoints.masterServer},
                   {"network.facilitator", &s_Endpoints.facilitator},
                   {"network.proxy", &s_Endpoints.proxy},
                   {"network.tester", &s_Endpoints.tester}};
    for (const auto& option : options)
    {
        if (!HasCommandLineOption(option.option))
            continue;
        const core::string value = GetFirstCommandLineValue(option.option);
        if (!ParseNetworkEndpoint(value.c_str(), *option.endpoint))
            NetworkError("The argument -%s needs host:port with a port from 1 to 65535, not '%s'; the setting is "
                         "unchanged.",
                         option.option, value.c_str());
    }
}
