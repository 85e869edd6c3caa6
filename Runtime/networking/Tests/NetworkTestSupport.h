#pragma once
// What the networking tests share: a network manager produced as the global
// settings would make it, bare kit peers that free themselves, loopback
// addresses, and a component that records the nine network messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/raknet/RakPeerInterface.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/objects/Component.h"

// Records the nine network messages as "<message>:<value>" ("<message>" for
// the one without an argument). Its class is registered by the tests'
// program.
class NetworkTestReceiver : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(NetworkTestReceiver, Velto::Component)

    NetworkTestReceiver(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }

    static std::vector<std::string>& Log();

private:
    static void InitializeClass();
};

struct NetTestPeerDeleter
{
    void operator()(raknet::RakPeerInterface* peer) const { raknet::RakNetworkFactory::DestroyRakPeerInterface(peer); }
};
using NetTestPeer = std::unique_ptr<raknet::RakPeerInterface, NetTestPeerDeleter>;

raknet::SystemAddress NetTestLoopback(uint16_t port);

// A manager reset to its defaults; the caller destroys it.
NetworkManager* ProduceTestNetworkManager();

class GameObject;

// A fixture with a receiver in the world and the managers it made, destroyed
// after each case.
class NetworkReceiverTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    NetworkManager* MakeManager();

    GameObject* m_Receiver = nullptr;
    std::vector<NetworkManager*> m_Managers;
};
