// The script blit and gizmo calls over recording natives: what reaches the
// natives, the class constructor's read of the instance limit, and the
// missing-method exception of a call no native serves.
#include <string>

#include "Platform/ambrel/Script.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/Graphics.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"

namespace
{
using velto_values_test::CatchRaised;
using velto_values_test::RegisterTestNative;

// One program-wide recorder that nothing clears between tests: the counters run on, so the exact
// counts below hold because just one test here blits.
struct GraphicsNativeCalls
{
    int32_t limitReads = 0;
    int32_t blits = 0;
    int32_t lastPass = 0;
    int32_t lastSetTarget = 0;
    System::Object* lastMaterial = nullptr;
    std::string icon;
    // Starts at -1, so a recorded 0 or 1 can only have come from a call.
    int32_t iconScaling = -1;
    Vector3f lineTo{0.0f, 0.0f, 0.0f};
};
GraphicsNativeCalls s_GraphicsCalls;

int32_t NativeMaxInstances()
{
    ++s_GraphicsCalls.limitReads;
    return 1023;
}

// Source and destination are ignored. A blit that arrives before the limit read is not recorded,
// so a wrong order shows up in the test as a count of 0.
void NativeBlit(System::Object*, System::Object*, System::Object* material, int32_t pass, int32_t setTarget)
{
    // The limit is read before the first blit reaches its native.
    if (s_GraphicsCalls.limitReads == 0)
        return;
    ++s_GraphicsCalls.blits;
    s_GraphicsCalls.lastMaterial = material;
    s_GraphicsCalls.lastPass = pass;
    s_GraphicsCalls.lastSetTarget = setTarget;
}

// The end point arrives by pointer into the caller's storage, so the vector itself is copied out
// here and the pointer is not kept.
void NativeDrawLine(Vector3f*, Vector3f* to)
{
    s_GraphicsCalls.lineTo = *to;
}

void NativeDrawIcon(Vector3f*, System::String* name, int32_t allowScaling)
{
    s_GraphicsCalls.icon = name->ToUtf8();
    s_GraphicsCalls.iconScaling = allowScaling;
}

class GraphicsScriptTest : public velto_values_test::ValueTypeTest
{
protected:
    void SetUp() override
    {
        ValueTypeTest::SetUp();
        // SetUp runs before each test, but the initialiser of a local static runs once, so the
        // natives are registered a single time for the whole program.
        static const bool s_Registered = []
        {
            RegisterTestNative("VeltoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount",
                               reinterpret_cast<const void*>(&NativeMaxInstances));
            RegisterTestNative("VeltoEngine.Graphics::Internal_BlitMaterial",
                               reinterpret_cast<const void*>(&NativeBlit));
            RegisterTestNative("VeltoEngine.Gizmos::INTERNAL_CALL_DrawLine",
                               reinterpret_cast<const void*>(&NativeDrawLine));
            RegisterTestNative("VeltoEngine.Gizmos::INTERNAL_CALL_DrawIcon",
                               reinterpret_cast<const void*>(&NativeDrawIcon));
            return true;
        }();
        ASSERT_TRUE(s_Registered);
    }
};

// A blit without a pass draws every pass (-1), always into its destination;
// the class constructor has read the instance limit once before.
TEST_F(GraphicsScriptTest, ABlitWithoutAPassDrawsEveryPassIntoItsDestination)
{
    Ref<VeltoEngine::Material> material = New<VeltoEngine::Material>();
    VeltoEngine::Graphics::Blit(nullptr, nullptr, material);
    EXPECT_EQ(s_GraphicsCalls.blits, 1);
    EXPECT_EQ(s_GraphicsCalls.lastPass, -1);
    EXPECT_EQ(s_GraphicsCalls.lastSetTarget, 1);
    EXPECT_EQ(s_GraphicsCalls.lastMaterial, material.GetObject());
    // The same call with an explicit pass: 2 replaces the -1 left by the first blit.
    VeltoEngine::Graphics::Blit(nullptr, nullptr, material, 2);
    EXPECT_EQ(s_GraphicsCalls.lastPass, 2);
    EXPECT_EQ(VeltoEngine::Graphics::MaxDrawMeshInstanceCount(), 1023);
    // Two blits and a query of the limit have passed by now, yet the native was asked once, so the
    // query is answered from a stored value.
    EXPECT_EQ(s_GraphicsCalls.limitReads, 1);
}

TEST_F(GraphicsScriptTest, GizmoCallsPassCopiesAndAnUnservedOneRaisesNamingItsCall)
{
    VeltoEngine::Gizmos::DrawLine(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f), VeltoEngine::Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(s_GraphicsCalls.lineTo, Vector3f(1.0f, 2.0f, 3.0f));
    // No scaling argument is given here; the 1 checked below is filled in on the script side.
    VeltoEngine::Gizmos::DrawIcon(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f), System::String::New("spawn.png"));
    EXPECT_EQ(s_GraphicsCalls.icon, "spawn.png");
    EXPECT_EQ(s_GraphicsCalls.iconScaling, 1);

    // SetUp registers no native for the gizmo colour, which makes this the unserved call. The
    // message names the native with its parameter list, although the registrations above give
    // names without one.
    const velto_values_test::RaisedException raised =
        CatchRaised([] { VeltoEngine::Gizmos::set_color(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f)); });
    EXPECT_EQ(raised.className, "MissingMethodException");
    EXPECT_EQ(raised.message, "VeltoEngine.Gizmos::INTERNAL_set_color(VeltoEngine.Color&)");
}
} // namespace
