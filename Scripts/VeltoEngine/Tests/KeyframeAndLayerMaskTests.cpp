// Script keys as the engine reads them, layer masks as int32 values, and the
// script-side members of small scripting classes.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <gtest/gtest.h>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/math/AnimationCurve.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/SerializableValues.h"
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"
#include "Scripts/VeltoEngine/WWW.h"

namespace
{
using VeltoEngine::LayerMask;

TEST(ScriptKeyframeTest, TimeAndValueKeyHasZeroSlopesAndTheEnginesLayout)
{
    // Built over dirty storage, so slopes left unwritten would show.
    alignas(VeltoEngine::Keyframe) unsigned char storage[sizeof(VeltoEngine::Keyframe)];
    // Four 0xFF bytes form a float that is not a number, which equals nothing, so a field the
    // constructor skipped cannot pass for zero.
    std::memset(storage, 0xFF, sizeof(storage));
    const auto* key = new (storage) VeltoEngine::Keyframe(2.5f, -1.0f);
    EXPECT_EQ(key->get_time(), 2.5f);
    EXPECT_EQ(key->get_value(), -1.0f);
    // Compared as bytes because -0.0f == 0.0f is true in C++; only the bytes show the sign bit.
    EXPECT_EQ(std::memcmp(&key->inSlope, "\0\0\0\0", 4), 0); // +0, not -0
    EXPECT_EQ(std::memcmp(&key->outSlope, "\0\0\0\0", 4), 0);

    // A script key array is a run of engine keys.
    const VeltoEngine::Keyframe script(1.0f, 2.0f, 3.0f, 4.0f);
    Keyframe engine(1.0f, 2.0f);
    // The engine key is built from time and value only, so its slopes are set by hand to match the
    // four-argument script key.
    engine.inSlope = 3.0f;
    engine.outSlope = 4.0f;
    // Equal sizes are what make the byte comparison below cover both keys in full.
    static_assert(sizeof(script) == sizeof(engine));
    EXPECT_EQ(std::memcmp(&script, &engine, sizeof(engine)), 0);

    VeltoEngine::Keyframe edited;
    // The setter accepts 3 and the getter still answers 0: the mode is not kept in the key.
    edited.set_keyMode(3);
    EXPECT_EQ(edited.get_keyMode(), 0);
    edited.set_inSlope(std::numeric_limits<float>::infinity()); // no check, no clamp
    EXPECT_EQ(edited.get_inSlope(), std::numeric_limits<float>::infinity());
}

TEST(ScriptLayerMaskTest, Int32ValuesComeBackBitForBit)
{
    // The values include all bits set (-1), the sign bit alone (the minimum) and all bits but the
    // sign (the maximum), where a detour through an unsigned or narrower type could go wrong.
    for (const int32_t mask : {-1, 0, 1, 256, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        const LayerMask layers = LayerMask::FromInt(mask);
        EXPECT_EQ(static_cast<int32_t>(layers), mask);
    }
}

// Scripts reach these members by name: a member left unregistered is missing
// from the script side although its C++ form exists.
using ScriptValueMemberTest = velto_values_test::ValueTypeTest;

TEST_F(ScriptValueMemberTest, ScriptSideMembersAnswerThroughTheRuntime)
{
    // One member to look up. The parameter count is part of the key because overloads share a
    // name; the instance is not counted, so a getter has 0 and a setter 1.
    struct Member
    {
        ambrel::Class* klass;
        const char* name;
        int32_t parameters;
    };
    // Overloads need a row each: Draw is listed with 3, 4 and 6 parameters, and finding one says
    // nothing about the others. A member that scripts newly rely on belongs in this table too.
    const Member members[] = {
        {ambrel::ClassOf<VeltoEngine::Keyframe>(), ".ctor", 2},
        {ambrel::ClassOf<VeltoEngine::Keyframe>(), ".ctor", 4},
        {ambrel::ClassOf<VeltoEngine::Keyframe>(), "get_time", 0},
        {ambrel::ClassOf<VeltoEngine::Keyframe>(), "set_value", 1},
        {ambrel::ClassOf<VeltoEngine::Keyframe>(), "get_inSlope", 0},
        {ambrel::ClassOf<VeltoEngine::Keyframe>(), "set_outSlope", 1},
        {ambrel::ClassOf<VeltoEngine::Keyframe>(), "get_keyMode", 0},
        {ambrel::ClassOf<VeltoEngine::Keyframe>(), "set_keyMode", 1},
        {ambrel::ClassOf<VeltoEngine::Hash128>(), ".ctor", 4},
        {ambrel::ClassOf<VeltoEngine::Hash128>(), "ToString", 0},
        {ambrel::ClassOf<LayerMask>(), "op_Implicit", 1},
        {ambrel::ClassOf<VeltoEngine::GUITexture>(), "get_color", 0},
        {ambrel::ClassOf<VeltoEngine::GUITexture>(), "set_color", 1},
        {ambrel::ClassOf<VeltoEngine::GUITexture>(), "set_pixelInset", 1},
        {ambrel::ClassOf<VeltoEngine::GUITexture>(), "set_texture", 1},
        {ambrel::ClassOf<VeltoEngine::Camera>(), "get_aspect", 0},
        {ambrel::ClassOf<VeltoEngine::Camera>(), "set_orthographicSize", 1},
        {ambrel::ClassOf<VeltoEngine::Camera>(), "GetAllCameras", 1},
        {ambrel::ClassOf<VeltoEngine::Camera>(), "WorldToScreenPoint", 1},
        {ambrel::ClassOf<VeltoEngine::Camera>(), "RaycastTry", 3},
        {ambrel::ClassOf<VeltoEngine::Renderer>(), "get_bounds", 0},
        {ambrel::ClassOf<VeltoEngine::Renderer>(), "set_enabled", 1},
        {ambrel::ClassOf<VeltoEngine::Material>(), "SetColor", 2},
        {ambrel::ClassOf<VeltoEngine::Material>(), "GetTexture", 1},
        {ambrel::ClassOf<VeltoEngine::GUILayer>(), "HitTest", 1},
        {ambrel::ClassOf<VeltoEngine::WWW>(), ".ctor", 1},
        {ambrel::ClassOf<VeltoEngine::WWW>(), "OpenCached", 2},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "StretchHeight", 1},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "ShowContentButton", 2},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "ShowToggle", 3},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "ShowTextArea", 2},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "AddFlexibleSpace", 0},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "OpenAreaStyled", 3},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "OpenScrollViewStyled", 7},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "CloseScrollViewWheel", 1},
        {ambrel::ClassOf<VeltoEngine::GUIAutoLayout>(), "RunWindow", 6},
        {ambrel::ClassOf<VeltoEngine::GUIStyleState>(), ".ctor", 2},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "set_padding", 1},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "get_onFocused", 0},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "set_wordWrap", 1},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "get_font", 0},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "Draw", 6},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "Draw", 3},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "Draw", 4},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "DrawCursor", 4},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "DrawWithTextSelection", 5},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "DrawWithTextSelection", 6},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "CalcScreenSize", 1},
        {ambrel::ClassOf<VeltoEngine::GUIStyle>(), "op_Implicit", 1},
    };
    // The check does not stop at the first failure, so one run lists each missing member, for
    // example as "GUIStyle::Draw/6".
    for (const Member& m : members)
        EXPECT_NE(RuntimeApiClassGetMethodFromName(m.klass, m.name, m.parameters), nullptr)
            << m.klass->m_Name << "::" << m.name << "/" << m.parameters;

    // The time-and-value constructor run on dirty storage leaves zero slopes.
    VeltoEngine::Keyframe key(9.0f, 9.0f, 9.0f, 9.0f);
    float time = 1.5f;
    float value = -2.0f;
    // The runtime takes each argument of a value type as a pointer to the value, in parameter
    // order.
    void* keyArguments[] = {&time, &value};
    System::Object* exception = nullptr;
    // For a value type the instance is passed as the plain address of the key, not as a boxed
    // object, so the constructor writes straight into the local variable.
    RuntimeApiInvoke(RuntimeApiClassGetMethodFromName(ambrel::ClassOf<VeltoEngine::Keyframe>(), ".ctor", 2), &key,
                     keyArguments, &exception);
    // The pointer started as null; had the constructor raised, the runtime would have stored the
    // exception here instead of letting it pass through the call.
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(key.time, 1.5f);
    EXPECT_EQ(key.value, -2.0f);
    EXPECT_EQ(key.inSlope, 0.0f);
    EXPECT_EQ(key.outSlope, 0.0f);

    // Both conversions keep the 32 bits; one goes each way.
    int32_t conversions = 0;
    // The two conversions share both name and parameter count, so a lookup by name and count could
    // not tell them apart. The loop goes over the methods instead and calls each one.
    for (const ambrel::Method* method : ambrel::ClassOf<LayerMask>()->m_Methods)
    {
        if (method->m_Name != "op_Implicit")
            continue;
        ++conversions;
        // One 32-bit variable serves as the argument for both directions, read as a mask by one
        // and as a number by the other. With -1 all bits are set, so a lost bit would show.
        int32_t bits = -1;
        void* maskArguments[] = {&bits};
        // The instance is null because the conversions are static. The constness is cast away only
        // because the invoke call takes a non-const method.
        System::Object* result =
            RuntimeApiInvoke(const_cast<ambrel::Method*>(method), nullptr, maskArguments, &exception);
        EXPECT_EQ(exception, nullptr);
        // This one must stop the test, since the next line unboxes and reads through the result.
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(result)), -1);
    }
    // Guards the loop itself: had it matched no method, none of the checks inside would have run
    // and the test would pass unnoticed.
    EXPECT_EQ(conversions, 2) << "LayerMask to int32 and int32 to LayerMask";
}
} // namespace
