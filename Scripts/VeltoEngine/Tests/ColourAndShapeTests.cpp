// Colours, rectangles, bounds, rays, planes, spans, UI vertices and the
// construction of rectangle offsets.
#include <cmath>
#include <limits>
#include <string>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Bounds.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/IntSpan.h"
#include "Scripts/VeltoEngine/Plane.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/RectOffset.h"
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"
#include "Scripts/VeltoEngine/UIVertex.h"

namespace
{
using velto_values_test::CatchRaised;
using velto_values_test::ValueTypeTest;
using VeltoEngine::Color;
using VeltoEngine::Color32;
using VeltoEngine::Rect;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

// Compares channel by channel, so a failure names the channel that differs.
void ExpectColor32(Color32 actual, int r, int g, int b, int a)
{
    EXPECT_EQ(actual.r, r);
    EXPECT_EQ(actual.g, g);
    EXPECT_EQ(actual.b, b);
    EXPECT_EQ(actual.a, a);
}

TEST_F(ValueTypeTest, ByteColoursTruncateClampedChannels)
{
    // Clamping comes first, then scaling by 255 with the fraction dropped: 0.5 gives 127.5 and so
    // 127, -1 becomes 0 and 2 becomes 1, hence 255.
    ExpectColor32(Color32::FromColor(Color(1.0f, 0.5f, -1.0f, 2.0f)), 255, 127, 0, 255);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.999 gives 254.745 and so 254. NaN of either sign has to end as 0, and infinity clamps to
    // 255.
    ExpectColor32(Color32::FromColor(Color(0.999f, nan, -nan, std::numeric_limits<float>::infinity())), 254, 0, 0, 255);

    Color back = Color32::ToColor(Color32(255, 0, 128, 255));
    EXPECT_BITS_EQ(back.r, 1.0f);
    EXPECT_BITS_EQ(back.g, 0.0f);
    EXPECT_BITS_EQ(back.b, 0.5019608f);
    EXPECT_BITS_EQ(back.a, 1.0f);

    // The two comparisons differ on purpose: Equal tolerates a difference of about 0.000001 in
    // alpha, while the boxed Equals does not.
    EXPECT_TRUE(Color::Equal(Color(1, 1, 1, 1), Color(1, 1, 1, 0.999999f)));
    EXPECT_FALSE(Color(1, 1, 1, 1).Equals(VeltoEngine::BoxValueOf(Color(1, 1, 1, 0.999999f))));
    EXPECT_BITS_EQ(Color(0.2f, 0.4f, 0.6f).a, 1.0f);
    Color mid = Color::LerpClamped(Color::Red(), Color::Green(), 0.5f);
    EXPECT_BITS_EQ(mid.r, 0.5f);
    // The factor 4 is clamped to 1, so green stops at 1 and does not overshoot to 4.
    EXPECT_BITS_EQ(Color::LerpClamped(Color::Red(), Color::Green(), 4.0f).g, 1.0f);
}

TEST_F(ValueTypeTest, RectanglesIncludeTheirLowEdgesOnly)
{
    const Rect r(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_TRUE(r.ContainsPoint(Vector2(0.0f, 0.0f)));
    EXPECT_TRUE(r.ContainsPoint(Vector2(9.99f, 5.0f)));
    EXPECT_FALSE(r.ContainsPoint(Vector2(10.0f, 5.0f)));
    EXPECT_TRUE(r.ContainsPoint3(Vector3(1.0f, 1.0f, -50.0f)));
    EXPECT_FALSE(r.OverlapsRect(Rect(10.0f, 0.0f, 5.0f, 5.0f))); // touching edges
    EXPECT_TRUE(r.OverlapsRect(Rect(9.0f, 9.0f, 5.0f, 5.0f)));

    const Rect flipped(10.0f, 0.0f, -4.0f, 3.0f);
    // The rectangle runs from 10 back to 6, and 8 lies between them, but the test uses the edges
    // as stored and finds nothing inside a negative width.
    EXPECT_FALSE(flipped.ContainsPoint(Vector2(8.0f, 1.0f)));
    // The corner moves to 10 - 4 = 6 and the width becomes 4, which covers the same area.
    Rect positive = Rect::WithPositiveSize(flipped);
    EXPECT_TRUE(Rect::Equal(positive, Rect(6.0f, 0.0f, 4.0f, 3.0f)));
    // The flag decides whether the edges are put in order first. Ordered, the flipped rectangle
    // covers 6 to 10 by 0 to 3 and so overlaps.
    EXPECT_FALSE(r.OverlapsRectOrderingFirst(flipped, false));
    EXPECT_TRUE(r.OverlapsRectOrderingFirst(flipped, true));

    Rect moved = r;
    // Moving the low edge keeps the high edge at 10, so the width shrinks from 10 to 8.
    moved.SetXMin(2.0f);
    EXPECT_TRUE(Rect::Equal(moved, Rect(2.0f, 0.0f, 8.0f, 10.0f)));
    moved.SetYMax(4.0f);
    EXPECT_BITS_EQ(moved.GetHeight(), 4.0f);
    // NaN differs from everything, itself included, so two rectangles with the same NaN still
    // count as unequal.
    EXPECT_TRUE(Rect::NotEqual(Rect(std::nanf(""), 0, 0, 0), Rect(std::nanf(""), 0, 0, 0)));
    EXPECT_TRUE(Rect::Equal(Rect::FromMinMax(1, 2, 4, 6), Rect(1, 2, 3, 4)));
}

TEST_F(ValueTypeTest, BoundsGrowAndPlanesMeetRays)
{
    VeltoEngine::Bounds box(Vector3(0, 0, 0), Vector3(2, 2, 2));
    // The box spans -1 to 1; taking in x = 3 stretches it to -1 to 3, which gives centre 1, extent
    // 2 and size 4 on that axis.
    box.GrowToInclude(Vector3(3, 0, 0));
    EXPECT_VECTOR3_BITS(box.GetCenter(), 1.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(box.GetExtents(), 2.0f, 1.0f, 1.0f);
    EXPECT_VECTOR3_BITS(box.GetSize(), 4.0f, 2.0f, 2.0f);
    EXPECT_TRUE(VeltoEngine::Bounds::Equal(box, box));

    // The plane is z = 5 and faces the origin. A ray from z = 0 meets it after 5 units; from z =
    // 10 it lies 5 units behind, which returns false but still writes -5.
    const VeltoEngine::Plane plane(Vector3(0, 0, -1), Vector3(0, 0, 5));
    float enter = 1.0f;
    EXPECT_TRUE(plane.RayDistance(VeltoEngine::Ray(Vector3(0, 0, 0), Vector3(0, 0, 1)), enter));
    EXPECT_BITS_EQ(enter, 5.0f);
    EXPECT_FALSE(plane.RayDistance(VeltoEngine::Ray(Vector3(0, 0, 10), Vector3(0, 0, 1)), enter));
    EXPECT_BITS_EQ(enter, -5.0f);
    EXPECT_FALSE(plane.RayDistance(VeltoEngine::Ray(Vector3(0, 0, 0), Vector3(1, 0, 0)), enter)); // parallel
    EXPECT_BITS_EQ(enter, 0.0f);

    // The distance uses the normal as given, the stored normal is unit length.
    const VeltoEngine::Plane scaled(Vector3(0, 0, -2), Vector3(0, 0, 5));
    // The distance is minus the dot product of the given normal and the point: -(-2 × 5) = 10,
    // where the unit normal would give 5.
    EXPECT_BITS_EQ(scaled.m_Distance, 10.0f);
    EXPECT_VECTOR3_BITS(scaled.m_Normal, 0.0f, 0.0f, -1.0f);

    // A zero direction stays zero; dividing by its length would have produced NaN.
    VeltoEngine::Ray still(Vector3(1, 2, 3), Vector3(0, 0, 0));
    EXPECT_VECTOR3_BITS(still.GetDirection(), 0.0f, 0.0f, 0.0f);
    // The direction is normalised to (0, 1, 0) first, so 2 units along gives y = 2 and not 6.
    EXPECT_VECTOR3_BITS(VeltoEngine::Ray(Vector3(1, 0, 0), Vector3(0, 3, 0)).PointAt(2.0f), 1.0f, 2.0f, 0.0f);
}

TEST_F(ValueTypeTest, SpansWrapAndUiVerticesStartFromTheirDefaults)
{
    EXPECT_EQ((VeltoEngine::IntSpan{3, 4}.GetEnd()), 7);
    // Overflow wraps to the lowest value. Plain signed addition leaves this case undefined in C++,
    // so the wrap is behaviour that GetEnd has to keep.
    EXPECT_EQ((VeltoEngine::IntSpan{std::numeric_limits<int32_t>::max(), 1}.GetEnd()),
              std::numeric_limits<int32_t>::min());

    // Pins the layout: an added field or padding would change the size.
    EXPECT_EQ(sizeof(VeltoEngine::UIVertex), 76u);
    VeltoEngine::UIVertex simple = VeltoEngine::UIVertex::SimpleVertex();
    EXPECT_VECTOR3_BITS(simple.position, 0.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(simple.normal, 0.0f, 0.0f, -1.0f);
    ExpectColor32(simple.color, 255, 255, 255, 255);
    EXPECT_BITS_EQ(simple.uv3.y, 0.0f);
    EXPECT_BITS_EQ(simple.tangent.x, 1.0f);
    EXPECT_BITS_EQ(simple.tangent.w, -1.0f);
    ExpectColor32(VeltoEngine::UIVertex::DefaultColor(), 255, 255, 255, 255);
}

// Test natives standing in for the engine's rectangle-offset record.
std::string s_OffsetCalls;
int32_t s_OffsetRecord[4];

// Has to run before the edge setters, which write through the pointer it stores.
void OffsetNativeInit(VeltoEngine::RectOffset* self)
{
    s_OffsetCalls += "Init;";
    self->m_Ptr = s_OffsetRecord;
}

// The record is the test's own; the finaliser's release only forgets it.
void OffsetNativeCleanup(VeltoEngine::RectOffset* self)
{
    // Nothing is logged here, because a finaliser may run at a moment the test does not choose and
    // would upset the exact call strings.
    self->m_Ptr = nullptr;
}

// A template gives each edge its own function address, as registration needs. Edge picks both the
// logged name and the record slot, so the names must stay in slot order.
template <int Edge>
void OffsetNativeSetEdge(VeltoEngine::RectOffset* self, int32_t value)
{
    static const char* const kNames[] = {"left", "right", "top", "bottom"};
    s_OffsetCalls += std::string(kNames[Edge]) + "=" + std::to_string(value) + ";";
    static_cast<int32_t*>(self->m_Ptr)[Edge] = value;
}

TEST_F(ValueTypeTest, RectangleOffsetsConstructThroughTheirNatives)
{
    // Has to come before the registrations below, since it checks what happens while Init cannot
    // be found.
    auto missing = CatchRaised([] { New<VeltoEngine::RectOffset>(1, 2, 3, 4); });
    EXPECT_EQ(missing.className, "MissingMethodException");
    EXPECT_EQ(missing.message, "VeltoEngine.RectOffset::Init()");

    velto_values_test::RegisterTestNative("VeltoEngine.RectOffset::Init",
                                          reinterpret_cast<const void*>(&OffsetNativeInit));
    velto_values_test::RegisterTestNative("VeltoEngine.RectOffset::Cleanup",
                                          reinterpret_cast<const void*>(&OffsetNativeCleanup));
    velto_values_test::RegisterTestNative("VeltoEngine.RectOffset::set_left",
                                          reinterpret_cast<const void*>(&OffsetNativeSetEdge<0>));
    velto_values_test::RegisterTestNative("VeltoEngine.RectOffset::set_right",
                                          reinterpret_cast<const void*>(&OffsetNativeSetEdge<1>));
    velto_values_test::RegisterTestNative("VeltoEngine.RectOffset::set_top",
                                          reinterpret_cast<const void*>(&OffsetNativeSetEdge<2>));
    velto_values_test::RegisterTestNative("VeltoEngine.RectOffset::set_bottom",
                                          reinterpret_cast<const void*>(&OffsetNativeSetEdge<3>));
    // Drops anything logged earlier, so the string compared holds this construction alone.
    s_OffsetCalls.clear();
    Ref<VeltoEngine::RectOffset> offset = New<VeltoEngine::RectOffset>(1, 2, 3, 4);
    EXPECT_EQ(s_OffsetCalls, "Init;left=1;right=2;top=3;bottom=4;");
    EXPECT_EQ(offset->m_Ptr, static_cast<void*>(s_OffsetRecord));
    // Slot 3 is the bottom edge, so the last constructor argument arrived there.
    EXPECT_EQ(s_OffsetRecord[3], 4);

    // Wrapping an existing record calls nothing.
    s_OffsetCalls.clear();
    int32_t shared[4] = {};
    // The existing object and a pointer are passed, and the view takes the pointer as it is: no
    // Init and no edge writes.
    Ref<VeltoEngine::RectOffset> view = New<VeltoEngine::RectOffset>(Ref<System::Object>(offset), &shared[0]);
    EXPECT_EQ(s_OffsetCalls, "");
    EXPECT_EQ(view->m_Ptr, static_cast<void*>(shared));
}
} // namespace
