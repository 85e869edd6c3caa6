#pragma once
// NetworkView: what the network manager keeps of one network view: its view
// ID, the component it observes, who owns it, its group and synchronisation
// mode, the last states sent and received (the delta bases) and one scope bit
// and one initial-state bit per player scope index.
//
// The object that carries a view (the game's component) owns it and registers
// it with the manager for as long as both live. Mode 0 views are not sent by
// the frame update; mode 1 is reliable and delta-compressed; any other mode
// sends full values unreliably. Main thread only.
#include <cstdint>

#include "Platform/raknet/RakNetTypes.h"
#include "Runtime/core/Containers/BitArray.h"
#include "Runtime/networking/NetworkViewID.h"
#include "Runtime/networking/StatePacker.h"
#include "Runtime/objects/BaseObject.h"

namespace Velto
{
class Component;
}

class NetworkView
{
public:
    enum SynchronizationMode : int32_t
    {
        kSynchronizationOff = 0,
        kReliableDeltaCompressed = 1,
        kUnreliable = 2,
    };

    // The instance ID that log entries about the view carry.
    InstanceID m_InstanceID = 0;
    NetworkViewID m_ViewID;
    PPtr<Velto::Component> m_Observed;
    raknet::SystemAddress m_OwnerAddress;
    int32_t m_Group = 0;
    int32_t m_StateSynchronization = kReliableDeltaCompressed;
    StatePacker::StateBuffer m_LastStateSent;
    StatePacker::StateBuffer m_LastStateReceived;
    BitArray m_InitialStateSent;
    BitArray m_Scope;
    bool m_InitialStateReceived = false;

    // The owner address is set when it names a peer (neither zero nor
    // unassigned).
    bool HasOwner() const
    {
        return m_OwnerAddress != raknet::kUnassignedSystemAddress &&
               !(m_OwnerAddress.binaryAddress == 0 && m_OwnerAddress.port == 0);
    }
};

// The network view component is not part of this module: the component
// classes that carry a view register a function that answers the view a
// component carries (null for one of another class). Network instantiation
// walks a copy's components through them. Main thread.
using NetworkViewCarrierFunction = NetworkView* (*)(Velto::Component& component);
void RegisterNetworkViewCarrier(NetworkViewCarrierFunction carrier);
void UnregisterNetworkViewCarrier(NetworkViewCarrierFunction carrier);
NetworkView* NetworkViewOfComponent(Velto::Component& component);
