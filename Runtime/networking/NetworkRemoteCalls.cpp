// Remote calls: the server's relay to the other players, the buffer of calls
// kept for players who join later, and the removal of buffered calls.
#include "Runtime/core/EngineLog.h"
#include "Runtime/networking/NetworkManager.h"

using raknet::BitStream;
using raknet::Packet;
using raknet::SystemAddress;

// Sends one call to each connected player except the excluded address, filtered by group. A failed
// send is reported and the loop goes on, so one bad connection does not keep the call from the
// rest.
void NetworkManager::SendToPlayers(const char* name, const BitStream& parameters, raknet::PacketPriority priority,
                                   const SystemAddress& excluded, const uint64_t* timestamp, int32_t group)
{
    // The loop walks a copy, so a change to m_Players while sending cannot invalidate the
    // iteration.
    const std::vector<NetworkPlayerRecord> players = m_Players;
    for (const NetworkPlayerRecord& player : players)
    {
        if (player.address == excluded || player.disconnected)
            continue;
        // sendingGroups holds one bit per group: group 3 is tested with 1u << 3, which is 8. The
        // range test has to come first because shifting a 32-bit value by 32 or more, or by a
        // negative count, is undefined; a group outside 0 to 31 therefore reaches nobody.
        if (group < 0 || group > 31 || (player.sendingGroups & (1u << group)) == 0)
            continue;
        if (!RPCToPlayer(name, parameters, priority, player.address, timestamp))
            NetworkError(player.relayed ? "Couldn't send RPC function '%s' through proxy\n"
                                        : "Couldn't send RPC function '%s'\n",
                         name);
    }
}

void NetworkManager::Relay(const char* name, int32_t mode, const NetworkViewID& viewID, int32_t group,
                           const uint64_t* timestamp, const SystemAddress& sender, const BitStream& parameters)
{
    // The low two bits of mode name the receivers, and kRPCBuffered is tested separately on the
    // full mode. Buffering thus does not depend on who receives the call now.
    const int32_t receivers = mode & 3;
    NetworkLog(m_DebugLevel, kNetworkDetail, "Relay RPC - name: %s - mode %d - sender %s", name, receivers,
               sender.ToString().c_str());
    if (m_PeerType != kNetworkServer)
        return;
    // The sender is passed as the excluded address in both modes, so the relay does not echo a
    // call back to the player it came from, even for kRPCAll.
    if (receivers == kRPCOthers || receivers == kRPCAll)
        SendToPlayers(name, parameters, raknet::kHighPriority, sender, timestamp, group);
    if ((mode & kRPCBuffered) != 0)
        BufferRPC(name, GetPlayerIDForAddress(sender), viewID, group, parameters);
}

void NetworkManager::BufferRPC(const char* name, int32_t senderID, const NetworkViewID& viewID, int32_t group,
                               const BitStream& parameters)
{
    // The limit is per sender and counted afresh from the buffer, so calls removed by RemoveRPCs
    // free their places at once without a counter to keep in step.
    int32_t held = 0;
    for (const NetworkBufferedRPC& entry : m_RPCBuffer)
        held += entry.senderID == senderID ? 1 : 0;
    if (held >= kMaxBufferedRPCsPerPlayer)
    {
        NetworkError("RPC '%s' of player %d was not buffered: the player already has %d buffered calls, the most a "
                     "player may have.",
                     name, senderID, held);
        return;
    }
    // The entry holds its own name and parameters, because it has to last beyond the message it
    // came from.
    NetworkBufferedRPC entry;
    entry.name = core::string(name);
    entry.viewID = viewID;
    entry.senderID = senderID;
    entry.group = group;
    entry.parameters = parameters;
    m_RPCBuffer.push_back(std::move(entry));
    NetworkLog(m_DebugLevel, kNetworkInfo, "Added RPC '%s' to buffer.", name);
}

// Replays the buffer from the front. BufferRPC appends and RemoveRPCs keeps the order of what
// remains, so a joining player is sent the calls in the order they were buffered. All carry the
// one time taken at the start of the replay, not the time of the original call.
void NetworkManager::SendBufferedRPCs(const NetworkPlayerRecord& player)
{
    const uint64_t time = raknet::GetTimeMS();
    for (const NetworkBufferedRPC& entry : m_RPCBuffer)
        if (!RPCToPlayer(entry.name.c_str(), entry.parameters, raknet::kHighPriority, player.address, &time))
            NetworkError(player.relayed ? "Couldn't send buffered RPCs to proxied client"
                                        : "Couldn't send buffered RPCs to client");
}

// A client does not touch its own buffer but asks the server to do the removal; any other peer
// type edits m_RPCBuffer directly. An entry goes only if its group, view and player all match,
// where an unassigned view ID matches every view and a player ID of -1 every player.
void NetworkManager::RemoveRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType == kNetworkClient)
    {
        m_Scratch.Reset();
        // The order and widths written here must match the reads in ReceiveRemoveRPCs: an 8-bit
        // message type, the player ID, the view ID, then the group mask.
        m_Scratch.WriteUInt8(kNetworkRemoveRPCs);
        m_Scratch.WriteInt32(playerID);
        NetworkViewID::Encode(m_Scratch, viewID);
        m_Scratch.WriteUInt32(groupMask);
        if (m_Peer->Send(m_Scratch, raknet::kHighPriority, raknet::kReliableOrdered, 0, m_ServerAddress, false))
            NetworkLog(m_DebugLevel, kNetworkInfo, "Sent remove RPCs player command to server");
        else
            NetworkError("Failed to send remove RPCs command to network");
        return;
    }
    int32_t removed = 0;
    for (size_t i = 0; i < m_RPCBuffer.size();)
    {
        const NetworkBufferedRPC& entry = m_RPCBuffer[i];
        // The range test guards the shift, so an entry whose group lies outside 0 to 31 is not
        // removed by any mask, not even one with all bits set.
        const bool groupOn = entry.group >= 0 && entry.group < 32 && (groupMask & (1u << entry.group)) != 0;
        const bool viewMatches = viewID.IsUnassigned() || entry.viewID == viewID;
        if (groupOn && viewMatches && (playerID == -1 || playerID == entry.senderID))
        {
            // Logged before the erase, since entry refers to the element about to be removed.
            NetworkLog(m_DebugLevel, kNetworkInfo,
                       "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry.name.c_str(),
                       entry.viewID.ToString().c_str(), entry.senderID, entry.group);
            m_RPCBuffer.erase(m_RPCBuffer.begin() + static_cast<std::ptrdiff_t>(i));
            ++removed;
            // After an erase the next entry has moved into position i, so i stays put; advancing
            // would skip it. With A, B, C and B removed at 1, C is examined next, also at 1.
            continue;
        }
        ++i;
    }
    NetworkLog(m_DebugLevel, kNetworkInfo, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::ReceiveRemoveRPCs(Packet& packet)
{
    if (m_PeerType != kNetworkServer)
    {
        NetworkError("Remove RPCs command from %s ignored: this peer is not a server.",
                     packet.systemAddress.ToString().c_str());
        return;
    }
    BitStream input(packet.data, packet.length);
    int32_t playerID = 0;
    NetworkViewID viewID;
    uint32_t groupMask = 0;
    // The first 8 bits are the message type and are skipped. The reads are chained so that the
    // first failure stops the rest, and nothing is removed on a partly read command.
    if (!input.IgnoreBits(8) || !input.ReadInt32(playerID) || !NetworkViewID::Decode(input, viewID) ||
        !input.ReadUInt32(groupMask))
    {
        NetworkError("Remove RPCs command from %s ignored: the message is too short.",
                     packet.systemAddress.ToString().c_str());
        return;
    }
    // The peer is known to be a server here, so this takes the buffer-editing branch and does not
    // send the command on again.
    RemoveRPCs(playerID, viewID, groupMask);
}
