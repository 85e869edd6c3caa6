#pragma once
// The legacy network's script values: a player, a view ID and what a receiver
// of a network message learns. Each keeps the engine record's layout, so a
// received value is copied into the script value as it lies in memory.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
// A connected player by its player ID (-1: none, 0: the server).
struct NetworkPlayer
{
    int32_t index = -1;
};
static_assert(sizeof(NetworkPlayer) == 4);

// A network view's name: level prefix, identifier and kind (0 allocated, 1
// scene), as the engine's view ID keeps them.
struct NetworkViewID
{
    uint32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
};
static_assert(sizeof(NetworkViewID) == 12);

// The message's time in seconds (-1 without one), its sender and the view it
// concerns.
struct NetworkMessageInfo
{
    double m_TimeStamp = -1.0;
    NetworkPlayer m_Sender;
    NetworkViewID m_ViewID;
};
static_assert(sizeof(NetworkMessageInfo) == 24);

void DescribeNetworkValues(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
