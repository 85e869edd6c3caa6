#pragma once
// The script component's part of state synchronisation: a view observing a
// script component hands its state to the script's OnSerializeNetworkView,
// which writes it on the sending peer and reads it back on the receiving one
// through a script BitStream bound to the view's state packer for the call.
//
// Main thread only.
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/StatePacker.h"

class MonoBehaviour;

// Nothing happens (false) unless the behaviour's game object is active in the
// hierarchy, its script instance exists and its class has
// OnSerializeNetworkView (and the engine image has its BitStream class).
// Otherwise the method runs with a new stream bound to packer (and info when
// it takes two parameters); the binding is cleared after the call, so a
// stream the script keeps raises from then on. A script exception is logged
// with the behaviour's instance ID. The call may destroy anything: the answer
// says only that the method ran, and the caller looks its records up again.
bool SerializeScriptState(MonoBehaviour& behaviour, StatePacker& packer, const NetworkMessageInfo& info);
