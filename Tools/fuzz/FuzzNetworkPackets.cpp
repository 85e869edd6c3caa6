// What a remote peer's packets reach first: one selector byte, then the
// packet. 0: view IDs decoded one after another; 1: a state unpacked without
// a base; 2: a state unpacked against a base taken from the input's first
// half; 3: texts of the string coder; 4: a remote call handed to the kit's
// dispatch. Every reader must stay inside the bytes it was given.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/raknet/BitStream.h"
#include "Platform/raknet/RakPeerInterface.h"
#include "Platform/raknet/StringCompressor.h"
#include "Runtime/networking/NetworkViewID.h"
#include "Runtime/networking/StatePacker.h"

namespace
{
struct FuzzNetworkState
{
    bool flag = false;
    uint8_t byte = 0;
    int32_t number = 0;
    float weight = 0.0f;
    Vector3f position;
    Quaternionf rotation;
    NetworkViewID view;
};

void FuzzNetworkSerialize(StatePacker& packer, FuzzNetworkState& state)
{
    packer.Serialize(state.flag);
    packer.Serialize(state.byte);
    packer.Serialize(state.number);
    packer.Serialize(state.weight, 0.01f);
    packer.Serialize(state.position, 0.00001f);
    packer.Serialize(state.rotation, 0.0001f);
    packer.Serialize(state.view);
}

uint32_t s_FuzzNetworkCalls = 0;
void FuzzNetworkCall(raknet::RPCParameters* parameters)
{
    raknet::BitStream input(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t value = 0;
    input.ReadUInt32(value);
    s_FuzzNetworkCalls += value & 1u;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* packet = data + 1;
    const size_t length = size - 1;
    switch (selector % 5)
    {
    case 0:
    {
        raknet::BitStream stream(packet, length);
        NetworkViewID viewID;
        while (NetworkViewID::Decode(stream, viewID))
            viewID.ToString();
        break;
    }
    case 1:
    {
        raknet::BitStream stream(packet, length);
        StatePacker packer(stream, nullptr, true);
        FuzzNetworkState state;
        FuzzNetworkSerialize(packer, state);
        break;
    }
    case 2:
    {
        const size_t half = length / 2;
        const StatePacker::StateBuffer base(packet, packet + half);
        raknet::BitStream stream(packet + half, length - half);
        StatePacker packer(stream, &base, true);
        FuzzNetworkState state;
        FuzzNetworkSerialize(packer, state);
        break;
    }
    case 3:
    {
        raknet::BitStream stream(packet, length);
        std::string text;
        while (raknet::StringCompressor::Instance().DecodeString(text, 4096, stream))
            if (text.empty() && stream.GetNumberOfUnreadBits() < 16)
                break;
        break;
    }
    default:
    {
        static raknet::RakPeerInterface* s_Peer = []
        {
            raknet::RakPeerInterface* peer = raknet::RakNetworkFactory::GetRakPeerInterface();
            peer->RegisterAsRemoteProcedureCall("Call", &FuzzNetworkCall);
            return peer;
        }();
        std::string error;
        s_Peer->HandleRPCPacket(packet, static_cast<uint32_t>(length), raknet::kUnassignedSystemAddress, error);
        break;
    }
    }
    return 0;
}
