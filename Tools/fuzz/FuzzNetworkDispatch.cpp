// The network manager's handling of what remote peers send, behind a peer of
// this target's own that hands out the input's packets as the kit's peer
// would. The input: one option byte (bit 0: the manager runs a server, else
// it is a client connecting to peer A; bit 1: it uses the relay proxy; bit 2:
// the most detailed log level), then records, each a kind byte, a 16-bit
// little-endian length and that many bytes (cut to what remains):
//   kind & 3 == 0  a notice of the kit (connection accepted, lost, refused
//                  ...): the first byte picks which, the rest follows it;
//   kind & 3 == 1  a message as the sender wrote it; like the kit's peer,
//                  this one hands out only application messages (identifier
//                  127 and up, after an optional timestamp) and remote calls,
//                  and only from a connected peer;
//   kind & 3 == 2  a plug-in message (NAT punch-through), through the attached
//                  plug-ins first;
//   kind & 3 == 3  nothing: one more frame.
// Bits 2-4 of the kind name the sender: peer A, peer B, the proxy, the
// facilitator, or a stranger. The manager runs one frame after each record.
// Scene views (owner 0) are registered, so state updates have a view to land
// on: ID 1 observes a transform, ID 2 a rigid body, ID 3 an animation
// with one clip (one state to unpack) and ID 4 a script component whose
// OnSerializeNetworkView reads its state from the stream. Nothing a peer sends may crash the manager
// or make it read outside the packet.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/raknet/RakPeerInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/NetworkView.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/transform/Transform.h"
#include "Tools/fuzz/FuzzScriptWorld.h"
#include "Tools/fuzz/FuzzSupport.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
using raknet::Packet;
using raknet::SystemAddress;

constexpr size_t kFuzzMaxRecords = 64;

const uint8_t kFuzzNotices[] = {
    raknet::kIdConnectionRequestAccepted,
    raknet::kIdConnectionAttemptFailed,
    raknet::kIdAlreadyConnected,
    raknet::kIdNewIncomingConnection,
    raknet::kIdNoFreeIncomingConnections,
    raknet::kIdDisconnectionNotification,
    raknet::kIdConnectionLost,
    raknet::kIdPublicKeyMismatch,
    raknet::kIdConnectionBanned,
    raknet::kIdInvalidPassword,
    raknet::kIdModifiedPacket,
    raknet::kIdPong,
};

SystemAddress FuzzAddress(const char* text)
{
    SystemAddress address;
    if (!address.FromString(text))
        std::abort();
    return address;
}

const SystemAddress& FuzzSender(uint8_t which)
{
    static const SystemAddress s_Senders[] = {FuzzAddress("127.0.0.1|50001"), FuzzAddress("127.0.0.2|50002"),
                                              FuzzAddress("127.0.0.3|50003"), FuzzAddress("127.0.0.4|50004"),
                                              FuzzAddress("127.0.0.5|50005")};
    return s_Senders[which < 4 ? which : 4];
}

// A peer without sockets: what it is given to deliver comes out of Receive
// (through the attached plug-ins first), what it sends is counted, and remote
// calls run from its own table, with this peer as the recipient.
class FuzzPeer final : public raknet::RakPeerInterface
{
public:
    ~FuzzPeer() override { DropQueue(); }

    bool Startup(uint16_t maxConnections, int32_t, const raknet::SocketDescriptor*, uint32_t, int32_t) override
    {
        if (m_Active)
            return false;
        m_Active = true;
        m_MaxPeers = maxConnections;
        return true;
    }
    bool IsActive() const override { return m_Active; }
    void Shutdown(uint32_t, uint8_t, raknet::PacketPriority) override
    {
        m_Active = false;
        m_MaxIncoming = 0;
        m_Connected.clear();
        DropQueue();
    }
    uint16_t GetLocalPort() const override { return m_Active ? 50000 : 0; }
    void SetMaximumIncomingConnections(uint16_t count) override { m_MaxIncoming = count; }
    uint16_t GetMaximumIncomingConnections() const override { return m_MaxIncoming; }
    uint16_t GetMaximumNumberOfPeers() const override { return m_MaxPeers; }
    uint16_t NumberOfConnections() const override { return static_cast<uint16_t>(m_Connected.size()); }
    void SetIncomingPassword(const char* data, uint32_t length) override
    {
        m_Password.assign(data != nullptr ? data : "", data != nullptr ? length : 0);
    }
    std::string GetIncomingPassword() const override { return m_Password; }
    bool Ping(const char*, uint16_t) override { return false; }
    bool Connect(const char* host, uint16_t, const char*, uint32_t, uint32_t, uint32_t) override
    {
        return m_Active && host != nullptr;
    }
    bool IsConnected(const SystemAddress& address) const override { return m_Connected.count(address) != 0; }
    void CloseConnection(const SystemAddress& target, bool, uint8_t, raknet::PacketPriority) override
    {
        m_Connected.erase(target);
    }
    bool RefuseConnection(const SystemAddress& target, uint8_t reason) override
    {
        const bool known = reason == raknet::kIdInvalidPassword || reason == raknet::kIdNoFreeIncomingConnections ||
                           reason == raknet::kIdConnectionBanned || reason == raknet::kIdConnectionAttemptFailed;
        return known && m_Connected.erase(target) != 0;
    }
    SystemAddress GetExternalID() const override { return FuzzAddress("127.0.0.9|50000"); }
    raknet::RakNetGUID GetMyGUID() const override
    {
        raknet::RakNetGUID guid;
        guid.g = 0x1234567890abcdefull;
        return guid;
    }

    Packet* Receive() override
    {
        while (!m_Queue.empty())
        {
            Packet* packet = m_Queue.front();
            m_Queue.pop_front();
            bool kept = true;
            for (raknet::PluginInterface* plugin : std::vector<raknet::PluginInterface*>(m_Plugins))
            {
                if (!plugin->OnReceive(*packet))
                {
                    kept = false;
                    break;
                }
            }
            if (kept)
                return packet;
            delete packet;
        }
        return nullptr;
    }
    void DeallocatePacket(Packet* packet) override { delete packet; }

    bool Send(const raknet::BitStream& stream, raknet::PacketPriority, raknet::PacketReliability, uint8_t,
              const SystemAddress&, bool) override
    {
        return Sent(m_Active && stream.GetNumberOfBitsUsed() != 0);
    }
    bool SendPluginMessage(const raknet::BitStream& stream, raknet::PacketReliability, const SystemAddress&) override
    {
        return Sent(m_Active && stream.GetNumberOfBitsUsed() != 0 && raknet::IsPluginMessage(stream.GetData()[0]));
    }
    void AttachPlugin(raknet::PluginInterface* plugin) override
    {
        for (raknet::PluginInterface* attached : m_Plugins)
            if (attached == plugin)
                return;
        m_Plugins.push_back(plugin);
        plugin->OnAttach(this);
    }
    void DetachPlugin(raknet::PluginInterface* plugin) override
    {
        for (size_t i = 0; i < m_Plugins.size(); ++i)
        {
            if (m_Plugins[i] == plugin)
            {
                m_Plugins.erase(m_Plugins.begin() + static_cast<std::ptrdiff_t>(i));
                plugin->OnDetach(this);
                return;
            }
        }
    }
    void RegisterAsRemoteProcedureCall(const char* name, raknet::RPCFunction function) override
    {
        m_Calls[name] = function;
    }
    void UnregisterAsRemoteProcedureCall(const char* name) override { m_Calls.erase(name); }
    bool RPC(const char*, const raknet::BitStream*, raknet::PacketPriority, raknet::PacketReliability, uint8_t,
             const SystemAddress&, bool, const uint64_t*) override
    {
        return Sent(m_Active);
    }
    bool RPCThroughProxy(const char*, const raknet::BitStream*, raknet::PacketPriority, raknet::PacketReliability,
                         uint8_t, const SystemAddress&, const SystemAddress&, const uint64_t*) override
    {
        return Sent(m_Active);
    }
    bool SendRemoteCallBytes(const uint8_t*, size_t size, raknet::PacketReliability, uint8_t,
                             const SystemAddress&) override
    {
        return Sent(m_Active && size != 0);
    }

    // The call's framing as the kit's peer reads it (name, timestamp bit and
    // time, bit count, bits); the function runs with this peer as recipient.
    bool HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender, std::string& error) override
    {
        raknet::RemoteCallPacket call;
        if (!raknet::ReadRemoteCallPacket(data, length, call, error))
            return false;
        const auto found = m_Calls.find(call.name);
        if (found == m_Calls.end())
        {
            error = "Remote call '" + call.name + "' is not registered";
            return false;
        }
        raknet::RPCParameters rpc = call.ToParameters(sender, found->first.c_str(), this);
        found->second(&rpc);
        return true;
    }

    // A notice of the kit about the sender: connections it reports accepted
    // count as connected from then on, lost ones no longer.
    void DeliverNotice(const SystemAddress& sender, uint8_t identifier, const uint8_t* rest, size_t size)
    {
        if (!m_Active)
            return;
        if (identifier == raknet::kIdConnectionRequestAccepted || identifier == raknet::kIdNewIncomingConnection)
            m_Connected.insert(sender);
        else if (identifier == raknet::kIdDisconnectionNotification || identifier == raknet::kIdConnectionLost)
            m_Connected.erase(sender);
        std::vector<uint8_t> bytes{identifier};
        bytes.insert(bytes.end(), rest, rest + size);
        Queue(sender, std::move(bytes));
    }
    // A message a connected peer sent: only what a remote peer may send gets
    // through, as with the kit's peer.
    void DeliverMessage(const SystemAddress& sender, const uint8_t* data, size_t size)
    {
        if (!m_Active || size == 0 || m_Connected.count(sender) == 0)
            return;
        uint8_t identifier = data[0];
        if (identifier == raknet::kIdTimestamp)
        {
            if (size < 10)
                return;
            identifier = data[9];
        }
        if (identifier != raknet::kIdRemoteCall && identifier < raknet::kIdFirstApplicationMessage)
            return;
        Queue(sender, std::vector<uint8_t>(data, data + size));
    }
    void DeliverPluginMessage(const SystemAddress& sender, const uint8_t* data, size_t size)
    {
        if (!m_Active || size == 0 || !raknet::IsPluginMessage(data[0]))
            return;
        Queue(sender, std::vector<uint8_t>(data, data + size));
    }

    size_t GetSentCount() const { return m_Sent; }

private:
    bool Sent(bool sent)
    {
        m_Sent += sent ? 1 : 0;
        return sent;
    }
    void Queue(const SystemAddress& sender, std::vector<uint8_t> bytes)
    {
        auto* packet = new Packet;
        packet->systemAddress = sender;
        packet->bytes = std::move(bytes);
        packet->data = packet->bytes.data();
        packet->length = static_cast<uint32_t>(packet->bytes.size());
        packet->bitSize = packet->length * 8;
        m_Queue.push_back(packet);
    }
    void DropQueue()
    {
        for (Packet* packet : m_Queue)
            delete packet;
        m_Queue.clear();
    }

    bool m_Active = false;
    uint16_t m_MaxIncoming = 0;
    uint16_t m_MaxPeers = 0;
    std::string m_Password;
    std::set<SystemAddress> m_Connected;
    std::deque<Packet*> m_Queue;
    std::vector<raknet::PluginInterface*> m_Plugins;
    std::map<std::string, raknet::RPCFunction> m_Calls;
    size_t m_Sent = 0;
};

FuzzPeer* s_MadePeer = nullptr;
raknet::RakPeerInterface* MakeFuzzPeer()
{
    s_MadePeer = new FuzzPeer;
    return s_MadePeer;
}

void FuzzStartNetworkWorld()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    FuzzInitializeEngine();
    if (StartHeadlessEngine() == nullptr)
        std::abort();
    // The script's stream calls the network natives.
    RegisterNetworkNatives();
    FuzzStartScriptWorld();
    // Destroyed objects are freed at once, on this thread: a use after free
    // shows with the input that causes it.
    StopBatchDeleteThread();
}
} // namespace

// The engine and the script world start once, before any input, so that the
// leak check tells what they keep until exit from what an input allocates.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzStartNetworkWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartNetworkWorld();
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    size_t at = 1;

    raknet::RakNetworkFactory::SetPeerMaker(&MakeFuzzPeer);
    s_MadePeer = nullptr;
    auto* manager = static_cast<NetworkManager*>(
        Object::Produce(NetworkManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    raknet::RakNetworkFactory::SetPeerMaker(nullptr);
    if (manager == nullptr)
        std::abort();
    manager->Reset();
    FuzzPeer* peer = s_MadePeer;
    if (peer == nullptr || manager->GetPeer() != peer)
        std::abort();
    manager->SetDebugLevel((options & 4) != 0 ? kNetworkDetail : kNetworkAlways);
    manager->SetFacilitatorAddress(FuzzSender(3));
    if ((options & 2) != 0)
    {
        manager->SetUseProxy(true);
        manager->SetProxyAddress(FuzzSender(2));
    }
    if ((options & 1) != 0)
        manager->InitializeServer(8, 0, "127.0.0.1");
    else
        manager->ConnectAsClient("127.0.0.1", 50001, "");

    // The observed objects, each behind a view of its own.
    constexpr size_t kViews = 4;
    const char* const observedClasses[kViews] = {nullptr, "Rigidbody", "Animation", "MonoBehaviour"};
    InstanceID syncedIDs[kViews] = {};
    NetworkView views[kViews];
    AnimationClip* clip = nullptr;
    for (size_t v = 0; v < kViews; ++v)
    {
        GameObject* synced = observedClasses[v] == nullptr
                                 ? CreateGameObjectWithComponents("Synced", {"Transform"})
                                 : CreateGameObjectWithComponents("Synced", {"Transform", observedClasses[v]});
        if (synced == nullptr)
            std::abort();
        syncedIDs[v] = synced->GetInstanceID();
        views[v].m_InstanceID = syncedIDs[v];
        Velto::Component* observed = observedClasses[v] == nullptr ? synced->GetTransform() : nullptr;
        for (size_t c = 0; observed == nullptr && c < synced->GetComponentCount(); ++c)
        {
            Velto::Component* component = synced->GetComponentAtIndex(c);
            if (std::strcmp(component->GetClassName(), observedClasses[v]) == 0)
                observed = component;
        }
        if (observed == nullptr)
            std::abort(); // the observed component was not made
        views[v].m_Observed = observed;
        if (auto* behaviour = ObjectCast<::MonoBehaviour>(observed))
            behaviour->SetScriptClass(FuzzScriptClass());
        if (Animation* animation = ObjectCast<Animation>(observed))
        {
            clip = static_cast<AnimationClip*>(
                Object::Produce(AnimationClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            clip->Reset();
            clip->SetName("Wave");
            clip->SetLegacy(true);
            animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
        }
        manager->AssignViewID(views[v], NetworkViewID::Scene(0, static_cast<uint32_t>(v + 1)));
        manager->RegisterView(views[v]);
    }

    for (size_t record = 0; record < kFuzzMaxRecords && at < size; ++record)
    {
        const uint8_t kind = data[at++];
        size_t length = 0;
        for (int shift = 0; shift < 16 && at < size; shift += 8)
            length |= size_t(data[at++]) << shift;
        length = length < size - at ? length : size - at;
        const uint8_t* body = data + at;
        at += length;
        const SystemAddress& sender = FuzzSender(static_cast<uint8_t>((kind >> 2) & 7));
        switch (kind & 3)
        {
        case 0:
            if (length != 0)
                peer->DeliverNotice(sender, kFuzzNotices[body[0] % sizeof(kFuzzNotices)], body + 1, length - 1);
            break;
        case 1:
            peer->DeliverMessage(sender, body, length);
            break;
        case 2:
            peer->DeliverPluginMessage(sender, body, length);
            break;
        default:
            break;
        }
        manager->NetworkUpdate();
    }

    for (NetworkView& view : views)
        manager->UnregisterView(view);
    manager->Disconnect(0, true);
    DestroyObject(manager);
    // A remote destroy of a view may have taken its game object already.
    for (InstanceID syncedID : syncedIDs)
    {
        if (GameObject* alive = ObjectCast<GameObject>(FindInstanceIDInMemory(syncedID)))
            DestroyObjectWithRules(alive, true);
    }
    if (clip != nullptr)
        DestroyObject(clip);
    return 0;
}
