// The receiving side of network instantiation and destruction: a prefab named
// by its asset GUID copied at a place, its network views given the call's view
// IDs and its scripts told through "OnNetworkInstantiate"; a view's game
// object destroyed. A server passes both calls on to the other players.
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/NetworkRPCInvoke.h"
#include "Runtime/networking/StatePacker.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/transform/ObjectInstantiation.h"
#include "Runtime/transform/Transform.h"

using raknet::BitStream;

namespace
{
constexpr const char* kNetworkInstantiate = "__RPCNetworkInstantiate";
constexpr const char* kNetworkDestroy = "__RPCNetworkDestroy";
constexpr uint8_t kWholeGameObject = 255;

std::vector<NetworkViewCarrierFunction>& Carriers()
{
    static std::vector<NetworkViewCarrierFunction> s_Carriers;
    return s_Carriers;
}

// Components of the game object in order, then each child's, depth first.
void CollectComponents(GameObject& gameObject, std::vector<Velto::Component*>& out)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        out.push_back(gameObject.GetComponentAtIndex(i));
    if (Transform* transform = gameObject.GetTransform())
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i)->GetGameObject())
                CollectComponents(*child, out);
}

GameObject* GameObjectOf(Object* object)
{
    if (GameObject* gameObject = ObjectCast<GameObject>(object))
        return gameObject;
    if (Velto::Component* component = ObjectCast<Velto::Component>(object))
        return component->GetGameObject();
    return nullptr;
}

uint64_t TimestampOf(const raknet::RPCParameters& parameters)
{
    return parameters.hasTimestamp ? parameters.remoteTimestamp : 0;
}
} // namespace

void RegisterNetworkViewCarrier(NetworkViewCarrierFunction carrier)
{
    for (NetworkViewCarrierFunction known : Carriers())
        if (known == carrier)
            return;
    Carriers().push_back(carrier);
}

void UnregisterNetworkViewCarrier(NetworkViewCarrierFunction carrier)
{
    std::erase(Carriers(), carrier);
}

NetworkView* NetworkViewOfComponent(Velto::Component& component)
{
    for (NetworkViewCarrierFunction carrier : Carriers())
        if (NetworkView* view = carrier(component))
            return view;
    return nullptr;
}

void NetworkManager::RegisterInstantiationCalls()
{
    m_Peer->RegisterAsRemoteProcedureCall(kNetworkInstantiate, &NetworkManager::RPCNetworkInstantiate);
    m_Peer->RegisterAsRemoteProcedureCall(kNetworkDestroy, &NetworkManager::RPCNetworkDestroy);
}

void NetworkManager::RPCNetworkInstantiate(raknet::RPCParameters* parameters)
{
    if (NetworkManager* manager = ManagerOfPeer(parameters->recipient))
        manager->HandleInstantiate(*parameters);
}

void NetworkManager::RPCNetworkDestroy(raknet::RPCParameters* parameters)
{
    if (NetworkManager* manager = ManagerOfPeer(parameters->recipient))
        manager->HandleDestroy(*parameters);
}

void NetworkManager::HandleInstantiate(const raknet::RPCParameters& parameters)
{
    BitStream stream(parameters.input, (parameters.numberOfBitsOfData + 7) / 8);
    int32_t group = 0;
    if (!stream.ReadInt32(group))
    {
        NetworkError("Network.Instantiate received a call too short to name its group.");
        return;
    }
    const NetworkPlayerRecord* sender = GetPlayerRecord(parameters.sender);
    if (sender == nullptr || group < 0 || group > 31 || (sender->receivingGroups & (1u << group)) == 0)
    {
        NetworkLog(m_DebugLevel, kNetworkInfo,
                   "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    const int32_t senderID = sender->playerID;
    const uint64_t timestamp = TimestampOf(parameters);
    stream.ResetReadPointer();
    bool refused = false;
    Instantiate(stream, senderID, timestamp, &refused);
    // A call refused here must not reach the other players, nor the buffer
    // that players joining later are sent.
    if (refused)
        return;
    // The copy's scripts may have disconnected this peer or destroyed this
    // manager's state: the relay reads the role again.
    stream.ResetReadPointer();
    Relay(kNetworkInstantiate, kRPCAll | kRPCBuffered, NetworkViewID(), group,
          parameters.hasTimestamp ? &timestamp : nullptr, parameters.sender, stream);
}

GameObject* NetworkManager::Instantiate(BitStream& stream, int32_t senderID, uint64_t timestampMs, bool* refused)
{
    if (refused != nullptr)
        *refused = true;
    StatePacker packer(stream, nullptr, true);
    int32_t group = 0;
    int32_t guidWords[4] = {};
    uint8_t componentIndex = 0;
    Vector3f position;
    Quaternionf rotation;
    int32_t viewIDCount = 0;
    packer.Serialize(group);
    for (int32_t& word : guidWords)
        packer.Serialize(word);
    packer.Serialize(componentIndex);
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    packer.Serialize(viewIDCount);
    // Each view ID takes at least 16 bits: a count the call cannot hold is
    // refused before anything is read into a list of that size.
    if (!packer.HasReadSucceeded() || viewIDCount < 0 ||
        static_cast<uint64_t>(viewIDCount) * 16 > stream.GetNumberOfUnreadBits())
    {
        NetworkError("Network.Instantiate received a damaged call.");
        return nullptr;
    }
    std::vector<NetworkViewID> viewIDs(static_cast<size_t>(viewIDCount));
    for (NetworkViewID& viewID : viewIDs)
        packer.Serialize(viewID);
    if (!packer.HasReadSucceeded())
    {
        NetworkError("Network.Instantiate received a damaged call.");
        return nullptr;
    }
    // A peer of this system only hands out IDs of its own batches: on the
    // server, an allocated ID of anyone else's batch is refused, so that no
    // player can take over another's views.
    if (m_PeerType == kNetworkServer)
        for (const NetworkViewID& viewID : viewIDs)
            if (viewID.m_Type == NetworkViewID::kAllocatedID && m_ViewIDAllocator.FindOwner(viewID) != senderID)
            {
                NetworkError("Network.Instantiate from player %d was refused: the view ID '%s' is not of its "
                             "batches.",
                             senderID, viewID.ToString().c_str());
                return nullptr;
            }
    if (refused != nullptr)
        *refused = false;

    GUID guid;
    for (int i = 0; i < 4; ++i)
        guid.data[i] = static_cast<uint32_t>(guidWords[i]);
    const auto found = m_AssetToPrefab.find(guid);
    if (found == m_AssetToPrefab.end())
    {
        NetworkError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                     "project");
        return nullptr;
    }
    GameObject* prefab = found->second;
    if (prefab == nullptr)
    {
        NetworkError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (componentIndex != kWholeGameObject)
    {
        if (componentIndex >= prefab->GetComponentCount())
        {
            NetworkError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentAtIndex(componentIndex);
    }
    // The copy awakens its objects as it is made, so the views get their IDs
    // right after it.
    GameObject* clone = GameObjectOf(InstantiateObject(*source, position, rotation));
    if (clone == nullptr)
        return nullptr;
    const InstanceID cloneID = clone->GetInstanceID();

    std::vector<Velto::Component*> components;
    CollectComponents(*clone, components);
    size_t next = 0;
    bool tooFew = false;
    for (Velto::Component* component : components)
    {
        NetworkView* view = NetworkViewOfComponent(*component);
        if (view == nullptr)
            continue;
        if (next == viewIDs.size())
        {
            tooFew = true;
            break;
        }
        AssignViewID(*view, viewIDs[next++]);
    }
    if (tooFew || next != viewIDs.size())
        NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");

    NetworkMessageInfo info;
    info.timestamp = static_cast<double>(timestampMs) / 1000.0;
    info.sender = senderID;
    // The scripts' calls may destroy any of the copies: each is looked up
    // again by its ID before it is called.
    std::vector<InstanceID> scripts;
    for (Velto::Component* component : components)
        if (ObjectCast<MonoBehaviour>(component) != nullptr)
            scripts.push_back(component->GetInstanceID());
    for (InstanceID id : scripts)
    {
        MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(FindInstanceIDInMemory(id));
        if (behaviour == nullptr)
            continue;
        if (!behaviour->HasLiveInstance())
        {
            GameObject* owner = behaviour->GetGameObject();
            NetworkError("Network instantiated object, %s, has a missing script component attached",
                         owner != nullptr ? owner->GetName() : "");
            continue;
        }
        ScriptingMethodPtr method = behaviour->GetMethod(kScriptSlotOnNetworkInstantiate);
        if (method == nullptr)
            continue;
        BitStream empty;
        InvokeNetworkRPC(*behaviour, method, empty, info, 0);
    }
    return ObjectCast<GameObject>(FindInstanceIDInMemory(cloneID));
}

void NetworkManager::HandleDestroy(const raknet::RPCParameters& parameters)
{
    BitStream stream(parameters.input, (parameters.numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    if (!NetworkViewID::Decode(stream, viewID))
    {
        NetworkError("Network.Destroy received a call too short to name its view.");
        return;
    }
    NetworkLog(m_DebugLevel, kNetworkDetail, "Network destroying view ID '%s'", viewID.ToString().c_str());
    int32_t group = 0;
    if (NetworkView* view = FindView(viewID))
    {
        group = view->m_Group;
        if (GameObject* gameObject = GameObjectOf(FindInstanceIDInMemory(view->m_InstanceID)))
            if (CheckObjectMayBeDestroyed(gameObject))
                DestroyObjectWithRules(gameObject, false);
    }
    else
        NetworkError("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                     viewID.ToString().c_str());
    if (m_PeerType != kNetworkServer)
        return;
    stream.ResetReadPointer();
    SendToPlayers(kNetworkDestroy, stream, raknet::kHighPriority, parameters.sender, nullptr, group);
}
