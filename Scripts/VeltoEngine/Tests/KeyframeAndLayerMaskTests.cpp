// Script keys as the engine reads them, and layer masks as int32 values.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <gtest/gtest.h>

#include "Runtime/math/AnimationCurve.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/SerializableValues.h"

namespace
{
using VeltoEngine::LayerMask;

TEST(ScriptKeyframeTest, TimeAndValueKeyHasZeroSlopesAndTheEnginesLayout)
{
    // Built over dirty storage, so slopes left unwritten would show.
    alignas(VeltoEngine::Keyframe) unsigned char storage[sizeof(VeltoEngine::Keyframe)];
    std::memset(storage, 0xFF, sizeof(storage));
    const auto* key = new (storage) VeltoEngine::Keyframe(2.5f, -1.0f);
    EXPECT_EQ(key->get_time(), 2.5f);
    EXPECT_EQ(key->get_value(), -1.0f);
    EXPECT_EQ(std::memcmp(&key->inSlope, "\0\0\0\0", 4), 0); // +0, not -0
    EXPECT_EQ(std::memcmp(&key->outSlope, "\0\0\0\0", 4), 0);

    // A script key array is a run of engine keys.
    const VeltoEngine::Keyframe script(1.0f, 2.0f, 3.0f, 4.0f);
    Keyframe engine(1.0f, 2.0f);
    engine.inSlope = 3.0f;
    engine.outSlope = 4.0f;
    static_assert(sizeof(script) == sizeof(engine));
    EXPECT_EQ(std::memcmp(&script, &engine, sizeof(engine)), 0);

    VeltoEngine::Keyframe edited;
    edited.set_keyMode(3);
    EXPECT_EQ(edited.get_keyMode(), 0);
    edited.set_inSlope(std::numeric_limits<float>::infinity()); // no check, no clamp
    EXPECT_EQ(edited.get_inSlope(), std::numeric_limits<float>::infinity());
}

TEST(ScriptLayerMaskTest, Int32ValuesComeBackBitForBit)
{
    for (const int32_t mask : {-1, 0, 1, 256, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        const LayerMask layers = LayerMask::FromInt(mask);
        EXPECT_EQ(static_cast<int32_t>(layers), mask);
    }
}
} // namespace
