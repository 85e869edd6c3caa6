#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>

#include "Platform/raknet/BitStream.h"
#include "Platform/raknet/RakPeer.h"
#include "Platform/raknet/StringCompressor.h"
#include "Runtime/networking/NetworkViewID.h"
#include "Runtime/networking/StatePacker.h"

namespace fuzzseeds
{
namespace
{
// The target's state routine, value for value.
void SerializeSeedState(StatePacker& packer, bool flag, uint8_t byte, int32_t number, float weight,
                        const Vector3f& position, const Quaternionf& rotation, const NetworkViewID& view)
{
    Vector3f p = position;
    Quaternionf r = rotation;
    NetworkViewID v = view;
    packer.Serialize(flag);
    packer.Serialize(byte);
    packer.Serialize(number);
    packer.Serialize(weight, 0.01f);
    packer.Serialize(p, 0.00001f);
    packer.Serialize(r, 0.0001f);
    packer.Serialize(v);
}
} // namespace

// What a remote peer sends, written by the engine's own encoders: view IDs
// of both kinds, a state packed in full and against a base (the base in the
// input's first half, as the target takes it), texts of the string coder, and
// remote calls as the kit frames them, with and without a timestamp.
void NetworkPacketSeeds()
{
    raknet::BitStream views;
    for (const NetworkViewID& id : {NetworkViewID::Allocated(7), NetworkViewID::Scene(2, 40),
                                    NetworkViewID::Allocated(70000), NetworkViewID::Scene(300, 90000)})
        NetworkViewID::Encode(views, id);
    WriteSeed("network_packets", "written-view-ids", Prefixed({0}, StreamBytes(views)));

    const Quaternionf turned(0.0f, 0.7071068f, 0.0f, 0.7071068f);
    raknet::BitStream full;
    {
        StatePacker packer(full, nullptr, false);
        SerializeSeedState(packer, true, 200, -12345, 0.75f, Vector3f(1.5f, -2.0f, 30.0f), turned,
                           NetworkViewID::Scene(1, 9));
    }
    WriteSeed("network_packets", "written-state-full", Prefixed({1}, StreamBytes(full)));

    // The base is the state as the packer builds it (native values one after
    // another); the delta changes two of them.
    StatePacker::StateBuffer base;
    {
        raknet::BitStream first;
        StatePacker packer(first, &base, false);
        SerializeSeedState(packer, true, 200, -12345, 0.75f, Vector3f(1.5f, -2.0f, 30.0f), turned,
                           NetworkViewID::Scene(1, 9));
        base = packer.GetNewState();
    }
    raknet::BitStream delta;
    {
        StatePacker packer(delta, &base, false);
        SerializeSeedState(packer, true, 201, -12345, 0.75f, Vector3f(1.5f, -1.0f, 30.0f), turned,
                           NetworkViewID::Scene(1, 9));
    }
    // The target splits the packet in halves: the base pads the front half
    // so the delta starts where the target looks for it.
    Bytes deltaBytes = StreamBytes(delta);
    Bytes pair(base.begin(), base.end());
    if (deltaBytes.size() < pair.size())
        deltaBytes.resize(pair.size(), 0);
    pair.resize(deltaBytes.size(), 0);
    pair.insert(pair.end(), deltaBytes.begin(), deltaBytes.end());
    WriteSeed("network_packets", "written-state-delta", Prefixed({2}, pair));

    raknet::BitStream texts;
    for (const char* text : {"Player 1", "", "tower-defence lobby: 4/8 players"})
        raknet::StringCompressor::Instance().EncodeString(text, 4096, texts);
    WriteSeed("network_packets", "written-texts", Prefixed({3}, StreamBytes(texts)));

    raknet::BitStream parameters;
    parameters.WriteUInt32(0x11223345u);
    parameters.Write1();
    const uint64_t time = 123456;
    for (const uint64_t* timestamp : {static_cast<const uint64_t*>(nullptr), &time})
    {
        raknet::BitStream call;
        call.WriteUInt8(raknet::kIdRemoteCall);
        if (!raknet::WriteRemoteCall(call, "Call", &parameters, timestamp))
        {
            std::fprintf(stderr, "velto_fuzz_seeds: the remote call was not written\n");
            ++s_Failures;
            continue;
        }
        WriteSeed("network_packets", timestamp != nullptr ? "written-remote-call-timed" : "written-remote-call",
                  Prefixed({4}, StreamBytes(call)));
    }
}
} // namespace fuzzseeds
