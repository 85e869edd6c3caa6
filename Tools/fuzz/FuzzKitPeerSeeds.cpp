#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>

#include "Platform/raknet/BitStream.h"
#include "Platform/raknet/RakPeer.h"

namespace fuzzseeds
{
namespace
{
// Sessions of the kit peer against a bare transport host: an option byte (bit
// 0 the peer accepts, bit 1 it has a password, bits 2-3 the connections it
// admits), then records of a kind byte (0 a packet, 1 the host closes, 2 the
// peer closes, 3 the peer refuses), a 16-bit little-endian length and the
// bytes; each packet a frame byte and its payload as the kit's peers send it.
Bytes KitFramed(uint8_t frame, const Bytes& payload)
{
    return Prefixed({frame}, payload);
}
} // namespace

void KitPeerSeeds()
{
    const Bytes guid = {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
    const Bytes nonce(32, 0xa5);
    Bytes challenge = guid;
    challenge.insert(challenge.end(), nonce.begin(), nonce.end());
    const Bytes proof(32, 0x5a);
    const Bytes seen = {0x80, 0xff, 0xff, 0xfe, 0xc3, 0x50}; // 127.0.0.1:50000, complemented
    raknet::BitStream parameters;
    parameters.WriteUInt32(0x11223345u);
    raknet::BitStream call;
    if (!raknet::WriteRemoteCall(call, "FuzzProcedure", &parameters, nullptr))
    {
        std::fprintf(stderr, "velto_fuzz_seeds: the kit peer's remote call was not written\n");
        ++s_Failures;
        return;
    }
    const Bytes message = {raknet::kIdFirstApplicationMessage, 1, 2, 3};
    {
        // The peer accepts one connection without a password: hello, proof,
        // then a message, a remote call and a plug-in message; the host closes with notice.
        Bytes session = {1 | (1 << 2)};
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameHello, guid));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameProof, proof));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameUser, message));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameRemoteCall, StreamBytes(call)));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFramePlugin, {raknet::kIdNatPunchthroughRequest, 0}));
        AppendDispatchRecord(session, 1 | 4, {});
        WriteSeed("kit_peer", "written-accepting-session", session);
    }
    {
        // The same with a password the proof does not match, and a full peer.
        Bytes session = {1 | 2 | (1 << 2)};
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameHello, guid));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameProof, proof));
        WriteSeed("kit_peer", "written-wrong-proof", session);
        Bytes full = {1};
        AppendDispatchRecord(full, 0, KitFramed(raknet::kFrameHello, guid));
        WriteSeed("kit_peer", "written-full-peer", full);
    }
    {
        // The peer connects: challenge, accept, a message and a remote call,
        // then the accepting side refuses after all; and the peer closes.
        Bytes session = {0};
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameChallenge, challenge));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameAccept, seen));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameUser, message));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameRemoteCall, StreamBytes(call)));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameRefuse, {raknet::kIdConnectionBanned}));
        WriteSeed("kit_peer", "written-connecting-session", session);
        Bytes closed = {2};
        AppendDispatchRecord(closed, 0, KitFramed(raknet::kFrameChallenge, challenge));
        AppendDispatchRecord(closed, 0, KitFramed(raknet::kFrameAccept, seen));
        AppendDispatchRecord(closed, 2 | 4, {});
        AppendDispatchRecord(closed, 3, {raknet::kIdConnectionBanned});
        WriteSeed("kit_peer", "written-connecting-closed", closed);
        Bytes refused = {2};
        AppendDispatchRecord(refused, 0, KitFramed(raknet::kFrameChallenge, challenge));
        AppendDispatchRecord(refused, 0, KitFramed(raknet::kFrameRefuse, {raknet::kIdInvalidPassword}));
        WriteSeed("kit_peer", "written-refused-attempt", refused);
    }
}
} // namespace fuzzseeds
