#pragma once
// VeltoEngine.BitStream: what a script's OnSerializeNetworkView writes its
// state to and reads it back from. The engine makes one for each call and
// binds it to the network view's state packer for that call only: the same
// Serialize calls write on the sending peer and read on the receiving one
// (isWriting / isReading say which), and against the view's last state an
// unchanged value costs one bit. A stream a script keeps past the call is
// unbound: every member then raises InvalidOperationException.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/NetworkValues.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class BitStream : public System::Object
{
public:
    // The engine's packer while the stream is bound, else null.
    void* m_Ptr = nullptr;

    bool get_isReading();
    bool get_isWriting();

    void Serialize(bool& value);
    void Serialize(int32_t& value);
    // maxDelta: a float, vector or rotation that moved no more than this
    // since the last state counts as unchanged.
    void Serialize(float& value, float maxDelta = 0.00001f);
    void Serialize(Vector3& value, float maxDelta = 0.00001f);
    void Serialize(Quaternion& value, float maxDelta = 0.00001f);
    void Serialize(NetworkPlayer& value);
    void Serialize(NetworkViewID& value);

    static void DescribeClass(ambrel::ClassBuilder<BitStream>& c);
};

void DescribeBitStream(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
