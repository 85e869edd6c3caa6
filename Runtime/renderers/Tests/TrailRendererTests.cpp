/*
 * Checks how a trail records, drops and draws its points, with the time passed in by hand where
 * age matters. Several tests feed a trail directly through AddPointAt and RemoveExpiredPointsAt,
 * then read the ring back or build its vertices on a recording device. Another goes the longer
 * way, from a moved transform through the renderer update to the recorded point and the bounds.
 * The last writes data in the first stored form and loads it through the tolerant read.
 */
#include "Runtime/renderers/TrailRenderer.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

// The first stored form's five colours, as that data named them.
struct TrailTestOldColors
{
    ColorRGBA32 colors[5];
};
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(TrailTestOldColors, "DeprecatedColors", 20)
template <typename TTransfer>
void TransferValue(TTransfer& transfer, TrailTestOldColors& value)
{
    // Spelled out here and not shared with the loader, so a name changed on the loading side makes
    // the load test fail.
    const char* const names[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
    for (int i = 0; i < 5; ++i)
        TransferField(transfer, names[i], value.colors[i]);
}

namespace
{
const TestClassRegistration s_TrailRendererTestClasses([] { TrailRenderer::RegisterClass(); });

class TrailRendererTest : public RenderersFixture
{
protected:
    // Reset gives the values the tests count on: a lifetime of 5 and a minimum distance of 0.1.
    TrailRenderer& AddTrail(const char* name)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Objects.push_back(gameObject);
        auto* trail = NewTestObject<TrailRenderer>();
        trail->Reset();
        gameObject->AddComponentInternal(trail);
        return *trail;
    }

    static LineCameraState Camera()
    {
        LineCameraState camera;
        camera.cullingMask = -1;
        camera.worldToCamera.MakeTranslation(Vector3f(0, 0, -5));
        camera.worldToClip = camera.worldToCamera;
        return camera;
    }

    RecordingGfxDevice m_Device;
};

TEST_F(TrailRendererTest, MinimumDistanceIsExclusive)
{
    TrailRenderer& trail = AddTrail("trail");
    trail.SetMinVertexDistance(0.5f);
    trail.AddPointAt(Vector3f(0, 0, 0), 0.0f);
    EXPECT_EQ(trail.GetPointCount(), 1); // the first point regardless of distance
    // The squared distance 0.25 equals the squared minimum 0.25, and equal is still too close.
    trail.AddPointAt(Vector3f(0.5f, 0, 0), 0.1f);
    EXPECT_EQ(trail.GetPointCount(), 1);
    trail.AddPointAt(Vector3f(0.5001f, 0, 0), 0.2f);
    EXPECT_EQ(trail.GetPointCount(), 2);
}

TEST_F(TrailRendererTest, FullRingGrowsAndKeepsTheOrder)
{
    TrailRenderer& trail = AddTrail("trail");
    trail.SetTime(2.5f);
    // Seven points, the first two expire: five live ones end in a ring of 7
    // whose oldest slot is not 0. Fill it up to make it full.
    for (int i = 0; i < 7; ++i)
        trail.AddPointAt(Vector3f(float(i), 0, 0), float(i));
    // A point goes when now is past its time plus 2.5, so at 6.0 the points of 4, 5 and 6 stay.
    // The oldest slot is now 4.
    trail.RemoveExpiredPointsAt(true, 6.0f); // drops times 0..3
    ASSERT_EQ(trail.GetPointCount(), 3);
    // The newest point sits in slot 6, so these four wrap round into slots 0 to 3 and fill the
    // ring without growing it.
    trail.AddPointAt(Vector3f(7, 0, 0), 6.5f);
    trail.AddPointAt(Vector3f(8, 0, 0), 6.6f);
    trail.AddPointAt(Vector3f(9, 0, 0), 6.7f);
    trail.AddPointAt(Vector3f(10, 0, 0), 6.8f);
    ASSERT_EQ(trail.GetRingSize(), 7);
    ASSERT_EQ(trail.GetPointCount(), 7);
    trail.AddPointAt(Vector3f(11, 0, 0), 6.9f); // full: grows by one slot
    EXPECT_EQ(trail.GetRingSize(), 8);
    ASSERT_EQ(trail.GetPointCount(), 8);
    // Points 4 to 11 in order, although the ring held them as 7, 8, 9, 10, 4, 5, 6 before it grew.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(trail.GetPoint(i).position.x, float(i + 4)) << i;
}

TEST_F(TrailRendererTest, OneLivePointDrawsATwoPointLine)
{
    TrailRenderer& trail = AddTrail("trail");
    EXPECT_EQ(trail.GetVertexCount(), 0u);
    trail.AddPointAt(Vector3f(1, 0, 0), 0.0f);
    // The transform's current position counts as a second point, and each of the two points yields
    // two vertices.
    EXPECT_EQ(trail.GetVertexCount(), 4u);
    Renderer* trails[1] = {&trail};
    trail.GetGameObject()->GetTransform()->SetPosition(Vector3f(-1, 0, 0));
    TrailRenderer::PrepareGeometryAt(trails, 1, Camera(), m_Device, 0.5f);
    // The vertices are written by a job, so the chunk has to be finished before its memory is
    // read.
    m_Device.FinishPendingDynamicChunk();
    const LineVertex* v = static_cast<const LineVertex*>(trail.GetGeometryCache().chunk.vertexPointer);
    ASSERT_NE(v, nullptr);
    // From the transform (u 0) to the recorded point (u 1).
    EXPECT_NEAR(v[0].position.x, -1.0f, 1e-4f);
    // Vertices 0 and 1 belong to the transform, so index 2 is the first one at the recorded point.
    EXPECT_NEAR(v[2].position.x, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v[0].uv.x, 0.0f);
    EXPECT_FLOAT_EQ(v[2].uv.x, 1.0f);
}

// Recording follows the transform: each renderer update after a move adds the
// new world position (distance rule applied), and the bounds take it in.
TEST_F(TrailRendererTest, TransformMovesAreRecordedByTheRendererUpdate)
{
    TrailRenderer& trail = AddTrail("trail");
    Transform& transform = *trail.GetGameObject()->GetTransform();
    const auto update = [] { GetRendererUpdateManager().UpdateAll(GetCullingScene()); };
    update();
    // Whether the first update records the start is left open, so the later counts are relative to
    // this one.
    const int32_t first = trail.GetPointCount();
    EXPECT_LE(first, 1) << "at most the starting position";
    transform.SetPosition(Vector3f(2, 0, 0));
    update();
    ASSERT_EQ(trail.GetPointCount(), first + 1);
    EXPECT_EQ(trail.GetPoint(first).position.x, 2.0f);
    transform.SetPosition(Vector3f(2.05f, 0, 0)); // within m_MinVertexDistance 0.1
    update();
    EXPECT_EQ(trail.GetPointCount(), first + 1);
    // The distance is measured from the last recorded point at x 2, not from the skipped position
    // at 2.05.
    transform.SetPosition(Vector3f(3, 1, 0));
    update();
    ASSERT_EQ(trail.GetPointCount(), first + 2);
    EXPECT_EQ(trail.GetPoint(first + 1).position.y, 1.0f);
    const AABB& bounds = trail.GetRendererData().worldBounds;
    EXPECT_GE(bounds.GetMax().y, 1.0f);
    EXPECT_LE(bounds.GetMin().x, 2.0f);
}

TEST_F(TrailRendererTest, AutodestructNeedsATrailThatRanOut)
{
    TrailRenderer& still = AddTrail("still");
    still.SetAutodestruct(true);
    TrailRenderer& moved = AddTrail("moved");
    moved.SetAutodestruct(true);
    moved.AddPointAt(Vector3f(1, 0, 0), 0.0f);
    // At 1.0 the point is still alive, and a pass that leaves a live point is what sets the
    // had-points flag.
    moved.RemoveExpiredPointsAt(true, 1.0f);
    EXPECT_TRUE(moved.HasHadPoints());

    // No delayed-call manager runs in these tests: the hand-over shows as the
    // manager's missing-manager error.
    Renderer* trails[2] = {&still, &moved};
    {
        ScopedLogCapture log;
        // Passes the first entry only. That trail has not had a point, so an empty ring alone must
        // not destroy it.
        TrailRenderer::PrepareGeometryAt(trails, 1, Camera(), m_Device, 100.0f);
        EXPECT_TRUE(log.Errors().empty());
    }
    ScopedLogCapture log;
    // At 100 the point from time 0 has outlived its 5 seconds. This pass empties the trail and is
    // allowed to destroy, unlike the direct call with true above.
    TrailRenderer::PrepareGeometryAt(trails + 1, 1, Camera(), m_Device, 100.0f);
    EXPECT_EQ(moved.GetPointCount(), 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("DestroyDelayed"), std::string::npos);
}

TEST_F(TrailRendererTest, WidthMultiplierAccessorsUnshare)
{
    TrailRenderer& trail = AddTrail("trail");
    const LineParameters* before = &trail.GetParameters();
    const_cast<LineParameters*>(before)->AddRef(); // a job still reads it
    // The second reference makes the setter copy the parameters, so the reader keeps the old width
    // of 1.
    SetTrailWidthMultiplier(trail, 3.0f);
    EXPECT_EQ(GetTrailWidthMultiplier(trail), 3.0f);
    EXPECT_NE(&trail.GetParameters(), before);
    EXPECT_EQ(before->widthMultiplier, 1.0f);
    const_cast<LineParameters*>(before)->Unref(kMemBaseObject);
}
// Version-1 data kept two widths and five colours: they become the width
// curve and a five-key gradient at quarter steps.
TEST_F(TrailRendererTest, FirstVersionWidthsAndFiveColoursLoad)
{
    float time = 3.0f, startWidth = 4.0f, endWidth = 1.0f;
    TrailTestOldColors colors;
    const uint8_t reds[5] = {255, 200, 150, 100, 50};
    for (int i = 0; i < 5; ++i)
        colors.colors[i] = ColorRGBA32(reds[i], 0, uint8_t(i * 60), uint8_t(255 - i * 50));
    // One function describes the fields for both the type tree and the bytes, so the two cannot
    // disagree in names or order.
    const auto fields = [&](auto& transfer)
    {
        TransferField(transfer, "m_Time", time);
        TransferField(transfer, "m_StartWidth", startWidth);
        TransferField(transfer, "m_EndWidth", endWidth);
        TransferField(transfer, "m_Colors", colors);
    };
    TypeTree old;
    {
        TypeTreeBuilder builder(old, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "TrailRenderer", nullptr, 0);
        // This version is what sends the read into the branch for old data.
        builder.SetFieldVersion(1);
        fields(builder);
        builder.EndField();
    }
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { fields(t); });
    auto* trail = NewTestObject<TrailRenderer>();
    trail->Reset();
    EXPECT_TRUE(ReadTolerantWith(old.Root(), bytes, [&](TolerantBinaryRead& t) { trail->Transfer(t); }));
    EXPECT_EQ(trail->GetTime(), 3.0f);
    const LineParameters& p = trail->GetParameters();
    EXPECT_FLOAT_EQ(p.widthMultiplier, 4.0f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, 1.0f);
    // The curve is relative to the multiplier: 0.25 times 4 gives the old end width of 1.
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).value, 0.25f);
    const Gradient& g = p.colorGradient;
    ASSERT_EQ(g.m_NumColorKeys, 5);
    ASSERT_EQ(g.m_NumAlphaKeys, 5);
    // Key times are 16-bit fractions of 65535. A quarter is 16383.75, so the tolerance of 1 leaves
    // room for rounding.
    const uint16_t quarters[5] = {0, 16384, 32768, 49151, 65535};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(g.ctime[i], quarters[i], 1) << i;
        EXPECT_NEAR(g.atime[i], quarters[i], 1) << i;
        // At a key's own time the gradient has to return the stored colour exactly, alpha
        // included.
        EXPECT_EQ(g.EvaluateColor32(float(i) * 0.25f), colors.colors[i]) << i;
    }
    DestroyObject(trail);
}
} // namespace
