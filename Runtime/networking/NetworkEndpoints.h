#pragma once
// The end points of the network services: master server, NAT facilitator,
// relay proxy and connection tester. Each is a setting: a host name (the
// defaults lie under the reserved ".invalid" domain, so a stray default
// reaches no one) and a port. The player reads them from its arguments
// ("-network.master_server host:port", "-network.facilitator",
// "-network.proxy", "-network.tester"); tests set them directly.
//
// The arguments are read on the first use of the settings. Main thread only.
#include <cstdint>
#include <string>

#include "Platform/raknet/RakNetTypes.h"

struct NetworkEndpoint
{
    std::string host;
    uint16_t port = 0;
    // The address of host and port (a name is resolved); false when it does
    // not resolve.
    bool Resolve(raknet::SystemAddress& address) const;
};

struct NetworkEndpointSettings
{
    NetworkEndpoint masterServer{"masterserver.velto.invalid", 23466};
    NetworkEndpoint facilitator{"facilitator.velto.invalid", 50005};
    NetworkEndpoint proxy{"proxy.velto.invalid", 10746};
    NetworkEndpoint tester{"tester.velto.invalid", 10737};
};

// The settings, with the arguments read on the first call.
NetworkEndpointSettings& GetNetworkEndpointSettings();
// Back to the defaults above.
void ResetNetworkEndpointSettings();
// Reads the four arguments; a value that is not "host:port" with a port of
// 1 to 65535 is reported and leaves the setting as it was.
void ReadNetworkEndpointArguments();
// "host:port" into the end point; false (unchanged) for anything else.
bool ParseNetworkEndpoint(const char* text, NetworkEndpoint& endpoint);
