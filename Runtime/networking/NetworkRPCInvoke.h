#pragma once
// The receiving end of a remote call: the arguments are read from the call's
// parameters in the order and wire forms of the receiving method's declared
// parameters, and the method runs on the script component.
//
// Wire forms: a boolean is 1 bit; a 32-bit integer, a float and a player 32
// bits; a string the string coder's text (at most 4096 characters); a view ID
// its compact form; a Vector3 3 floats and a Quaternion 4; the message info
// nothing (it is built from the call); a one-dimensional array of booleans,
// bytes, 32-bit integers, floats, players, view IDs, Vector3s or Quaternions a
// 32-bit count and then the elements' bytes as they lie in memory. Any other
// parameter type does not match. The parameters are a peer's data: every read
// is bounded by what the stream holds, and an array's count is checked against
// the bytes left before any array is made.
//
// Main thread only.
#include <cstdint>

#include "Platform/raknet/BitStream.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/networking/NetworkManager.h"

class MonoBehaviour;

// Runs method on the behaviour's script instance with the arguments read from
// parameters (from its read position) and info for a message-info parameter.
// A method whose parameters do not match (or whose reads fail) is not run:
// "Failed to invoke arriving RPC method because the parameters didn't match
// the function declaration. '%s' of '%s'." is reported with the view's
// instance ID (0: none) and the answer is false. A script exception is logged
// with the behaviour's instance ID and answers false. An enumerator the method
// returns runs as a coroutine of the behaviour.
bool InvokeNetworkRPC(MonoBehaviour& behaviour, ScriptingMethodPtr method, raknet::BitStream& parameters,
                      const NetworkMessageInfo& info, InstanceID viewInstanceID);
