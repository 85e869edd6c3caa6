// State synchronisation: the views the manager keeps, their scopes, the
// state messages (127 deltas, 128 initial states) and the packing of the
// observed component by its class.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/IPhysics.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/NetworkScriptState.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Transform.h"

using raknet::BitStream;
using raknet::Packet;
using raknet::SystemAddress;

namespace
{
void StateSyncLogV(uint32_t mode, InstanceID instanceID, const char* format, va_list args)
{
    // The buffer takes 1023 characters and a terminator. vsnprintf cuts longer text there, so a
    // long view or address string shortens the log line but can't overrun the stack.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // The file and line passed on are this helper's own, the same for each message. The instance
    // ID and the text are what lead back to a particular view.
    EngineLog(text, 0, __FILE__, __LINE__, mode, instanceID);
}

// The attribute lets the compiler check the arguments against the format string, which is
// parameter 2 here, with the values starting at 3. Moving a parameter means changing these numbers
// too.
__attribute__((format(printf, 2, 3))) void StateSyncError(InstanceID instanceID, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    StateSyncLogV(kLogModeError, instanceID, format, args);
    va_end(args);
}

__attribute__((format(printf, 4, 5))) void StateSyncLog(int32_t debugLevel, int32_t needed, InstanceID instanceID,
                                                        const char* format, ...)
{
    // The level is tested before any formatting, so a filtered message costs no vsnprintf. The
    // caller's arguments, such as ToString() results, have still been built by then.
    if (debugLevel < needed)
        return;
    va_list args;
    va_start(args, format);
    StateSyncLogV(kLogModeLog, instanceID, format, args);
    va_end(args);
}

// One NaN or infinite component makes the whole vector fail. SerializeObserved uses this to refuse
// unpacked values before they reach a component.
bool StateSyncFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool StateSyncFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

const char* StateSyncOnOff(bool value)
{
    return value ? "on" : "off";
}
} // namespace

// ---- Views ------------------------------------------------------------------

void NetworkManager::RegisterView(NetworkView& view)
{
    // Removing the view first makes a repeated call harmless: it can't be listed twice, and a view
    // whose synchronisation mode has changed moves to the other list. The mode is read only here,
    // so a later change needs another RegisterView to move the view.
    UnregisterView(view);
    m_AllViews.push_back(&view);
    if (view.m_StateSynchronization == NetworkView::kSynchronizationOff)
        m_NonSyncViews.push_back(&view);
    else
        m_SyncViews.push_back(&view);
}

// The view is taken out of all three lists, so the pointer doesn't linger in the one it was filed
// under. An unregistered view is no error: remove finds nothing and erase gets an empty range.
void NetworkManager::UnregisterView(NetworkView& view)
{
    for (std::vector<NetworkView*>* list : {&m_AllViews, &m_SyncViews, &m_NonSyncViews})
        list->erase(std::remove(list->begin(), list->end(), &view), list->end());
}

// The synchronised and non-synchronised lists together cover every view RegisterView files, so
// m_AllViews needn't be searched. A miss logs an error and returns null, which the caller has to
// test for.
NetworkView* NetworkManager::FindView(const NetworkViewID& viewID)
{
    for (std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* view : *list)
            if (view->m_ViewID == viewID)
                return view;
    NetworkError("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

void NetworkManager::AssignViewID(NetworkView& view, const NetworkViewID& viewID)
{
    // This has to run before m_ViewID is overwritten below, or the message would show the new ID
    // twice.
    StateSyncLog(m_DebugLevel, kNetworkDetail, view.m_InstanceID,
                 "Assigning a view ID: old view ID '%s', new view ID '%s'\n", view.m_ViewID.ToString().c_str(),
                 viewID.ToString().c_str());
    const int32_t owner = m_ViewIDAllocator.FindOwner(viewID);
    // The test against -1 keeps an ID whose owner is reported as -1 from being claimed as ours
    // while m_PlayerID is also -1.
    if (owner == m_PlayerID && owner != -1)
        view.m_OwnerAddress = m_Peer->GetExternalID();
    else if (m_PeerType == kNetworkServer)
    {
        // The unassigned address is the starting value and stays if no player record has the
        // owner's ID. SendState on the server then leaves nobody out as the owner, and
        // ReceiveState accepts only a packet whose sender address equals this one.
        view.m_OwnerAddress = raknet::kUnassignedSystemAddress;
        for (const NetworkPlayerRecord& record : m_Players)
            if (record.playerID == owner)
                view.m_OwnerAddress = record.address;
    }
    else
    {
        // A client doesn't look up another player's address. The zeroed owner address keeps
        // SendViewStates from taking the view for its own, since it sends only views whose owner
        // is the peer's external ID.
        view.m_OwnerAddress.binaryAddress = 0;
        view.m_OwnerAddress.port = 0;
    }
    // The scope table is brought to the manager's current number of scopes, with true as the fill
    // value, so a player has to be taken out of a view's scope explicitly.
    view.m_Scope.Resize(m_UsedScopes.size(), true);
    view.m_ViewID = viewID;
}

// This query can write. An index beyond the table is recorded as in scope and answered with true,
// while a negative index, meaning no scope slot, is answered with false and changes nothing.
bool NetworkManager::IsInScope(NetworkView& view, int32_t index)
{
    if (index < 0)
        return false;
    if (static_cast<size_t>(index) < view.m_Scope.size())
        return view.m_Scope.Test(static_cast<size_t>(index));
    SetScope(view, index, true);
    return true;
}

void NetworkManager::SetScope(NetworkView& view, int32_t index, bool inScope)
{
    if (index < 0)
        return;
    const size_t at = static_cast<size_t>(index);
    // Growth is noted before the resize because the log line below picks its wording from it. With
    // a table of 2 entries and index 4, the table is resized to 5 and entry 4 is then set to the
    // requested value.
    const bool grown = at >= view.m_Scope.size();
    if (grown)
        view.m_Scope.Resize(at + 1, false);
    view.m_Scope.Set(at, inScope);
    StateSyncLog(m_DebugLevel, kNetworkDetail, view.m_InstanceID,
                 grown ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s", index,
                 inScope ? "in" : "out of", view.m_ViewID.ToString().c_str());
}

void NetworkManager::SetInitialStateSent(NetworkView& view, int32_t index, bool sent)
{
    if (index < 0)
        return;
    const size_t at = static_cast<size_t>(index);
    if (at < view.m_InitialStateSent.size())
    {
        view.m_InitialStateSent.Set(at, sent);
        StateSyncLog(m_DebugLevel, kNetworkDetail, view.m_InstanceID, "Initial state being sent to index %d", index);
        return;
    }
    // An index beyond the table already counts as not sent, because SendState checks the size
    // before testing the bit. Clearing such an entry therefore needs no growth.
    if (!sent)
        return;
    view.m_InitialStateSent.Resize(at + 1, false);
    view.m_InitialStateSent.Set(at, true);
}

// ---- Sending ------------------------------------------------------------------

void NetworkManager::SendViewStates()
{
    if (!m_Peer->IsActive())
        return;
    TimeManager* time = TimeManagerInstance();
    if (time == nullptr)
        return;
    const float now = static_cast<float>(time->RealtimeSinceStartup());
    // At a send rate of 20 the interval is 0.05 s: after a send at 10.00, a frame at 10.04 is
    // skipped and one at 10.06 sends. With no players the function leaves before m_LastSendTime is
    // updated, so the first player to join needn't wait out a fresh interval.
    if (!(now > m_LastSendTime + 1.0f / m_Sendrate) || m_Players.empty())
        return;
    // A send may reach scripts (state serialisers): walk a copy and check
    // each view is still registered.
    const std::vector<NetworkView*> views = m_SyncViews;
    for (NetworkView* view : views)
    {
        // Only the pointer is compared. An earlier view's script may have destroyed this one, so
        // it must not be dereferenced until it is found in the live list.
        if (std::find(m_SyncViews.begin(), m_SyncViews.end(), view) == m_SyncViews.end())
            continue;
        // The range test comes first because shifting a 32-bit value by a negative count or by 32
        // and more is undefined. Group 3, for example, tests the mask 1 << 3 = 8.
        if (view->m_Group < 0 || view->m_Group > 31 || (m_SendingEnabledGroups & (1u << view->m_Group)) == 0)
            continue;
        // The server passes each view on to everyone but its owner, who already has the state. A
        // client sends only the views it owns, and only to the server. Any other peer type sends
        // nothing.
        if (m_PeerType == kNetworkServer)
            SendState(*view, view->m_OwnerAddress, true);
        else if (m_PeerType == kNetworkClient && view->m_OwnerAddress == m_Peer->GetExternalID())
            SendState(*view, m_ServerAddress, false);
    }
    // The time of this send is stored, not the time it was due, so a long frame is followed by one
    // normal interval and not by a burst of catch-up sends.
    m_LastSendTime = now;
}

void NetworkManager::SendState(NetworkView& view, const SystemAddress& address, bool broadcast)
{
    // The records are copied because packing can run scripts that change m_Players. The two lists
    // below hold pointers into this copy, which stays unchanged until the function ends.
    const std::vector<NetworkPlayerRecord> players = m_Players;
    std::vector<const NetworkPlayerRecord*> deltas;
    std::vector<const NetworkPlayerRecord*> initials;
    const bool client = m_PeerType == kNetworkClient;
    for (const NetworkPlayerRecord& player : players)
    {
        const bool groupOn =
            view.m_Group >= 0 && view.m_Group < 32 && (player.sendingGroups & (1u << view.m_Group)) != 0;
        // With broadcast the address is the one to leave out; without it, the one to reach. The
        // same parameter therefore has opposite meanings in the two modes.
        const bool addressed = broadcast ? player.address != address : player.address == address;
        // A client passes over the group and address tests and is held only by scope. IsInScope
        // also turns away negative indices, which makes the cast to size_t below valid.
        if (!((groupOn && addressed) || client) || !IsInScope(view, player.scopeIndex))
            continue;
        const size_t index = static_cast<size_t>(player.scopeIndex);
        // Each recipient gets either an update or an initial state in one call, never both. Since
        // the flag is set as soon as a player joins the initial list, the next call puts that
        // player among the deltas.
        if (index < view.m_InitialStateSent.size() && view.m_InitialStateSent.Test(index))
            deltas.push_back(&player);
        else
        {
            initials.push_back(&player);
            SetInitialStateSent(view, player.scopeIndex, true);
        }
    }
    const bool delta = view.m_StateSynchronization == NetworkView::kReliableDeltaCompressed;
    // A delta can be read only on top of the state before it, so none may be lost or overtaken:
    // hence reliable and ordered. In the other mode each message is packed without a base, so a
    // lost one is made good by the next.
    const raknet::PacketReliability reliability = delta ? raknet::kReliableOrdered : raknet::kUnreliableSequenced;
    if (!deltas.empty())
    {
        StatePacker::StateBuffer newState;
        // The base is a copy because the packer keeps a pointer to it while a script runs, and
        // that script may destroy the view that holds the original.
        const StatePacker::StateBuffer base = view.m_LastStateSent;
        // One packed message serves all delta recipients, since they share a single base in
        // m_LastStateSent. When nothing has changed Pack returns false, nothing is sent and the
        // base stays as it was.
        if (Pack(view, m_Scratch, delta ? &base : nullptr, kNetworkStateUpdate, newState))
        {
            for (const NetworkPlayerRecord* player : deltas)
            {
                if (player->relayed)
                    StateSyncLog(m_DebugLevel, kNetworkDetail, view.m_InstanceID,
                                 "Sending state update relay message through proxy, destination is %s",
                                 player->address.ToString().c_str());
                if (!SendToPlayer(m_Scratch, raknet::kHighPriority, reliability, 0, player->address))
                    StateSyncError(view.m_InstanceID, player->relayed ? "Failed to send relayed state update"
                                                                      : "Failed to send state update");
            }
            StateSyncLog(m_DebugLevel, kNetworkDetail, view.m_InstanceID,
                         "Sending generic state update, broadcast %s, view ID '%s'\n", StateSyncOnOff(broadcast),
                         view.m_ViewID.ToString().c_str());
            // The base moves on only after a message was packed, so that it matches what the
            // recipients will hold once they have applied it.
            view.m_LastStateSent.swap(newState);
        }
    }
    // The delta's script serialiser may have destroyed the view.
    if (!IsViewRegistered(&view))
        return;
    if (!initials.empty())
    {
        StatePacker::StateBuffer newState;
        // An initial state is packed against an empty base, matching Unpack, which clears its
        // stored state when one arrives. Both ends thus start from the same point whatever was
        // exchanged before.
        const StatePacker::StateBuffer empty;
        if (Pack(view, m_Scratch, delta ? &empty : nullptr, kNetworkInitialState, newState))
        {
            for (const NetworkPlayerRecord* player : initials)
            {
                if (player->relayed)
                    StateSyncLog(m_DebugLevel, kNetworkDetail, view.m_InstanceID,
                                 "Sending initial state relay message through proxy, destination is %s",
                                 player->address.ToString().c_str());
                // Initial states go reliable and ordered in both modes, because the player has
                // been marked as served and won't be sent another on the next pass.
                if (!SendToPlayer(m_Scratch, raknet::kHighPriority, raknet::kReliableOrdered, 0, player->address))
                    StateSyncError(view.m_InstanceID, player->relayed ? "Failed to send relayed initial update"
                                                                      : "Failed to send initial update");
            }
            StateSyncLog(m_DebugLevel, kNetworkDetail, view.m_InstanceID,
                         "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                         StateSyncOnOff(broadcast), view.m_ViewID.ToString().c_str());
        }
        view.m_LastStateSent.swap(newState);
    }
}

// Writes one complete state message into the stream and returns whether it is worth sending. False
// means there is no observed component, it couldn't be serialised, or nothing differs from the
// base. A null base means no delta compression.
bool NetworkManager::Pack(NetworkView& view, BitStream& stream, const StatePacker::StateBuffer* base,
                          uint8_t identifier, StatePacker::StateBuffer& newState)
{
    Velto::Component* observed = view.m_Observed;
    if (observed == nullptr)
        return false;
    stream.Reset();
    // A relayed client's state goes to the proxy, which passes what follows
    // the prefix on to the server.
    if (m_UseProxy && m_PeerType == kNetworkClient)
        stream.WriteUInt8(kNetworkProxyStatePrefix);
    // ReceiveState reads these fields in the same order: timestamp marker, 64-bit milliseconds,
    // message identifier, view ID, then the state. A change here has to be made there too.
    stream.WriteUInt8(raknet::kIdTimestamp);
    stream.WriteUInt64(raknet::GetTimeMS());
    stream.WriteUInt8(identifier);
    NetworkViewID::Encode(stream, view.m_ViewID);
    StatePacker packer(stream, base, false);
    NetworkMessageInfo info;
    info.viewID = view.m_ViewID;
    // A false result may mean that a script destroyed the view, so nothing after this call may
    // touch the view in that case.
    if (!SerializeObserved(view, *observed, packer, info))
        return false;
    // The new state is handed over before the change test, so the caller receives it even when the
    // function returns false for an unchanged component.
    newState.swap(packer.GetNewState());
    return packer.HasChanged();
}

// The same routine packs and unpacks. Unpacking applies nothing unless every
// read succeeded and every value is finite: a damaged or hostile state must
// not reach the body or the transform. False when nothing was (or may be)
// done with the component.
bool NetworkManager::IsViewRegistered(const NetworkView* view) const
{
    // The pointer is compared and never followed, so the question can be asked about a view that
    // may already be gone.
    return std::find(m_AllViews.begin(), m_AllViews.end(), view) != m_AllViews.end();
}

// The class of the observed component picks the branch, and the order of the Serialize calls in
// that branch is the message layout. Both directions run the same calls, so a field added, removed
// or moved changes what both ends must agree on.
bool NetworkManager::SerializeObserved(NetworkView& view, Velto::Component& observed, StatePacker& packer,
                                       const NetworkMessageInfo& info)
{
    const bool reading = packer.IsReading();
    if (Rigidbody* body = ObjectCast<Rigidbody>(&observed))
    {
        IPhysics* physics = ModuleRegistry::Physics();
        if (physics == nullptr)
            return false;
        RigidbodyState state;
        if (!reading)
            physics->GetRigidbodyState(body, state);
        // When reading, the state starts from its default values and these four calls fill it in.
        // The body is touched only after all four have been read and checked.
        packer.Serialize(state.position, 0.00001f);
        packer.Serialize(state.rotation, 0.0001f);
        packer.Serialize(state.velocity, 0.00001f);
        packer.Serialize(state.angularVelocity, 0.00001f);
        if (reading)
        {
            if (!AcceptUnpacked(view, packer,
                                StateSyncFinite(state.position) && StateSyncFinite(state.rotation) &&
                                    StateSyncFinite(state.velocity) && StateSyncFinite(state.angularVelocity)))
                return false;
            physics->SetRigidbodyState(body, state);
        }
        return true;
    }
    if (Transform* transform = ObjectCast<Transform>(&observed))
    {
        Vector3f position = transform->GetLocalPosition();
        Quaternionf rotation = transform->GetLocalRotation();
        Vector3f scale = transform->GetLocalScale();
        packer.Serialize(position, 0.00001f);
        packer.Serialize(rotation, 0.0001f);
        packer.Serialize(scale, 0.00001f);
        if (reading)
        {
            if (!AcceptUnpacked(view, packer,
                                StateSyncFinite(position) && StateSyncFinite(rotation) && StateSyncFinite(scale)))
                return false;
            // The three values are applied in one call after the check, so a refused message can't
            // leave the transform with a new position and an old rotation.
            transform->SetLocalTRS(position, rotation, scale);
        }
        return true;
    }
    if (Animation* animation = ObjectCast<Animation>(&observed))
    {
        IAnimationStateNetworkProvider* provider = ModuleRegistry::AnimationStateNetworkProvider();
        if (provider == nullptr)
            return false;
        // The count comes from the local Animation and isn't carried in the message. Sender and
        // receiver must have the same number of states in the same order for the records to line
        // up.
        const int32_t count = provider->GetStateCount(*animation);
        // A negative count is raised to zero first, since casting it to size_t would ask for an
        // enormous buffer. When reading, the records begin as zeros.
        std::vector<uint8_t> records(static_cast<size_t>(std::max(count, 0)) * 12);
        if (!reading && count > 0)
            provider->WriteStates(*animation, records.data(), count);
        bool finite = true;
        for (int32_t i = 0; i < count; ++i)
        {
            // A record is 12 bytes: the enabled flag at byte 0, the weight at 4 and the time at 8.
            // For i = 2 it starts at byte 24, with its weight at 28 and its time at 32. Bytes 1 to
            // 3 aren't packed.
            uint8_t* record = records.data() + static_cast<size_t>(i) * 12;
            bool enabled = record[0] != 0;
            float weight = 0.0f;
            float time = 0.0f;
            std::memcpy(&weight, record + 4, sizeof weight);
            std::memcpy(&time, record + 8, sizeof time);
            packer.Serialize(enabled);
            packer.Serialize(weight, 0.01f);
            packer.Serialize(time, 0.01f);
            // The result is gathered over all states and judged after the loop, so one bad weight
            // or time rejects the whole set before ReadStates sees it.
            finite = finite && std::isfinite(weight) && std::isfinite(time);
            record[0] = enabled ? 1 : 0;
            std::memcpy(record + 4, &weight, sizeof weight);
            std::memcpy(record + 8, &time, sizeof time);
        }
        if (reading)
        {
            if (!AcceptUnpacked(view, packer, finite))
                return false;
            if (count > 0)
                provider->ReadStates(*animation, records.data(), count);
        }
        return true;
    }
    if (MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&observed))
    {
        // The script's serialiser may destroy its object, and the view with
        // it: nothing reads the view unless it is still registered.
        return SerializeScriptState(*behaviour, packer, info) && IsViewRegistered(&view);
    }
    if (reading)
        StateSyncError(view.m_InstanceID, "Network View synchronization error. Received packet but the observed class "
                                          "is not supported as a synchronization type");
    else
        StateSyncError(view.m_InstanceID,
                       "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                       observed.GetClassName());
    return false;
}

bool NetworkManager::AcceptUnpacked(NetworkView& view, const StatePacker& packer, bool finite)
{
    // Read success is checked before finiteness, so a truncated message is reported as truncated,
    // whatever values its missing fields were left with.
    if (!packer.HasReadSucceeded())
    {
        StateSyncError(view.m_InstanceID,
                       "State update for view ID %s dropped: the message ends before the state does.",
                       view.m_ViewID.ToString().c_str());
        return false;
    }
    if (!finite)
    {
        StateSyncError(view.m_InstanceID, "State update for view ID %s dropped: it carries a value that is not finite.",
                       view.m_ViewID.ToString().c_str());
        return false;
    }
    return true;
}

// ---- Receiving ----------------------------------------------------------------

void NetworkManager::ReceiveState(Packet& packet)
{
    m_Scratch = BitStream(packet.data, packet.length);
    uint8_t identifier = 0;
    // A timestamp of -1 marks a message that came without one. Otherwise the sender's milliseconds
    // become seconds, so 12500 turns into 12.5.
    double timestamp = -1.0;
    if (!m_Scratch.ReadUInt8(identifier))
        return;
    if (identifier == raknet::kIdTimestamp)
    {
        uint64_t ms = 0;
        if (!m_Scratch.ReadUInt64(ms) || !m_Scratch.ReadUInt8(identifier))
            return;
        timestamp = static_cast<double>(ms) / 1000.0;
    }
    NetworkViewID viewID;
    if (!NetworkViewID::Decode(m_Scratch, viewID))
    {
        NetworkError("State update from %s ignored: the message ends before its view ID.",
                     packet.systemAddress.ToString().c_str());
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = GetPlayerIDForAddress(packet.systemAddress);
    info.viewID = viewID;
    NetworkView* view = FindView(viewID);
    if (view == nullptr)
    {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist",
                     viewID.ToString().c_str());
        return;
    }
    // A sender without a player record counts as having the group disabled, so its update is
    // dropped here, before any ownership test.
    const NetworkPlayerRecord* sender = GetPlayerRecord(packet.systemAddress);
    const bool groupOn = view->m_Group >= 0 && view->m_Group < 32 && sender != nullptr &&
                         (sender->receivingGroups & (1u << view->m_Group)) != 0;
    if (!groupOn)
    {
        StateSyncLog(m_DebugLevel, kNetworkInfo, view->m_InstanceID,
                     "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                     viewID.ToString().c_str(), view->m_Group);
        return;
    }
    // The two roles trust different senders. A client takes states only from the server, and not
    // for a view it owns, whose local state would be overwritten.
    if (m_PeerType == kNetworkClient)
    {
        if (view->HasOwner())
        {
            StateSyncError(view->m_InstanceID,
                           "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (packet.systemAddress != m_ServerAddress)
        {
            StateSyncError(view->m_InstanceID,
                           "State update was received from someone else than the server. Packet was ignored. Sender "
                           "was %s",
                           packet.systemAddress.ToString().c_str());
            return;
        }
    }
    else if (m_PeerType == kNetworkServer && packet.systemAddress != view->m_OwnerAddress)
    {
        // Only a view's owner states it; another client would overwrite it.
        StateSyncError(view->m_InstanceID,
                       "State update for view ID %s from %s, which does not own it. Packet was ignored.",
                       viewID.ToString().c_str(), packet.systemAddress.ToString().c_str());
        return;
    }
    // The stream now stands just behind the view ID, at the first byte of the state, which is
    // where the packer has to begin.
    Unpack(*view, m_Scratch, info, identifier);
}

void NetworkManager::Unpack(NetworkView& view, BitStream& stream, const NetworkMessageInfo& info, uint8_t identifier)
{
    const bool delta = view.m_StateSynchronization == NetworkView::kReliableDeltaCompressed;
    if (identifier == kNetworkInitialState)
    {
        // An initial state restarts the sequence: the old base is dropped, so the message is read
        // against an empty one, just as it was packed.
        view.m_InitialStateReceived = true;
        view.m_LastStateReceived.clear();
    }
    else if (!view.m_InitialStateReceived && delta)
    {
        StateSyncError(view.m_InstanceID,
                       "Received state update for view ID %s but no initial state has ever been sent. Ignoring "
                       "message.\n",
                       view.m_ViewID.ToString().c_str());
        return;
    }
    // The packer points at this copy, not at the view's buffer, because a script run during
    // unpacking may destroy the view.
    const StatePacker::StateBuffer base = view.m_LastStateReceived;
    StatePacker packer(stream, delta ? &base : nullptr, true);
    Velto::Component* observed = view.m_Observed;
    if (observed == nullptr)
    {
        StateSyncLog(m_DebugLevel, kNetworkAlways, view.m_InstanceID,
                     "Receiving state for an object whose network view exists but the observed object no longer "
                     "exists");
        return;
    }
    if (!SerializeObserved(view, *observed, packer, info))
        return;
    StateSyncLog(m_DebugLevel, kNetworkDetail, view.m_InstanceID, "Received state update for view ID %s\n",
                 view.m_ViewID.ToString().c_str());
    // The new state becomes the base only after it was accepted and the view is known to be
    // registered still. A refused message leaves the stored state untouched by this step.
    view.m_LastStateReceived.swap(packer.GetNewState());
}
