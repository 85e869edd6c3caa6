#pragma once
// NetworkViewID: the network-wide name of a network view. A scene ID names a
// view saved in a scene by the level prefix and its identifier; an allocated
// ID comes from a view-ID batch at run time and its level prefix is never sent.
// The all-zero value is the unassigned ID (a wildcard where calls are removed).
//
// On the wire a view ID takes 16 or 32 bits (see Encode); decoding reads only
// what the stream holds, so a peer's packet cannot make it read past its end.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

namespace raknet
{
class BitStream;
}

struct NetworkViewID
{
    enum Kind : int32_t
    {
        kAllocatedID = 0,
        kSceneID = 1,
    };

    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    int32_t m_Type = kAllocatedID;

    static NetworkViewID Scene(uint32_t levelPrefix, uint32_t id) { return {levelPrefix, id, kSceneID}; }
    static NetworkViewID Allocated(uint32_t id) { return {0, id, kAllocatedID}; }

    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }
    bool IsUnassigned() const { return m_LevelPrefix == 0 && m_ID == 0 && m_Type == 0; }

    // The compact form; a value that fits no form writes nothing.
    static void Encode(raknet::BitStream& stream, const NetworkViewID& viewID);
    // Clears viewID, then reads the compact form. False, with viewID all zero,
    // when the stream holds too few bits.
    static bool Decode(raknet::BitStream& stream, NetworkViewID& viewID);

    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    core::string ToString() const;
};
static_assert(sizeof(NetworkViewID) == 12, "a view ID is three 32-bit fields in the state buffers");
