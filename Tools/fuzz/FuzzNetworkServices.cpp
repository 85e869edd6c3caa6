// What the master server, the proxy and the facilitator send: one selector
// byte, then the message. 0: a host-list reply read into host records; 1: a
// table of the table store; 2: the master server's text and redirect; 3: the
// proxy's relayed-message header and server init reply; 4: a punch-through
// result through the client plug-in (which rewrites a success's sender).
// Every reader must stay inside the bytes it was given.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/raknet/DatabaseTable.h"
#include "Platform/raknet/KitPlugins.h"
#include "Runtime/networking/MasterServerInterface.h"
#include "Runtime/networking/NetworkManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* message = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    switch (selector % 5)
    {
    case 0:
    {
        std::vector<HostData> hosts;
        ParseHostListReply(message, length, "Fuzz", hosts);
        size_t total = 0;
        for (const HostData& host : hosts)
            for (const std::string& address : host.ip)
                total += address.size();
        return total > size * 16 ? 1 : 0;
    }
    case 1:
    {
        raknet::BitStream stream(message, length);
        raknet::DatabaseTable table;
        raknet::ReadDatabaseTable(stream, table);
        std::string name;
        raknet::BitStream names(message, length);
        while (raknet::ReadDatabaseName(names, name))
        {
        }
        return 0;
    }
    case 2:
    {
        std::string text;
        ReadMasterServerText(message, length, text);
        raknet::SystemAddress master;
        raknet::SystemAddress facilitator;
        ReadMasterServerRedirect(message, length, master, facilitator);
        return text.size() > length ? 1 : 0;
    }
    case 3:
    {
        raknet::SystemAddress client;
        uint8_t inner = 0;
        ReadRelayedMessageHeader(message, length, client, inner);
        int32_t version = 0;
        uint16_t port = 0;
        ReadProxyServerInitReply(message, length, version, port);
        return 0;
    }
    default:
    {
        raknet::Packet packet;
        packet.systemAddress.FromString("127.0.0.1|50005");
        packet.bytes.assign(message, message + length);
        packet.data = packet.bytes.data();
        packet.length = length;
        packet.bitSize = length * 8;
        raknet::NatPunchthroughClient client;
        client.SetFacilitator(packet.systemAddress);
        client.OnReceive(packet);
        return packet.length > length ? 1 : 0;
    }
    }
}
