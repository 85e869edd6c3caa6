/*
 * Packs view IDs into 16 or 32 bits, reads them back, and prints them. Encode picks the shortest
 * form that holds the value. Decode learns the form from the leading bits and checks that the
 * stream holds all of it before reading the fields, so the widths and bit order of the two must
 * change together.
 */
#include "Runtime/networking/NetworkViewID.h"

#include <cstdio>

#include "Platform/raknet/BitStream.h"

// Forms, bits in stream order:
//   0 0 prefix:4 id:10       scene ID, id < 1024, prefix <= 15
//   1 0 0 prefix:15 id:14    scene ID, id <= 16383, prefix <= 32767
//   0 1 id:14                allocated ID <= 16383
//   1 0 1 id:29              allocated ID <= 536870911
// A leading 1 1 is a reserved 64-bit form: only its kind bit is read.
void NetworkViewID::Encode(raknet::BitStream& stream, const NetworkViewID& viewID)
{
    if (viewID.m_Type == kSceneID)
    {
        // Both fields must fit: id 1023 with prefix 15 takes 16 bits, while id 1024 or prefix 16
        // moves to the 32-bit form.
        if (viewID.m_ID < 1024 && viewID.m_LevelPrefix <= 15)
        {
            stream.WriteBits(0, 2);
            stream.WriteBits(viewID.m_LevelPrefix, 4);
            stream.WriteBits(viewID.m_ID, 10);
        }
        else if (viewID.m_ID <= 16383 && viewID.m_LevelPrefix <= 32767)
        {
            stream.WriteBits(0x4, 3);
            stream.WriteBits(viewID.m_LevelPrefix, 15);
            stream.WriteBits(viewID.m_ID, 14);
        }
        return;
    }
    if (viewID.m_Type != kAllocatedID)
        return;
    if (viewID.m_ID <= 16383)
    {
        stream.WriteBits(0x1, 2);
        stream.WriteBits(viewID.m_ID, 14);
    }
    else if (viewID.m_ID <= 536870911)
    {
        stream.WriteBits(0x5, 3);
        stream.WriteBits(viewID.m_ID, 29);
    }
}

bool NetworkViewID::Decode(raknet::BitStream& stream, NetworkViewID& viewID)
{
    viewID = NetworkViewID{};
    // The short forms are 16 bits in all, so this one check covers all the reads below when the
    // first bit is 0.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool longForm = false;
    stream.ReadBit(longForm);
    bool reserved = false;
    if (longForm)
    {
        stream.ReadBit(reserved);
        // Two bits are gone by now: 2 + 30 makes the 32-bit form and 2 + 62 the reserved one.
        const uint32_t needed = reserved ? 62 : 30;
        if (stream.GetNumberOfUnreadBits() < needed)
        {
            viewID = NetworkViewID{};
            return false;
        }
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    const int32_t kind = allocated ? kAllocatedID : kSceneID;
    uint64_t prefix = 0;
    uint64_t id = 0;
    if (longForm && reserved)
    {
        viewID.m_Type = kind;
        return true;
    }
    if (allocated)
        stream.ReadBits(id, longForm ? 29 : 14);
    else
    {
        stream.ReadBits(prefix, longForm ? 15 : 4);
        stream.ReadBits(id, longForm ? 14 : 10);
    }
    viewID.m_LevelPrefix = static_cast<uint32_t>(prefix);
    viewID.m_ID = static_cast<uint32_t>(id);
    viewID.m_Type = kind;
    return true;
}

core::string NetworkViewID::ToString() const
{
    // The longest text, a scene ID with two ten-digit numbers, takes 44 characters and the
    // terminator.
    char text[64];
    if (m_Type == kSceneID)
        std::snprintf(text, sizeof text, "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(text, sizeof text, "AllocatedID: %u", m_ID);
    return core::string(text);
}
