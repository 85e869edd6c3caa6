/*
 * Checks two sprite batches: one queues requests and sorts them by height in LateUpdate, the other
 * writes bullets as each draw call is made. The fixture fills in a batch's capacity, anchor and
 * frames before activating its object, and the tests read the result back from that object's mesh.
 * A sprite takes four vertices, and the buffers have room for ten quads more than the capacity.
 * Sprites reach the mesh in LateUpdate, so a test draws, calls LateUpdate and then compares.
 * m_Object is the object built last, and the helpers read that one.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/AABB.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::BulletsSpriteManager;
using tovanix::SpriteFrame;
using tovanix::SpriteManager;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

// A sprite batch on a mesh object with two atlas frames: frame 0 the
// top-left quarter of the texture, frame 1 a 0.25 square at (0.5, 0.25).
class SpriteBatchTest : public MeshEffectsFixture
{
protected:
    // Both Instance fields are static and outlive the test's objects. Left set, they would make
    // the next test's first manager look like a second one.
    void TearDown() override
    {
        Statics<SpriteManager>().Instance = nullptr;
        Statics<BulletsSpriteManager>().Instance = nullptr;
        MeshEffectsFixture::TearDown();
    }

    // The fields have to be in place before Activate, since the batch builds its mesh from them at
    // that point. A test that builds two batches can read only the second one's mesh through
    // m_Object afterwards.
    template <typename T>
    Ref<T> MakeBatch(int32_t capacity, int32_t anchor = 0, const char* name = "Sprites")
    {
        m_Object = MakeMeshObject(name);
        Ref<T> batch = Add<T>(m_Object);
        batch->capacity = capacity;
        batch->anchor = anchor;
        batch->frames = Array<SpriteFrame>::New(2);
        batch->frames->begin()[0] = MakeFrame(Vector2(0.0f, 0.0f), Vector2(0.5f, 0.5f));
        batch->frames->begin()[1] = MakeFrame(Vector2(0.5f, 0.25f), Vector2(0.25f, 0.25f));
        Activate(m_Object);
        return batch;
    }
    static Ref<SpriteFrame> MakeFrame(Vector2 origin, Vector2 size)
    {
        Ref<SpriteFrame> frame = New<SpriteFrame>();
        frame->origin = origin;
        frame->size = size;
        return frame;
    }

    // Quad q's four vertices as the mesh holds them now.
    std::vector<Vector3> Quad(int32_t q) const
    {
        // Copied into a local first so that both iterators below come from the same vector.
        const std::vector<Vector3> all = Vertices(m_Object);
        return std::vector<Vector3>(all.begin() + 4 * q, all.begin() + 4 * q + 4);
    }
    static void ExpectVertex(Vector3 actual, Vector3 expected, int32_t corner)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f) << "corner " << corner;
        EXPECT_NEAR(actual.y, expected.y, 1e-5f) << "corner " << corner;
        EXPECT_NEAR(actual.z, expected.z, 1e-5f) << "corner " << corner;
    }
    void ExpectQuad(int32_t q, std::vector<Vector3> expected) const
    {
        const std::vector<Vector3> quad = Quad(q);
        for (int32_t i = 0; i < 4; ++i)
            ExpectVertex(quad[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], i);
    }
    // A parked quad is a unit sprite moved out to x 115, showing frame 0 at full alpha. Frame 0
    // covers half the texture each way from the top-left, so corner 0 has v = 1 - 0 = 1 and corner
    // 2 has u = 0.5 and v = 1 - 0.5 = 0.5.
    void ExpectParked(int32_t q) const
    {
        ExpectQuad(q, {{115, 0, 0}, {116, 0, 0}, {116, 0, -1}, {115, 0, -1}});
        const std::vector<Vector2> uvs = UVs(m_Object);
        EXPECT_FLOAT_EQ(uvs[static_cast<size_t>(4 * q)].x, 0.0f);
        EXPECT_FLOAT_EQ(uvs[static_cast<size_t>(4 * q)].y, 1.0f);
        EXPECT_FLOAT_EQ(uvs[static_cast<size_t>(4 * q + 2)].x, 0.5f);
        EXPECT_FLOAT_EQ(uvs[static_cast<size_t>(4 * q + 2)].y, 0.5f);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(Colours(m_Object)[static_cast<size_t>(4 * q + i)].a, 1.0f);
    }

    // Null until the first MakeBatch call, so the mesh helpers need a batch first.
    GameObject* m_Object = nullptr;
};

// One call of Add and the kind it should queue. An alpha of 0, or a scale of 0 or less, queues
// nothing.
struct SpriteAddCase
{
    const char* name;
    float scale;
    float angle;
    float alpha;
    int32_t kind; // -1: nothing queued
};
// An angle other than 0 asks for a rotated kind and a scale other than 1 for a scaled one, so
// scale 0.5 at 90 degrees needs both. The zero scale row has an angle of 30 to show that a
// rotation does not bypass the scale test.
const SpriteAddCase kSpriteAddCases[] = {
    {"RotatedAtScaleOne", 1.0f, 30.0f, 1.0f, tovanix::kSpriteRotated},
    {"ScaledWithoutAngle", 2.0f, 0.0f, 1.0f, tovanix::kSpriteScaled},
    {"PlainAtScaleOne", 1.0f, 0.0f, 1.0f, tovanix::kSpritePlain},
    {"RotatedAndScaled", 0.5f, 90.0f, 0.5f, tovanix::kSpriteRotatedScaled},
    {"ZeroAlphaNothing", 1.0f, 0.0f, 0.0f, -1},
    {"ZeroScaleNothing", 0.0f, 30.0f, 1.0f, -1},
    {"NegativeScaleNothing", -1.0f, 0.0f, 1.0f, -1},
};

class SpriteAddKindTest : public SpriteBatchTest, public testing::WithParamInterface<SpriteAddCase>
{
};

TEST_P(SpriteAddKindTest, PicksTheKindFromScaleAngleAndAlpha)
{
    const SpriteAddCase& c = GetParam();
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(4);
    manager->Add(1, Vector3(1.0f, 2.0f, 3.0f), c.scale, c.angle, c.alpha);
    if (c.kind < 0)
    {
        EXPECT_EQ(manager->requests->Count(), 0);
        return;
    }
    // Stops the test on a wrong count, since the next line reads element 0.
    ASSERT_EQ(manager->requests->Count(), 1);
    Ref<tovanix::SpriteRequest> request = (*manager->requests)[0];
    EXPECT_EQ(request->kind, c.kind);
    EXPECT_EQ(request->frame, 1);
    EXPECT_FLOAT_EQ(request->alpha, c.alpha);
}

INSTANTIATE_TEST_SUITE_P(Sprites, SpriteAddKindTest, testing::ValuesIn(kSpriteAddCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// AddPlain does not make the alpha test that Add makes, so the sprite takes up a quad although it
// cannot be seen. A parked quad has alpha 1, which tells the two apart.
TEST_F(SpriteBatchTest, PlainWithZeroAlphaIsQueuedAsATransparentSprite)
{
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(2);
    manager->AddPlain(0, Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    ASSERT_EQ(manager->requests->Count(), 1);
    manager->LateUpdate();
    EXPECT_EQ(manager->usedCount, 1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Colours(m_Object)[static_cast<size_t>(i)].a, 0.0f);
}

// The extents a plain unit sprite should cover when placed at x 10, z 10. z falls from the top
// edge to the bottom one, so a top-left anchor gives z 9 to 10 and a bottom-left anchor z 10 to
// 11.
struct SpriteAnchorCase
{
    const char* name;
    int32_t anchor;
    float minX, maxX, minZ, maxZ;
};
const SpriteAnchorCase kSpriteAnchorCases[] = {
    {"TopLeft", 0, 10.0f, 11.0f, 9.0f, 10.0f},     {"TopRight", 1, 9.0f, 10.0f, 9.0f, 10.0f},
    {"BottomLeft", 2, 10.0f, 11.0f, 10.0f, 11.0f}, {"BottomRight", 3, 9.0f, 10.0f, 10.0f, 11.0f},
    {"Centre", 4, 9.5f, 10.5f, 9.5f, 10.5f},       {"UnknownIsTopLeft", 7, 10.0f, 11.0f, 9.0f, 10.0f},
};

class SpriteAnchorTest : public SpriteBatchTest, public testing::WithParamInterface<SpriteAnchorCase>
{
};

TEST_P(SpriteAnchorTest, PutsTheNamedCornerOnThePosition)
{
    const SpriteAnchorCase& c = GetParam();
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(1, c.anchor);
    manager->AddPlain(0, Vector3(10.0f, 0.0f, 10.0f), 1.0f);
    manager->LateUpdate();
    // Each seed lies far outside the sprite, so the first vertex replaces all four. Comparing
    // extents keeps the test independent of the corner order.
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const Vector3& v : Quad(0))
    {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minZ = std::min(minZ, v.z);
        maxZ = std::max(maxZ, v.z);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
    }
    EXPECT_FLOAT_EQ(minX, c.minX);
    EXPECT_FLOAT_EQ(maxX, c.maxX);
    EXPECT_FLOAT_EQ(minZ, c.minZ);
    EXPECT_FLOAT_EQ(maxZ, c.maxZ);
}

INSTANTIATE_TEST_SUITE_P(Sprites, SpriteAnchorTest, testing::ValuesIn(kSpriteAnchorCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Activation alone builds the mesh, so no LateUpdate is called here. Capacity 3 gives 13 quads,
// but only the first 3 get their indices filled in.
TEST_F(SpriteBatchTest, BuildWritesTwoTrianglesPerDrawnQuadAndParksEverything)
{
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(3);
    const std::vector<int32_t> triangles = Triangles(m_Object);
    ASSERT_EQ(triangles.size(), 78u) << "(3 + 10) quads of 6 indices";
    for (int32_t q = 0; q < 3; ++q)
    {
        const int32_t v = 4 * q;
        // The corners run top-left, top-right, bottom-right, bottom-left, and the two triangles
        // share the diagonal from corner 1 to corner 3. Quad 1 gives 4, 5, 7, 5, 6, 7.
        const std::vector<int32_t> expected = {v, v + 1, v + 3, v + 1, v + 2, v + 3};
        EXPECT_EQ(std::vector<int32_t>(triangles.begin() + 6 * q, triangles.begin() + 6 * q + 6), expected) << q;
    }
    // The spare quads' indices stay 0: degenerate, never visible.
    for (size_t i = 18; i < triangles.size(); ++i)
        EXPECT_EQ(triangles[i], 0) << i;
    EXPECT_EQ(Vertices(m_Object).size(), 52u) << "(3 + 10) quads of 4 vertices";
    // Frame coordinates count v downward from the top of the texture.
    Ref<Array<Vector2>> uvs = manager->GetFrameUVs(1);
    // Frame 1 starts at (0.5, 0.25) and is 0.25 wide and high, so its top edge is v = 1 - 0.25 =
    // 0.75 and its bottom edge 0.75 - 0.25 = 0.5.
    const Vector2 expected[4] = {{0.5f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.5f}, {0.5f, 0.5f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(uvs->begin()[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(uvs->begin()[i].y, expected[i].y);
    }
    // Built with every vertex at the origin; the parked quads reach the
    // mesh at the first commit.
    for (const Vector3& v : Vertices(m_Object))
        EXPECT_EQ(v.x, 0.0f);
    for (const Vector3& v : *manager->positions)
        EXPECT_EQ(v.x, 115.0f);
}

// The requests are added with heights 3, 1 and 2, so the quads come out in a different order from
// the calls. The stretched one, 2 wide and 3 high at (5, 1, 5), reaches x 5 + 2 = 7 and z 5 - 3 =
// 2.
TEST_F(SpriteBatchTest, RequestsAreWrittenLowestFirstWithTheirKindsTransform)
{
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(4);
    manager->AddRotated(0, Vector3(0.0f, 3.0f, 0.0f), 90.0f, 1.0f);
    manager->AddStretched(1, Vector3(5.0f, 1.0f, 5.0f), 2.0f, 3.0f, 0.25f);
    manager->AddScaled(0, Vector3(-5.0f, 2.0f, 0.0f), 2.0f, 0.5f);
    manager->LateUpdate();
    // Heights 1, 2, 3: stretched, scaled, rotated.
    ExpectQuad(0, {{5, 1, 5}, {7, 1, 5}, {7, 1, 2}, {5, 1, 2}});
    ExpectQuad(1, {{-5, 2, 0}, {-3, 2, 0}, {-3, 2, -2}, {-5, 2, -2}});
    // 90 degrees about +y turns +x into -z and -z into -x.
    ExpectQuad(2, {{0, 3, 0}, {0, 3, -1}, {-1, 3, -1}, {-1, 3, 0}});
    const std::vector<VeltoEngine::Color> colours = Colours(m_Object);
    // Vertex 0 belongs to the stretched sprite and vertex 4 to the scaled one, so the alphas have
    // followed their sprites through the sort.
    EXPECT_FLOAT_EQ(colours[0].a, 0.25f);
    EXPECT_FLOAT_EQ(colours[4].a, 0.5f);
    EXPECT_FLOAT_EQ(colours[0].r, 0.0f) << "red, green and blue stay 0";
    EXPECT_FLOAT_EQ(UVs(m_Object)[0].x, 0.5f) << "the stretched sprite shows frame 1";
    // A finished LateUpdate empties the queue, so sprites must be added again for each frame.
    EXPECT_EQ(manager->requests->Count(), 0);
}

// The used count is a high-water mark. After 3 sprites in one frame and 1 in the next, quads 1 and
// 2 would still show old sprites if they were not moved away.
TEST_F(SpriteBatchTest, QuadsUnusedThisFrameAreParkedAndTheUsedCountNeverFalls)
{
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(4);
    for (int32_t i = 0; i < 3; ++i)
        manager->AddPlain(1, Vector3(float(i), float(i), 0.0f), 0.5f);
    manager->LateUpdate();
    EXPECT_EQ(manager->usedCount, 3);
    manager->AddPlain(1, Vector3(0.0f, 0.0f, 0.0f), 0.5f);
    manager->LateUpdate();
    EXPECT_EQ(manager->usedCount, 3);
    ExpectParked(1);
    ExpectParked(2);
    manager->LateUpdate();
    EXPECT_EQ(manager->usedCount, 3);
    EXPECT_EQ(manager->peakCount, 3);
}

// Capacity 1 leaves room for 1 + 10 = 11 requests, and the twelfth, at height 11, is dropped when
// it is added. All 11 are written as quads, but ten of them have zero indices and draw nothing.
TEST_F(SpriteBatchTest, TheQueueHoldsCapacityPlusTenAndTheHighestBeyondCapacityAreUnseen)
{
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(1);
    for (int32_t i = 0; i < 12; ++i)
        manager->AddPlain(0, Vector3(0.0f, float(i), 0.0f), 1.0f);
    EXPECT_EQ(manager->requests->Count(), 11);
    manager->LateUpdate();
    EXPECT_EQ(manager->usedCount, 11);
    // Only quad 0 has triangles: it holds the lowest sprite.
    EXPECT_FLOAT_EQ(Quad(0)[0].y, 0.0f);
    const std::vector<int32_t> triangles = Triangles(m_Object);
    EXPECT_EQ(std::vector<int32_t>(triangles.begin(), triangles.begin() + 6), (std::vector<int32_t>{0, 1, 3, 1, 2, 3}));
    for (size_t i = 6; i < triangles.size(); ++i)
        EXPECT_EQ(triangles[i], 0) << i;
}

TEST_F(SpriteBatchTest, TheLargestCapacityFitsTheMeshAndOneMoreIsRefused)
{
    // (capacity + 10) x 4 vertices against the mesh's limit of 65535.
    const int32_t largest = 65535 / 4 - 10;
    ASSERT_EQ(largest, 16373);
    {
        // Kept in its own block so that this capture ends before the next one begins.
        ScopedLogCapture log;
        MakeBatch<SpriteManager>(largest, 0, "Largest");
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
        EXPECT_EQ(Vertices(m_Object).size(), size_t(largest + 10) * 4);
    }
    ScopedLogCapture log;
    MakeBatch<SpriteManager>(largest + 1, 0, "TooLarge");
    EXPECT_TRUE(log.Contains("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    EXPECT_TRUE(Vertices(m_Object).empty());
}

// The sprite lies 50 units out and LateUpdate runs twice, yet the bounds keep the zero extent of
// the build. Committing vertices does not refresh them.
TEST_F(SpriteBatchTest, BoundsStayThoseOfTheBuildAtTheOrigin)
{
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(2);
    manager->AddScaled(0, Vector3(50.0f, 0.0f, 50.0f), 3.0f, 1.0f);
    manager->LateUpdate();
    manager->LateUpdate();
    const AABB& bounds = ShownMesh(m_Object)->GetLocalAABB();
    EXPECT_EQ(bounds.m_Center, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
}

// With bounds fixed at the origin, only skipping the cameras' bounds tests
// keeps sprites drawn once the object's origin leaves the view.
TEST_F(SpriteBatchTest, BothBatchesAskTheirRendererToSkipCulling)
{
    MakeBatch<SpriteManager>(2);
    EXPECT_TRUE(RendererOf(m_Object)->GetSkipCulling());
    MakeBatch<BulletsSpriteManager>(2, 0, "Bullets");
    EXPECT_TRUE(RendererOf(m_Object)->GetSkipCulling());
    EXPECT_FALSE(RendererOf(MakeMeshObject("Plain"))->GetSkipCulling()) << "the fixture's renderers start unflagged";
}

// GetFrameUVs hands out the array the batch itself draws from, not a copy, so a caller's write
// changes later sprites of that frame.
TEST_F(SpriteBatchTest, FrameCoordinatesAreTheFramesLiveArray)
{
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(1);
    Ref<Array<Vector2>> uvs = manager->GetFrameUVs(0);
    EXPECT_EQ(manager->GetFrameUVs(0).Get(), uvs.Get());
    uvs->begin()[0] = Vector2(0.125f, 0.875f);
    manager->AddPlain(0, Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    manager->LateUpdate();
    EXPECT_FLOAT_EQ(UVs(m_Object)[0].x, 0.125f);
    EXPECT_FLOAT_EQ(UVs(m_Object)[0].y, 0.875f);
}

// AddPlain accepts frame 5 although there are two frames; the index is checked in LateUpdate. The
// good sprite lies lower and is handled first, so the exception comes in the middle of the work,
// before the queue is cleared or usedCount raised.
TEST_F(SpriteBatchTest, ABadFrameStopsTheFrameWithoutClearingOrCommitting)
{
    Ref<SpriteManager> manager = MakeBatch<SpriteManager>(2);
    manager->AddPlain(0, Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    manager->AddPlain(5, Vector3(0.0f, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ(RaisedClassName([&] { manager->LateUpdate(); }), "IndexOutOfRangeException");
    EXPECT_EQ(manager->requests->Count(), 2);
    EXPECT_EQ(manager->usedCount, 0);
    EXPECT_FLOAT_EQ(Vertices(m_Object)[0].x, 0.0f) << "nothing reached the mesh";
}

TEST_F(SpriteBatchTest, ASecondManagerLogsAndTakesOverTheInstance)
{
    Ref<SpriteManager> first = MakeBatch<SpriteManager>(1, 0, "First");
    EXPECT_EQ(SpriteManager::get_Instance().Get(), first.Get());
    // Starts after the first manager is built, so the single message counted below belongs to the
    // second.
    ScopedLogCapture log;
    Ref<SpriteManager> second = MakeBatch<SpriteManager>(1, 0, "Second");
    EXPECT_EQ(SpriteManager::get_Instance().Get(), second.Get());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("Second"), std::string::npos);
    EXPECT_EQ(BulletsSpriteManager::get_Instance().Get(), nullptr) << "each class has its own instance";
}

// These draw calls raise count directly, with no request list. The order of the transform matters:
// turning first would take the corner (-0.5, 0, 0.5) to (0.5, 0, 0.5) and stretch it to (1, 0, 2),
// leaving the long side along z instead of x.
TEST_F(SpriteBatchTest, BulletsWriteAtOnceStretchThenRotate)
{
    Ref<BulletsSpriteManager> bullets = MakeBatch<BulletsSpriteManager>(2, 4);
    // The y of 7 has no effect, since the corners lie at y 0 before the position is added.
    Vector3 scale(2.0f, 7.0f, 4.0f);
    bullets->DrawStretchedRotated(scale, 1, Vector3(10.0f, 1.0f, 0.0f), 90.0f, 0.75f);
    EXPECT_EQ(bullets->count, 1);
    bullets->Draw(0, Vector3(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(bullets->count, 1) << "zero alpha draws nothing";
    bullets->LateUpdate();
    // Centred corner (-0.5, 0, 0.5) stretched to (-1, 0, 2), then turned
    // 90 degrees about +y: (2, 0, 1).
    ExpectQuad(0, {{12, 1, 1}, {12, 1, -1}, {8, 1, -1}, {8, 1, 1}});
    EXPECT_FLOAT_EQ(Colours(m_Object)[3].a, 0.75f);
    EXPECT_EQ(bullets->usedCount, 1);
}

// Draws past the eleventh are dropped. LateUpdate starts the count again, so the one draw of the
// second frame lands in quad 0 and quads 1 to 10 are parked; the last check takes the highest of
// them.
TEST_F(SpriteBatchTest, BulletsDropDrawsBeyondCapacityPlusTen)
{
    Ref<BulletsSpriteManager> bullets = MakeBatch<BulletsSpriteManager>(1);
    for (int32_t i = 0; i < 12; ++i)
        bullets->DrawScaled(0, Vector3(float(i), 0.0f, 0.0f), 2.0f, 1.0f);
    EXPECT_EQ(bullets->count, 11);
    bullets->LateUpdate();
    EXPECT_EQ(bullets->usedCount, 11);
    bullets->DrawPlain(0, Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    bullets->LateUpdate();
    EXPECT_EQ(bullets->usedCount, 11);
    ExpectParked(10);
}
} // namespace
} // namespace GameTests
