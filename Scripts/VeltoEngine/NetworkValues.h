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

// Why a connection failed, as the legacy network's messages report it: the
// peer kit's message identifier where one caused it, negative for the
// engine's own causes.
enum class NetworkConnectionError : int32_t
{
    InternalConnectionFailed = -5,
    ConnectCallFailed = -3,
    PeerStartFailed = -2,
    NoError = 0,
    AttemptFailed = 15,
    AlreadyConnected = 16,
    NoFreeIncomingConnections = 18,
    PublicKeyMismatch = 21,
    Banned = 22,
    InvalidPassword = 23,
    NatTargetNotConnected = 69,
    NatTargetConnectionLost = 71,
    NatPunchthroughFailed = 73,
};

// How a connection ended.
enum class NetworkDisconnection : int32_t
{
    Disconnected = 19,
    ConnectionLost = 20,
};

// What the master server answered a host registration or a host list query.
enum class MasterServerEvent : int32_t
{
    EmptyGameType = 0,
    EmptyGameName = 1,
    HostNotRunning = 2,
    Registered = 3,
    HostListReceived = 4,
};

void DescribeNetworkValues(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
