// The particle renderer's bounds and render node, the quads of the six render
// modes and the draw on the recording device.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Checks the particle geometry, bounds and draws against numbers worked out by hand. The geometry
// tests need no scene: ParticleAt makes the particles, CameraData wraps them for a camera at the
// origin, and Generate returns four vertices per particle for the assertions to index. The fixture
// tests build a game object with an emitter and a renderer, and drive the renderer through its
// bounds, update and render node calls. CameraData borrows the particle vector, so the vector must
// outlive the data, and a particle changed in place shows up in the next Generate.
LegacyParticle ParticleAt(const Vector3f& position, float size = 1.0f)
{
    LegacyParticle p;
    p.position = position;
    p.size = size;
    // Equal energies put the particle at the very start of its life; the tile test lowers energy
    // afterwards to move it along.
    p.energy = p.startEnergy = 1.0f;
    p.color = ColorRGBA32(10, 20, 30, 40);
    return p;
}

// A camera at the origin looking down −z (view = identity); the size limit
// at depth z is −0.04 × z.
LegacyParticleRenderData CameraData(const std::vector<LegacyParticle>& particles, LegacyParticleRenderMode mode)
{
    LegacyParticleRenderData data;
    // With identity matrices on both sides, particle positions, world positions and view positions
    // are the same numbers, so the expected corners can be read straight from the particle.
    data.emitterMatrix.MakeIdentity();
    data.worldToCamera.MakeIdentity();
    data.sizeScale = -0.04f;
    data.renderMode = int32_t(mode);
    // A borrowed pointer: after a push_back the storage may have moved, so the data has to be
    // built again.
    data.particles = particles.data();
    data.particleCount = int32_t(particles.size());
    return data;
}

std::vector<LegacyParticleVertex> Generate(const LegacyParticleRenderData& data)
{
    // Particle number i of the output owns vertices 4i to 4i + 3; the tests index the quads by
    // this rule.
    std::vector<LegacyParticleVertex> vertices(size_t(4 * data.particleCount));
    GenerateLegacyParticleGeometry(vertices.data(), data);
    return vertices;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(LegacyParticleGeometryTest, ABillboardIsLimitedToItsScreenShare)
{
    // At depth −10 the limit is −0.04 × −10 = 0.4. The particle's size of 1 exceeds it, so the
    // quad is 0.4 wide and its corners lie 0.2 from the centre.
    std::vector<LegacyParticle> particles{ParticleAt(Vector3f(0.0f, 0.0f, -10.0f))};
    const std::vector<LegacyParticleVertex> v = Generate(CameraData(particles, LegacyParticleRenderMode::Billboard));
    ExpectNear(v[0].position, Vector3f(-0.2f, 0.2f, -10.0f), "Q1 top left");
    ExpectNear(v[1].position, Vector3f(0.2f, 0.2f, -10.0f), "Q2");
    ExpectNear(v[2].position, Vector3f(0.2f, -0.2f, -10.0f), "Q3");
    ExpectNear(v[3].position, Vector3f(-0.2f, -0.2f, -10.0f), "Q4");
    for (const LegacyParticleVertex& vertex : v)
    {
        EXPECT_EQ(vertex.normal, Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(vertex.color, ColorRGBA32(10, 20, 30, 40));
    }
    // Corners run clockwise from the top left, and v is 1 along the top edge. Without a tile table
    // each quad shows the whole texture.
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[size_t(i)].uv[0], uvs[i][0]);
        EXPECT_EQ(v[size_t(i)].uv[1], uvs[i][1]);
    }
}

TEST(LegacyParticleGeometryTest, RotationTurnsTheCameraFacingModesAndZeroChangesNothing)
{
    // Particle space scaled by 2 in x: the flat modes' quads follow the emitter's axes.
    std::vector<LegacyParticle> particles{ParticleAt(Vector3f(0.0f, 0.0f, -10.0f), 0.2f)};
    // Each case names the axes an unturned quad should span, so one pair of corner formulas serves
    // all three modes.
    const struct
    {
        LegacyParticleRenderMode mode;
        Vector3f right, up;
    } cases[] = {
        {LegacyParticleRenderMode::Billboard, Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {LegacyParticleRenderMode::HorizontalBillboard, Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
        // Looking down −z: f = (0, 0, 1) under the identity rotation; A = y × f.
        {LegacyParticleRenderMode::VerticalBillboard, Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
    };
    for (const auto& c : cases)
    {
        LegacyParticleRenderData data = CameraData(particles, c.mode);
        // The limit at depth −10 is now 10, far above the size of 0.2, so the half edge is exactly
        // h = 0.1 and the size limit plays no part.
        data.sizeScale = -1.0f;
        particles[0].rotation = 0.0f;
        std::vector<LegacyParticleVertex> v = Generate(data);
        const Vector3f p(0.0f, 0.0f, -10.0f);
        const float h = 0.1f;
        // Compared exactly: a rotation of zero must not add any rounding to the corners.
        EXPECT_EQ(v[0].position, p - c.right * h + c.up * h) << int(c.mode);
        EXPECT_EQ(v[2].position, p + c.right * h - c.up * h) << int(c.mode);
        // The data still points at this vector, so the new angle is picked up without rebuilding
        // it. The turned corner is compared with a tolerance, since the cosine of this float is
        // not exactly zero.
        particles[0].rotation = 1.5707964f;
        v = Generate(data);
        // A quarter turn: R′ = −U, U′ = R.
        ExpectNear(v[0].position, p + c.up * h + c.right * h, "turned Q1");
    }
}

TEST(LegacyParticleGeometryTest, SortedBillboardsDrawFarthestFirst)
{
    // The depths 2, 9, 5 are in neither ascending nor descending order, so geometry that kept or
    // merely reversed the input order would fail.
    std::vector<LegacyParticle> particles{ParticleAt(Vector3f(0, 0, -2)), ParticleAt(Vector3f(0, 0, -9)),
                                          ParticleAt(Vector3f(0, 0, -5))};
    const std::vector<LegacyParticleVertex> v =
        Generate(CameraData(particles, LegacyParticleRenderMode::SortedBillboard));
    // Vertices 0, 4 and 8 are the first corners of the three quads. A camera-facing quad lies at
    // one depth here, so a corner's z identifies its particle.
    EXPECT_EQ(v[0].position.z, -9.0f);
    EXPECT_EQ(v[4].position.z, -5.0f);
    EXPECT_EQ(v[8].position.z, -2.0f);
    // A NaN position neither breaks the sort nor the other particles.
    particles.push_back(ParticleAt(Vector3f(0, 0, std::numeric_limits<float>::quiet_NaN())));
    const std::vector<LegacyParticleVertex> withNaN =
        Generate(CameraData(particles, LegacyParticleRenderMode::SortedBillboard));
    // The farthest real particle is expected in the second quad: the NaN particle takes the first
    // one, and its own vertices are not checked.
    EXPECT_EQ(withNaN[4].position.z, -9.0f);
}

TEST(LegacyParticleGeometryTest, TilesFollowTheShareOfLifeUsed)
{
    // The tile comes from the share of life used times the frame count, wrapped at four tiles.
    // Energy 0.4 leaves 0.6 used: 0.6 × 4 = 2.4 gives tile 2, while 0.6 × 8 = 4.8 gives frame 4,
    // which wraps to tile 0. Energy 0.01 gives 3.96, so tile 3. Energy −0.5 expects 0, not the 1.5
    // × 4 = 6, wrapped to 2, of an unlimited share.
    LegacyParticle p = ParticleAt(Vector3f(0, 0, -1));
    p.startEnergy = 1.0f;
    const struct
    {
        float energy;
        int32_t frames;
        uint32_t tile;
    } cases[] = {{0.4f, 4, 2}, {1.5f, 4, 0}, {-0.5f, 4, 0}, {0.4f, 8, 0}, {0.01f, 4, 3}};
    for (const auto& c : cases)
    {
        p.energy = c.energy;
        EXPECT_EQ(LegacyParticleTileIndex(p, c.frames, 4), c.tile) << c.energy << " of " << c.frames;
    }

    // A 2 × 2 sheet listed from the top left, row by row; y is the lower edge of a tile, so the
    // top row has y = 0.5.
    const LegacyParticleUVRect rects[4] = {
        {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}};
    p.energy = 0.4f;
    std::vector<LegacyParticle> particles{p};
    LegacyParticleRenderData data = CameraData(particles, LegacyParticleRenderMode::Billboard);
    data.uvRects = rects;
    data.uvRectCount = 4;
    data.framesOverLifetime = 4;
    const std::vector<LegacyParticleVertex> v = Generate(data);
    // Tile 2 is the lower left one, (0, 0) with sides of 0.5. The top left corner takes x and y +
    // height = (0, 0.5), the bottom right one x + width and y = (0.5, 0).
    EXPECT_EQ(v[0].uv[0], 0.0f);
    EXPECT_EQ(v[0].uv[1], 0.5f);
    EXPECT_EQ(v[2].uv[0], 0.5f);
    EXPECT_EQ(v[2].uv[1], 0.0f);
}

TEST(LegacyParticleGeometryTest, StretchedModesRunAlongTheVelocityAndCollapseWithoutOne)
{
    LegacyParticle moving = ParticleAt(Vector3f(0, 0, -10), 1.0f);
    moving.velocity = Vector3f(2.0f, 0.0f, 0.0f);
    LegacyParticle resting = ParticleAt(Vector3f(1, 1, -10), 1.0f);
    std::vector<LegacyParticle> particles{moving, resting};

    LegacyParticleRenderData aligned = CameraData(particles, LegacyParticleRenderMode::StretchedScreenAligned);
    // A limit of 10 at this depth leaves the size of 1 uncut, so the half width is 0.5.
    aligned.sizeScale = -1.0f;
    aligned.lengthScale = 2.0f;
    std::vector<LegacyParticleVertex> v = Generate(aligned);
    // s = 2 × 1 / 2 = 1: the end lies one velocity ahead, at x = 2.
    ExpectNear(v[0].position, Vector3f(0.0f, 0.5f, -10.0f), "head + o");
    ExpectNear(v[1].position, Vector3f(2.0f, 0.5f, -10.0f), "end + o");
    ExpectNear(v[3].position, Vector3f(0.0f, -0.5f, -10.0f), "head − o");
    // The resting particle: head and end coincide, the quad has no area.
    EXPECT_EQ(v[4].position, v[5].position);
    EXPECT_EQ(v[6].position, v[7].position);

    // The copy shares the particle pointer and both scales, so the differences below come from the
    // mode alone.
    LegacyParticleRenderData stretched = aligned;
    stretched.renderMode = int32_t(LegacyParticleRenderMode::Stretched);
    v = Generate(stretched);
    EXPECT_NEAR(v[1].position.x, -2.0f, 1e-5f) << "the tail lies behind";
    EXPECT_NEAR(v[0].position.x, 0.0f, 1e-5f);
    // The distance between the two head corners is checked, not which of them is on top.
    EXPECT_NEAR(std::fabs(v[0].position.y - v[3].position.y), 1.0f, 1e-4f);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(v[size_t(i)].position, Vector3f(1, 1, -10)) << "collapsed onto the head";
}

class LegacyParticleRendererTest : public LegacyParticlesFixture
{
};

TEST_F(LegacyParticleRendererTest, BoundsCoverTheTailsAndHalfTheLargestDiagonal)
{
    GameObject& gameObject = MakeEffect("fx", Vector3f(), false, true);
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    ParticleRenderer& renderer = *RendererOf(gameObject);
    Matrix4x4f world;
    world.MakeIdentity();
    AABB local, box;
    // Without particles the call answers false, and the box is expected to be zero in both centre
    // and extent.
    EXPECT_FALSE(renderer.ComputeParticleBounds(local, box, world));
    EXPECT_EQ(box.m_Center, Vector3f());
    EXPECT_EQ(box.m_Extent, Vector3f());

    emitter.EmitParticle(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f), 1.0f, 5.0f, ColorRGBA32(), 0, 0);
    // Set by hand because no update runs in this test. The margin follows this value, not the
    // emitted particle's own size of 1, which enters through the tail's length.
    emitter.GetUpdateInfo().maxSizeWithGrowth = 2.0f;
    renderer.m_StretchParticles = int32_t(LegacyParticleRenderMode::Stretched);
    renderer.m_VelocityScale = 0.5f;
    renderer.m_LengthScale = 2.0f;
    ASSERT_TRUE(renderer.ComputeParticleBounds(local, box, world));
    // Tail = (1, 0, 0) − (0, 2, 0) × (0.5 + 2 × 1 / 2) = (1, −3, 0); grown by 2 × 0.70710677.
    const float g = 2.0f * 0.70710677f;
    // The head at y = 0 sets the upper bound and the tail at y = −3 the lower one. Half the
    // diagonal of a unit square is 0.70710677, so the margin holds a quad at any rotation.
    ExpectNear(box.m_Center - box.m_Extent, Vector3f(1.0f - g, -3.0f - g, -g), "min");
    ExpectNear(box.m_Center + box.m_Extent, Vector3f(1.0f + g, g, g), "max");

    // In this mode the bounds leave the velocity out: the lower y goes from −3 − g back to −g.
    renderer.m_StretchParticles = int32_t(LegacyParticleRenderMode::StretchedScreenAligned);
    ASSERT_TRUE(renderer.ComputeParticleBounds(local, box, world));
    ExpectNear(box.m_Center - box.m_Extent, Vector3f(1.0f - g, -g, -g), "no tails");
}

TEST_F(LegacyParticleRendererTest, TheUpdatePassOfTypeFourStoresTheParticleBounds)
{
    GameObject& gameObject = MakeEffect("fx", Vector3f(5.0f, 0.0f, 0.0f), false, true);
    ParticleRenderer& renderer = *RendererOf(gameObject);
    EmitterOf(gameObject).EmitParticle(Vector3f(5.0f, 1.0f, 0.0f), Vector3f(), 1.0f, 5.0f, ColorRGBA32(), 0, 0);
    renderer.MarkTransformDirty();
    GetRendererUpdateManager().UpdateRendererNow(renderer, GetCullingScene());
    const AABB& world = renderer.GetRendererData().worldBounds;
    // The emitter's box around (5, 1, 0) grown by 0 (maxSizeWithGrowth is set by the update).
    EXPECT_EQ(world.m_Center, Vector3f(5.0f, 1.0f, 0.0f));
    // The world centre (5, 1, 0) less the object's position (5, 0, 0).
    ExpectNear(renderer.GetRendererData().localBounds.m_Center, Vector3f(0.0f, 1.0f, 0.0f), "local");
    EXPECT_EQ(renderer.GetRendererData().worldMatrix.Get(0, 3), 5.0f);
}

TEST_F(LegacyParticleRendererTest, ARendererWithoutParticlesFillsNoNode)
{
    GameObject& lonely = MakeEffect("lonely", Vector3f(), false, true);
    RenderNodeQueue queue(kMemTempAlloc);
    RenderNodeFillItem item;
    item.renderer = RendererOf(lonely);
    item.buffer = &queue.MainThreadBuffer();
    item.nodeIndex = queue.AddNode();
    // The two negative answers differ: −1 on the main thread, −2 for the same item in a job. A
    // caller has to keep them apart.
    EXPECT_EQ(RendererOf(lonely)->FillRenderNode(queue, item), -1);
    item.inJob = true;
    EXPECT_EQ(RendererOf(lonely)->FillRenderNode(queue, item), -2) << "jobs hand the item back";
}

TEST_F(LegacyParticleRendererTest, EachVisibleRendererMakesOneQuadsDraw)
{
    RecordingGfxDevice device;
    SetCurrentGfxDevice(&device);
    GameObject& gameObject = MakeEffect("fx", Vector3f(0.0f, 0.0f, -10.0f), false, true);
    EllipsoidParticleEmitter& emitter = EmitterOf(gameObject);
    emitter.EmitParticles(3, 0.0f);
    {
        // The inner block destroys the queue while the recording device is still current.
        RenderNodeQueue queue(kMemTempAlloc);
        RenderNodeFillItem item;
        item.renderer = RendererOf(gameObject);
        item.buffer = &queue.MainThreadBuffer();
        item.nodeIndex = queue.AddNode();
        const int32_t index = RendererOf(gameObject)->FillRenderNode(queue, item);
        ASSERT_EQ(index, int32_t(item.nodeIndex));
        // The node holds a copy: changing the emitter now changes nothing drawn.
        emitter.ClearParticles();
        ASSERT_EQ(queue.GetNode(uint32_t(index)).drawCallbacks[0], &DrawLegacyParticles);
        // Cleared so that the count below covers this one callback.
        device.m_Draws.clear();
        DrawLegacyParticles(queue, uint32_t(index), 15u, 0u);
        ASSERT_EQ(device.m_Draws.size(), 1u);
        const RecordedDraw& draw = device.m_Draws[0];
        ASSERT_EQ(draw.streams.size(), 1u);
        // Position 12, normal 12, colour 4 and uv 8 bytes add up to 36.
        EXPECT_EQ(draw.streams[0].stride, 36u);
        uint32_t vertices = 0;
        // Summed over the ranges, so the check holds however the draw is split: 3 particles × 4
        // corners = 12.
        for (const DrawRange& range : draw.ranges)
            vertices += range.vertexCount;
        EXPECT_EQ(vertices, 12u);
        EXPECT_GE(device.CountOf(RecordingGfxDevice::kSlot_SetWorldMatrixAndType), 1u);
    }
    // The device is a local of this test and must not stay current after it returns.
    SetCurrentGfxDevice(nullptr);
}
} // namespace
