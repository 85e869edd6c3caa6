// Particle render geometry without a device: the vertex layouts of stream
// lists, the sort order, the chunk budget of a build, the quad writers, and
// the renderer component's stored form and addition.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/core/Hashing/XxHash32.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleGeometry.h"
#include "Runtime/particles/ParticleGeometryRenderer.h"
#include "Runtime/particles/ParticleSortOrder.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Tests the steps between particle arrays and a vertex buffer on plain memory.
// UpdateParticleVertexLayout turns a stream list into active streams and a stride, the sort and
// the budget decide order and room, and WriteParticleQuads or WriteMeshParticles fill the bytes.
// The writers take stride and active streams from the job's settings, so the layout has to be
// updated before a write. Later tests work on whole components: the renderer's transfer, the
// renderer a system adds on Reset, and the bounds a system computes for it.
const TestClassRegistration s_ParticleGeometryClasses(
    []
    {
        Mesh::RegisterClass();
        ParticleGeometryRenderer::RegisterClass();
    });

// ---- Vertex layouts ----

struct GeometryLayoutCase
{
    const char* name;
    bool custom;
    // Used only when custom is true; the default cases leave it empty and get their list from the
    // render mode and the mesh.
    std::vector<uint8_t> streams;
    uint16_t renderMode;
    bool withMesh;
    uint16_t stride;
    // Dimensions of channels position, normal, colour, texture coordinates 0–3, tangent.
    std::array<int, 8> dimensions;
};

TEST(ParticleVertexLayoutTest, StreamListsGiveTheirStrideAndPacking)
{
    // Strides follow from the dimensions, with four bytes per float and one per colour component.
    // The first case is 12 for the position, 4 for the colour and 12 for the coordinate pair with
    // the size packed behind it, 28 in all; the second is 12 + 16 + 16 + 8 = 52. The mesh case
    // adds a four-float set to the 36 bytes of the default billboard.
    const GeometryLayoutCase cases[] = {
        {"size after one coordinate",
         true,
         {0, 3, 4, 12},
         kParticleRenderBillboard,
         false,
         28,
         {3, 0, 4, 3, 0, 0, 0, 0}},
        {"two four-float randoms and a size pair",
         true,
         {0, 26, 30, 13},
         kParticleRenderBillboard,
         false,
         52,
         {3, 0, 0, 4, 4, 2, 0, 0}},
        {"default billboard", false, {}, kParticleRenderBillboard, false, 36, {3, 3, 4, 2, 0, 0, 0, 0}},
        {"default mesh list", false, {}, kParticleRenderMesh, true, 52, {3, 3, 4, 2, 4, 0, 0, 0}},
    };
    for (const GeometryLayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleRendererSettings settings;
        settings.renderMode = c.renderMode;
        settings.useCustomStreams = c.custom ? 1 : 0;
        if (c.custom)
            SetParticleStreamList(settings.configuredStreams, c.streams.data(), int(c.streams.size()));
        // Describes a mesh with normals and two coordinate sets of two floats. It is passed along
        // in the mesh case alone; the others get nullptr.
        ParticleLayoutMesh mesh;
        mesh.hasNormals = true;
        mesh.texCoordDimension[0] = 2;
        mesh.texCoordDimension[1] = 2;
        VertexChannelLayout layout;
        ASSERT_TRUE(UpdateParticleVertexLayout(settings, layout, c.withMesh ? &mesh : nullptr));
        EXPECT_EQ(settings.vertexStride, c.stride);
        for (int channel = 0; channel < 8; ++channel)
            EXPECT_EQ(layout.channels[channel].dimension, c.dimensions[channel]) << "channel " << channel;
        if (c.withMesh)
        {
            // The mesh's coordinate sets do not appear in the active list; they are counted in
            // texCoordStreamCount. The comparison stops at the end marker, so the bytes after it
            // do not matter.
            const uint8_t expected[] = {0, 1, 3, ParticleVertexStream::End};
            EXPECT_EQ(std::memcmp(settings.activeStreams, expected, sizeof(expected)), 0);
            EXPECT_EQ(settings.texCoordStreamCount, 2);
        }
        // Channel offsets follow the channel order.
        uint32_t offset = 0;
        // Channels must be packed without gaps, and absent ones take no room. In the default
        // billboard list the position starts at 0, the normal at 12, the colour at 24 and the
        // coordinates at 28.
        for (int channel = 0; channel < 8; ++channel)
        {
            if (layout.channels[channel].dimension == 0)
                continue;
            EXPECT_EQ(layout.channels[channel].offset, offset) << "channel " << channel;
            offset += (channel == kChannelColor ? 1u : 4u) * layout.channels[channel].dimension;
        }
    }
}

TEST(ParticleVertexLayoutTest, AnInvalidStreamIsReportedAndIgnored)
{
    ParticleRendererSettings settings;
    settings.useCustomStreams = 1;
    const uint8_t streams[] = {0, 45, 3};
    SetParticleStreamList(settings.configuredStreams, streams, 3);
    VertexChannelLayout layout;
    // Opened before the call, so the error is caught here and can be compared word for word.
    ScopedLogCapture log;
    UpdateParticleVertexLayout(settings, layout, nullptr);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unexpected Particle System vertex stream (45)"});
    // The stride is 12 for the position and 4 for the colour. The unknown stream between them
    // takes no bytes and does not stop the walk.
    EXPECT_EQ(settings.vertexStride, 16);
    EXPECT_EQ(settings.extraStreamBytes, 0);
}

TEST(ParticleVertexLayoutTest, TheHashFollowsTheListAndAnUnchangedListIsNotRebuilt)
{
    ParticleRendererSettings settings;
    settings.useCustomStreams = 1;
    const uint8_t streams[] = {0, 3, 4, 12};
    SetParticleStreamList(settings.configuredStreams, streams, 4);
    VertexChannelLayout layout;
    ASSERT_TRUE(UpdateParticleVertexLayout(settings, layout, nullptr));
    const uint32_t hash = settings.streamListHash;
    // The hash covers the full 40-byte record, not just the entries before the end marker, so
    // bytes behind the marker must be the same for equal lists.
    EXPECT_EQ(hash, ComputeXxHash32(settings.activeStreams, 40, 0x8F37154Bu));
    // False means the list is the same as last time and the layout was left alone.
    EXPECT_FALSE(UpdateParticleVertexLayout(settings, layout, nullptr));
    EXPECT_EQ(settings.streamListHash, hash);

    // Replacing the single size by the size pair adds one float: 28 becomes 32.
    const uint8_t changed[] = {0, 3, 4, 13};
    SetParticleStreamList(settings.configuredStreams, changed, 4);
    EXPECT_TRUE(UpdateParticleVertexLayout(settings, layout, nullptr));
    EXPECT_EQ(settings.vertexStride, 32);
    EXPECT_NE(settings.streamListHash, hash);

    // Back to the default list: no hash.
    settings.useCustomStreams = 0;
    // Going back to the default list counts as a change as well, so the call returns true although
    // the configured streams are untouched.
    EXPECT_TRUE(UpdateParticleVertexLayout(settings, layout, nullptr));
    EXPECT_EQ(settings.streamListHash, 0u);
    EXPECT_EQ(settings.vertexStride, 36);
}

TEST(ParticleVertexLayoutTest, AListIsReadNoFurtherThanItsRecord)
{
    // Forty values with no end marker: the walk stops after 39 of them.
    ParticleRendererSettings settings;
    settings.useCustomStreams = 1;
    std::memset(settings.configuredStreams, ParticleVertexStream::SizeX, sizeof(settings.configuredStreams));
    VertexChannelLayout layout;
    UpdateParticleVertexLayout(settings, layout, nullptr);
    // Each size entry adds one float, which gives 156 bytes. There is no position in the list, so
    // the whole stride consists of these extras.
    EXPECT_EQ(settings.extraStreamBytes, 39 * 4);
    EXPECT_EQ(settings.vertexStride, 39 * 4);
}

// ---- Sort order ----

std::vector<uint32_t> GeometrySortOrder(const std::vector<float>& depths, const std::vector<float>& ages, int mode)
{
    // Returns the particle indices in drawing order, padding included. Either list may be empty or
    // shorter; missing depths and ages count as 0, so a test fills in just the key it sorts by.
    ParticleArrays particles;
    const size_t n = std::max(depths.size(), ages.size());
    particles.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        particles.positionX[i] = 0.0f;
        particles.positionY[i] = 0.0f;
        particles.positionZ[i] = i < depths.size() ? depths[i] : 0.0f;
        particles.agePercent[i] = i < ages.size() ? ages[i] : 0.0f;
    }
    Matrix4x4f identity;
    identity.MakeIdentity();
    // The entry array must be rounded up to a multiple of four because the order is padded to full
    // groups: three particles need four entries, five need eight.
    std::vector<ParticleSortEntry> entries((n + 3) & ~size_t(3));
    BuildSortedOrder(identity, identity, particles, mode, entries.data());
    std::vector<uint32_t> order;
    for (const ParticleSortEntry& entry : entries)
        order.push_back(entry.index);
    return order;
}

TEST(ParticleSortOrderTest, KeysOrderTheDraw)
{
    // The identity view looks down −z: depth is the z coordinate.
    EXPECT_EQ(GeometrySortOrder({-10.0f, -1.0f, -5.0f}, {}, 1), (std::vector<uint32_t>{0, 2, 1, 1}));
    // Ascending z gives -5, -1, -0.5, 3, hence particles 2, 1, 3, 0. The one at 3 lies behind the
    // viewer and comes last.
    EXPECT_EQ(GeometrySortOrder({3.0f, -1.0f, -5.0f, -0.5f}, {}, 1), (std::vector<uint32_t>{2, 1, 3, 0}));
    // Mode 2 draws the lowest age first and mode 3 the highest. With three particles the fourth
    // entry repeats the last one drawn.
    EXPECT_EQ(GeometrySortOrder({}, {10.0f, 90.0f, 50.0f}, 2), (std::vector<uint32_t>{0, 2, 1, 1}));
    EXPECT_EQ(GeometrySortOrder({}, {10.0f, 90.0f, 50.0f}, 3), (std::vector<uint32_t>{1, 2, 0, 0}));
    // Five particles: three more entries repeat the last one drawn.
    const std::vector<uint32_t> five = GeometrySortOrder({}, {10.0f, 20.0f, 30.0f, 40.0f, 50.0f}, 3);
    // The size is asserted before the elements are read. Particle 0 has the lowest age, so in mode
    // 3 it is drawn last and fills entries 4 to 7.
    ASSERT_EQ(five.size(), 8u);
    EXPECT_EQ(five[4], 0u);
    EXPECT_EQ(five[5], five[4]);
    EXPECT_EQ(five[6], five[4]);
    EXPECT_EQ(five[7], five[4]);
}

// ---- Chunk budget ----

TEST(ParticleGeometryBudgetTest, QuadRenderersReserveWholeGroupsAtTheirStride)
{
    ParticleGeometryBudget budget;
    // The offset starts at 1, so the 0 expected below proves that the call wrote it.
    uint32_t offset = 1, vertices = 0;
    ASSERT_TRUE(ReserveQuadGeometry(budget, 5, 36, offset, vertices));
    EXPECT_EQ(offset, 0u);
    // Five particles are rounded up to eight quads of four vertices.
    EXPECT_EQ(vertices, 32u);

    // The first renderer ends at byte 16 × 36 = 576. The second has a stride of 40, so its start
    // moves up to the next multiple of 40, which is 600; otherwise its first vertex would not sit
    // on a whole vertex index.
    ParticleGeometryBudget aligned;
    ASSERT_TRUE(ReserveQuadGeometry(aligned, 3, 36, offset, vertices));
    EXPECT_EQ(vertices, 16u);
    ASSERT_TRUE(ReserveQuadGeometry(aligned, 3, 40, offset, vertices));
    EXPECT_EQ(offset, 600u);

    // The quad indices are shared by the renderers, so the largest one decides: 17 particles round
    // up to 20 quads of six indices, 120 in all.
    ParticleGeometryBudget shared;
    ASSERT_TRUE(ReserveQuadGeometry(shared, 3, 36, offset, vertices));
    ASSERT_TRUE(ReserveQuadGeometry(shared, 17, 36, offset, vertices));
    EXPECT_EQ(SharedQuadIndexCount(shared.maxQuadParticles), 120u);
    // The list stops growing at 16384 quads, whose 65536 vertices are as many as 16-bit indices
    // can address. That makes 98304 indices, however many particles there are beyond that.
    ParticleGeometryBudget large;
    ASSERT_TRUE(ReserveQuadGeometry(large, 20000, 36, offset, vertices));
    EXPECT_EQ(SharedQuadIndexCount(large.maxQuadParticles), 98304u);
}

TEST(ParticleGeometryBudgetTest, AChunkBeyondTheBufferIsRefusedWithOneError)
{
    ParticleGeometryBudget budget;
    uint32_t offset = 0, vertices = 0;
    ASSERT_TRUE(ReserveQuadGeometry(budget, 100, 36, offset, vertices));
    // 100 particles take 14400 bytes. A refused reservation must leave this total alone, or the
    // renderers after it would lose room to geometry that is not drawn.
    const uint64_t before = budget.vertexBytes;
    ScopedLogCapture log;
    // 30 million particles of 36-byte vertices need over 4 GB.
    EXPECT_FALSE(ReserveQuadGeometry(budget, 30000000, 36, offset, vertices));
    // Cut to 32 bits, this count would be 0 and would wrongly fit, so the size check has to work
    // on the full 64-bit value.
    EXPECT_FALSE(ReserveQuadGeometry(budget, uint64_t(1) << 40, 36, offset, vertices));
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(budget.vertexBytes, before);
    // The next renderer still fits after the refused one.
    EXPECT_TRUE(ReserveQuadGeometry(budget, 4, 36, offset, vertices));
    EXPECT_EQ(offset, before);
}

// ---- Quad writers ----

struct GeometryQuadVertex
{
    // The fields follow the order and sizes of the default stream list, because Write casts the
    // raw output to this struct. Neither can change without the other.
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(GeometryQuadVertex) == 36, "the default layout");

// One live particle of size 1 at (1, 2, -5), with every matrix set to identity, so simulation,
// world and view coordinates are the same and corners can be worked out by hand. Tests change the
// particle, the modules or the job and then call Write.
class ParticleQuadWriterTest : public testing::Test
{
protected:
    ParticleQuadWriterTest()
    {
        particles.Resize(1);
        particles.positionX[0] = 1.0f;
        particles.positionY[0] = 2.0f;
        particles.positionZ[0] = -5.0f;
        for (auto* array :
             {&particles.velocityX, &particles.velocityY, &particles.velocityZ, &particles.animatedVelocityX,
              &particles.animatedVelocityY, &particles.animatedVelocityZ, &particles.rotationZ, &particles.agePercent})
            (*array)[0] = 0.0f;
        particles.sizeX[0] = 1.0f;
        // The lowest byte is red, so this is (255, 128, 0, 255). Unequal channels reveal a swapped
        // byte order.
        particles.color[0] = 0xFF0080FFu;
        particles.randomSeed[0] = 1234u;
        particles.inverseLifetime[0] = 0.5f;
        job.viewMatrix.MakeIdentity();
        job.cameraToWorld.MakeIdentity();
        job.simulationToWorld.MakeIdentity();
        job.simulationToView.MakeIdentity();
        job.emitterRotation.MakeIdentity();
        // The z row of the identity view above, kept in step with it.
        job.depthRow[2] = 1.0f;
        job.particles = &particles;
        job.modules = &modules;
    }

    // Updates the layout first, because the stride and the active streams the writer reads come
    // from it. The buffer holds whole groups of four quads: one particle gets 16 vertices, of
    // which the tests read the first four.
    std::vector<GeometryQuadVertex> Write()
    {
        VertexChannelLayout layout;
        UpdateParticleVertexLayout(job.settings, layout, nullptr);
        std::vector<GeometryQuadVertex> vertices(4 * ((particles.count() + 3) & ~size_t(3)));
        WriteParticleQuads(job, reinterpret_cast<uint8_t*>(vertices.data()), uint32_t(vertices.size()));
        return vertices;
    }

    // Declared before job, which points at both, so they are built first and destroyed last.
    ParticleArrays particles;
    ParticleSystemModules modules;
    ParticleGeometryJob job;
};

void GeometryExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST_F(ParticleQuadWriterTest, ACameraFacingBillboardSpansRightAndUp)
{
    // The corners run top left, top right, bottom right, bottom left, half a size from the centre.
    // Coordinate v is 1 at the top edge.
    const Vector3f c(1.0f, 2.0f, -5.0f);
    std::vector<GeometryQuadVertex> v = Write();
    GeometryExpectNear(v[0].position, c + Vector3f(-0.5f, 0.5f, 0.0f));
    GeometryExpectNear(v[1].position, c + Vector3f(0.5f, 0.5f, 0.0f));
    GeometryExpectNear(v[2].position, c + Vector3f(0.5f, -0.5f, 0.0f));
    GeometryExpectNear(v[3].position, c + Vector3f(-0.5f, -0.5f, 0.0f));
    EXPECT_EQ(v[0].uv[0], 0.0f);
    EXPECT_EQ(v[0].uv[1], 1.0f);
    EXPECT_EQ(v[2].uv[0], 1.0f);
    EXPECT_EQ(v[2].uv[1], 0.0f);
    EXPECT_EQ(v[0].color, 0xFF0080FFu);
    // Normals face the camera (the view's +z in world space).
    GeometryExpectNear(v[0].normal, Vector3f(0.0f, 0.0f, 1.0f));

    // A quarter turn moves corner 0 to the top right.
    particles.rotationZ[0] = 1.5707963f;
    v = Write();
    // Corner 0 goes from the top left to the top right, so a positive angle turns the quad
    // clockwise as the viewer sees it.
    GeometryExpectNear(v[0].position, c + Vector3f(0.5f, 0.5f, 0.0f));
}

TEST_F(ParticleQuadWriterTest, ParticleScaleStretchesWorldAlignedQuadsAndDeadParticlesCollapse)
{
    job.settings.renderAlignment = 1;
    job.particleScale = Vector3f(1.0f, 2.0f, 3.0f);
    std::vector<GeometryQuadVertex> v = Write();
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 1.0f, 1e-5f);
    // The height follows the third scale component, 3, and not the second, while the width follows
    // the first.
    EXPECT_NEAR(v[0].position.y - v[3].position.y, 3.0f, 1e-5f);

    // An age of 100 percent counts as dead. The quad keeps its four vertices in the buffer, but
    // they all fall on the particle's centre and cover no area.
    particles.agePercent[0] = 100.0f;
    v = Write();
    for (int k = 0; k < 4; ++k)
        GeometryExpectNear(v[k].position, Vector3f(1.0f, 2.0f, -5.0f));
}

TEST_F(ParticleQuadWriterTest, SizeLimitsClampTheQuadAndFlipUSwapsTheCornerCoordinates)
{
    // An orthographic limit of 0.4 world units.
    job.orthographicSizeFactors[1] = 0.4f;
    std::vector<GeometryQuadVertex> v = Write();
    // The particle has size 1 and is cut down to the limit, which acts on the whole side and not
    // on half of it.
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 0.4f, 1e-5f);

    modules.uv.enabled = true;
    modules.uv.flipU = 1.0f;
    v = Write();
    // The table holds the unflipped coordinates by vertex, and expected names the corner whose
    // coordinates a vertex takes over. Vertices 0 and 1 swap, as do 2 and 3: u is mirrored and v
    // stays. With flipU at 1 this happens whatever the particle's seed.
    const float corner[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const int expected[4] = {1, 0, 3, 2};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(v[k].uv[0], corner[expected[k]][0]) << "vertex " << k;
        EXPECT_EQ(v[k].uv[1], corner[expected[k]][1]) << "vertex " << k;
    }
}

TEST_F(ParticleQuadWriterTest, TheSheetFrameSelectsItsTile)
{
    // 4 × 2 tiles at position 0.7: frame 5, row 1, column 1.
    modules.uv.enabled = true;
    modules.uv.tilesX = 4;
    modules.uv.tilesY = 2;
    modules.uv.startFrame.Init(kMinMaxCurveConstant, 0.7f);
    modules.uv.frameOverTime.Init(kMinMaxCurveConstant, 0.0f);
    // The job carries the tile counts packed into its flags, columns in the low 12 bits and rows
    // from bit 12, so they are set here along with the module.
    job.flags = 4u | (2u << 12);
    const std::vector<GeometryQuadVertex> v = Write();
    // 0.7 × 8 is 5.6, so frame 5. Rows count from the top, which puts row 1 of two in the lower
    // half: u runs from 0.25 to 0.5 and v from 0 to 0.5.
    EXPECT_FLOAT_EQ(v[0].uv[0], 0.25f);
    EXPECT_FLOAT_EQ(v[0].uv[1], 0.5f);
    EXPECT_FLOAT_EQ(v[2].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(v[2].uv[1], 0.0f);
}

TEST_F(ParticleQuadWriterTest, AConfiguredListWritesItsOwnStrideAndNoMore)
{
    // Colour and corner index only: no position in the list, so none is
    // written (the layout has no room for it).
    job.settings.useCustomStreams = 1;
    const uint8_t streams[] = {ParticleVertexStream::Color, ParticleVertexStream::CornerIndex,
                               ParticleVertexStream::AgeFraction};
    SetParticleStreamList(job.settings.configuredStreams, streams, 3);
    particles.agePercent[0] = 25.0f;
    VertexChannelLayout layout;
    UpdateParticleVertexLayout(job.settings, layout, nullptr);
    ASSERT_EQ(job.settings.vertexStride, 12);
    // The 16 bytes behind the four vertices hold a pattern that must survive. The writer gets a
    // count of 4, less than a full group of quads, and has to stop there.
    std::vector<uint8_t> bytes(4 * 12 + 16, 0xCD);
    WriteParticleQuads(job, bytes.data(), 4);
    for (int k = 0; k < 4; ++k)
    {
        uint32_t colour;
        float values[2];
        // Copied out byte by byte, since a plain byte buffer should not be read through pointers
        // to other types.
        std::memcpy(&colour, &bytes[size_t(k) * 12], 4);
        std::memcpy(values, &bytes[size_t(k) * 12 + 4], 8);
        EXPECT_EQ(colour, 0xFF0080FFu);
        EXPECT_EQ(values[0], float(k));
        EXPECT_FLOAT_EQ(values[1], 0.25f);
    }
    for (size_t i = 48; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0xCD) << "byte " << i;
}

TEST_F(ParticleQuadWriterTest, OnlyTheBillboardWritersHandOutThreeAxisRotations)
{
    // 45 is no stream: the writers report it as the layout does and skip it.
    job.settings.useCustomStreams = 1;
    const uint8_t streams[] = {ParticleVertexStream::Position, ParticleVertexStream::RotationXYZ, 45,
                               ParticleVertexStream::AngularVelocityXYZ};
    SetParticleStreamList(job.settings.configuredStreams, streams, 4);
    // The rotation axes and angular velocities are optional arrays, so they are switched on before
    // the first element is written.
    particles.SetRotation3D(true);
    particles.EnableAngularVelocity();
    particles.rotationX[0] = 0.1f;
    particles.rotationY[0] = 0.2f;
    particles.rotationZ[0] = 0.3f;
    particles.angularVelocityX[0] = 1.0f;
    particles.angularVelocityY[0] = 2.0f;
    particles.angularVelocityZ[0] = 3.0f;
    const struct
    {
        uint16_t renderMode;
        bool threeAxes;
    } cases[] = {{kParticleRenderBillboard, true},
                 {kParticleRenderStretched, false},
                 {kParticleRenderHorizontal, false},
                 {kParticleRenderVertical, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.renderMode);
        job.settings.renderMode = c.renderMode;
        VertexChannelLayout layout;
        {
            // The layout reports stream 45 too. Its own scope swallows that message, so the log
            // opened below holds just the writer's report.
            ScopedLogCapture layoutLog;
            UpdateParticleVertexLayout(job.settings, layout, nullptr);
        }
        // Three vectors of 12 bytes; the unknown stream between them adds nothing.
        ASSERT_EQ(job.settings.vertexStride, 36);
        std::vector<float> floats(4 * 9);
        ScopedLogCapture log;
        WriteParticleQuads(job, reinterpret_cast<uint8_t*>(floats.data()), 4);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unexpected Particle System vertex stream (45)"});
        // The x and y parts must be zero outside billboard mode, while z is handed out in all four
        // modes.
        const float x = c.threeAxes ? 1.0f : 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            // Skips the three position floats at the start of the nine-float vertex.
            const float* record = &floats[size_t(k) * 9 + 3];
            EXPECT_FLOAT_EQ(record[0], 0.1f * x);
            EXPECT_FLOAT_EQ(record[1], 0.2f * x);
            EXPECT_FLOAT_EQ(record[2], 0.3f);
            EXPECT_FLOAT_EQ(record[3], 1.0f * x);
            EXPECT_FLOAT_EQ(record[4], 2.0f * x);
            EXPECT_FLOAT_EQ(record[5], 3.0f);
        }
    }
}

TEST_F(ParticleQuadWriterTest, SortedParticlesAreWrittenDeepestFirst)
{
    particles.Resize(3);
    const float depths[3] = {-1.0f, -10.0f, -5.0f};
    for (size_t i = 0; i < 3; ++i)
    {
        particles.positionX[i] = 0.0f;
        particles.positionY[i] = 0.0f;
        particles.positionZ[i] = depths[i];
        particles.sizeX[i] = 1.0f;
        particles.agePercent[i] = 0.0f;
        particles.rotationZ[i] = 0.0f;
    }
    // The settings change before Write, which sorts as it writes. Vertices 0, 4 and 8 are the
    // first corners of the quads drawn first, second and third.
    job.settings.sortMode = kParticleSortByDepth;
    const std::vector<GeometryQuadVertex> v = Write();
    EXPECT_FLOAT_EQ(v[0].position.z, -10.0f);
    EXPECT_FLOAT_EQ(v[4].position.z, -5.0f);
    EXPECT_FLOAT_EQ(v[8].position.z, -1.0f);
}

// ---- The texture-sheet module ----

TEST_F(ParticleQuadWriterTest, TheColourAndSizeModulesChangeWhatIsDrawnNotWhatIsStored)
{
    modules.color.enabled = true;
    modules.color.gradient.Reset(kMinMaxGradientColor);
    modules.color.gradient.maxColor = ColorRGBAf(1.0f, 128.0f / 255.0f, 1.0f, 1.0f);
    modules.size.enabled = true;
    modules.size.curve.Init(kMinMaxCurveConstant, 0.5f);
    const std::vector<GeometryQuadVertex> v = Write();
    EXPECT_EQ(v[0].color, 0xFF0040FFu) << "green 128 × 128 / 255";
    // Size 1 times the curve's 0.5 leaves half a side of 0.25.
    GeometryExpectNear(v[0].position, Vector3f(1.0f, 2.0f, -5.0f) + Vector3f(-0.25f, 0.25f, 0.0f));
    // The stored values must stay as they were. If the module results were written back, colour
    // and size would shrink further with every draw.
    EXPECT_EQ(particles.color[0], 0xFF0080FFu);
    EXPECT_EQ(particles.sizeX[0], 1.0f);
}

std::vector<float> GeometrySheetPositions(const UVModule& uv, const std::vector<float>& ages)
{
    // Runs the module alone on particles with the given ages and returns their sheet positions.
    // Seeds follow the index, so element i has the same seed in every call, which the random-row
    // check relies on.
    ParticleArrays particles;
    particles.Resize(ages.size());
    for (size_t i = 0; i < ages.size(); ++i)
    {
        particles.agePercent[i] = ages[i];
        particles.randomSeed[i] = uint32_t(1000 + i);
    }
    // Four spare entries give Update room to write beyond the last particle, as a loop in groups
    // of four would. They are cut off before the return.
    std::vector<float> positions(ages.size() + 4, -1.0f);
    uv.Update(particles, positions.data());
    positions.resize(ages.size());
    return positions;
}

TEST(UVModuleTest, SheetPositionsFollowTheCurvesCyclesAndRow)
{
    UVModule uv;
    uv.enabled = true;
    uv.tilesX = 4;
    std::vector<float> frames;
    // With one cycle and four tiles the positions 0, 0.3, 0.6 and 0.99 fall into frames 0, 1, 2
    // and 3.
    for (float position : GeometrySheetPositions(uv, {0.0f, 30.0f, 60.0f, 99.0f}))
        frames.push_back(std::floor(position * 4.0f));
    EXPECT_EQ(frames, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));

    uv.cycles = 2.0f;
    // Half the life is one full cycle out of two. The position reads as the end of that cycle,
    // just below 1, and not as 0.
    EXPECT_NEAR(GeometrySheetPositions(uv, {50.0f})[0], 0.9999f, 1e-5f);

    UVModule offset;
    offset.cycles = 1.0f;
    offset.startFrame.Init(kMinMaxCurveConstant, 0.5f);
    offset.frameOverTime.Init(kMinMaxCurveConstant, 0.75f);
    // 0.5 + 0.75 is 1.25, which wraps to 0.25. Both curves are constant, so the age of 80 plays no
    // part.
    EXPECT_FLOAT_EQ(GeometrySheetPositions(offset, {10.0f, 80.0f})[1], 0.25f);
    // A negative position wraps into the sheet from its end.
    offset.startFrame.Init(kMinMaxCurveConstant, 0.0f);
    offset.frameOverTime.Init(kMinMaxCurveConstant, -0.25f);
    EXPECT_FLOAT_EQ(GeometrySheetPositions(offset, {10.0f})[0], 0.75f);

    UVModule row;
    row.tilesX = 4;
    row.tilesY = 2;
    row.animationType = 1;
    row.randomRow = false;
    row.rowIndex = 1;
    // In row mode the animation stays within one row. Row 1 of two owns the positions from 0.5 up
    // to but not including 1, even at an age of 99.9.
    for (float position : GeometrySheetPositions(row, {0.0f, 25.0f, 75.0f, 99.9f}))
    {
        EXPECT_GE(position, 0.5f);
        EXPECT_LT(position, 1.0f);
    }

    // A random row stays the particle's own, whatever its age.
    UVModule random;
    random.tilesY = 3;
    random.animationType = 1;
    random.randomRow = true;
    const float young = GeometrySheetPositions(random, {0.0f})[0];
    const float old = GeometrySheetPositions(random, {90.0f})[0];
    // The position times the number of rows, rounded down, is the row.
    EXPECT_EQ(std::floor(young * 3.0f), std::floor(old * 3.0f));
}

TEST(UVModuleTest, ValidationRepairsEverySetting)
{
    struct Case
    {
        float cycles;
        int32_t tilesX, tilesY, rowIndex, animationType;
        float frameScalar;
        float expectedCycles;
        int32_t expectedTilesX, expectedRow, expectedType;
        float expectedScalar;
    };
    // Cycles are cut to a whole number of at least 1, and NaN becomes 1 too. Tiles are at least 1,
    // and the row lies between 0 and tilesY - 1, so 5 of two rows becomes 1. The frame value stops
    // at 0.9999, since 1.0 would point at the frame after the last.
    const Case cases[] = {
        {2.7f, 2, 2, 0, 0, 0.5f, 2.0f, 2, 0, 0, 0.5f},
        {0.3f, 0, 2, 5, 3, 1.0f, 1.0f, 1, 1, 1, 0.9999f},
        {std::numeric_limits<float>::quiet_NaN(), -4, 1, -2, -1, -3.0f, 1.0f, 1, 0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        UVModule uv;
        uv.cycles = c.cycles;
        uv.tilesX = c.tilesX;
        uv.tilesY = c.tilesY;
        uv.rowIndex = c.rowIndex;
        uv.animationType = c.animationType;
        uv.frameOverTime.scalar = c.frameScalar;
        uv.flipU = 3.0f;
        uv.Validate();
        EXPECT_EQ(uv.cycles, c.expectedCycles);
        EXPECT_EQ(uv.tilesX, c.expectedTilesX);
        EXPECT_EQ(uv.rowIndex, c.expectedRow);
        EXPECT_EQ(uv.animationType, c.expectedType);
        EXPECT_FLOAT_EQ(uv.frameOverTime.scalar, c.expectedScalar);
        EXPECT_EQ(uv.flipU, 1.0f);
    }
}

TEST(UVModuleTest, TileCountsBeyondTheirFieldsArePackedAsTheLargest)
{
    // 4096 tiles masked to 12 bits would be 0 and divide by zero.
    ParticleSystemModules modules;
    modules.uv.enabled = true;
    modules.uv.tilesX = 4096;
    modules.uv.tilesY = 70000;
    const uint32_t flags = PackSheetTiles(modules.uv);
    EXPECT_EQ(flags & 0xFFFu, 4095u);
    EXPECT_EQ((flags >> 12) & 0xFFFu, 4095u);
    // A disabled module packs as one column and one row, 1 | (1 << 12), so code that divides by
    // the tile counts does not meet a zero.
    modules.uv.enabled = false;
    EXPECT_EQ(PackSheetTiles(modules.uv), 0x1001u);
}

TEST(UVModuleTest, StoredFormRoundTripsThroughEveryReader)
{
    // All values already satisfy Validate, with a row below tilesY, whole cycles and frame
    // constants below 1, so a validating read returns them unchanged.
    UVModule source;
    source.enabled = true;
    source.frameOverTime.Init(kMinMaxCurveTwoConstants, 0.5f);
    source.startFrame.Init(kMinMaxCurveConstant, 0.25f);
    source.tilesX = 3;
    source.tilesY = 5;
    source.animationType = 1;
    source.rowIndex = 2;
    source.cycles = 4.0f;
    source.randomRow = false;
    source.uvChannelMask = 5;
    source.flipU = 0.25f;
    source.flipV = 0.75f;
    RoundTripThroughEveryReader(source,
                                [](const UVModule& copy)
                                {
                                    EXPECT_TRUE(copy.enabled);
                                    EXPECT_EQ(copy.frameOverTime.minMaxState, kMinMaxCurveTwoConstants);
                                    EXPECT_EQ(copy.startFrame.scalar, 0.25f);
                                    EXPECT_EQ(copy.tilesX, 3);
                                    EXPECT_EQ(copy.tilesY, 5);
                                    EXPECT_EQ(copy.animationType, 1);
                                    EXPECT_EQ(copy.rowIndex, 2);
                                    EXPECT_EQ(copy.cycles, 4.0f);
                                    EXPECT_FALSE(copy.randomRow);
                                    EXPECT_EQ(copy.uvChannelMask, 5);
                                    EXPECT_EQ(copy.flipU, 0.25f);
                                    EXPECT_EQ(copy.flipV, 0.75f);
                                });
}

// ---- Mesh particles ----

std::vector<int32_t> GeometryBatchEnds(uint32_t vertices, size_t particles, bool& complete, MeshParticleBatches& b)
{
    // Plans batches for a single mesh known just by its vertex and index counts; no mesh data is
    // needed because nothing is written. Returns the end particle of each batch and leaves the
    // full plan in b.
    ParticleArrays storage;
    storage.Resize(particles);
    for (size_t i = 0; i < particles; ++i)
        storage.randomSeed[i] = uint32_t(i * 7 + 1);
    // Starts from an empty plan, since the caller passes the same object again for a second
    // layout.
    b = MeshParticleBatches();
    b.meshCount = 1;
    b.meshes[0].vertexCount = vertices;
    b.meshes[0].indexCount = 36;
    complete = PlanMeshParticleBatches(b, storage, nullptr);
    return std::vector<int32_t>(b.batchEndParticle, b.batchEndParticle + b.batchCount);
}

TEST(MeshParticleBatchTest, BatchesCloseUnderTheIndexLimitAndEightAreDrawn)
{
    MeshParticleBatches b;
    bool complete = false;
    ScopedLogCapture log;
    const std::vector<int32_t> ends = GeometryBatchEnds(24, 30000, complete, b);
    EXPECT_FALSE(complete);
    ASSERT_EQ(ends.size(), 8u);
    // A batch must stay within 16-bit indices: 2730 copies of 24 vertices make 65520, and one more
    // would pass 65535. Eight batches end at particle 21840, so the remaining 8160 are not drawn
    // and complete is false.
    EXPECT_EQ(ends[0], 2730);
    EXPECT_EQ(ends[7], 21840);
    EXPECT_EQ(b.batchEndVertex[0], 2730 * 24);
    // 720000 is 30000 × 24, and the limit is eight times 65535.
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Mesh particle system has too many vertices - some particles "
                                                       "will be ignored (720000 exceeds limit of 524280)"});

    const std::vector<int32_t> large = GeometryBatchEnds(300, 300, complete, b);
    EXPECT_TRUE(complete);
    // 218 copies of 300 vertices make 65400, and the 219th would go over. Ends are running totals,
    // so the second batch holds the 82 particles from 218 to 299, and its index end counts the
    // indices of both batches.
    EXPECT_EQ(large, (std::vector<int32_t>{218, 300}));
    EXPECT_EQ(b.batchEndVertex[0], 65400);
    EXPECT_EQ(b.batchEndIndex[1], 300 * 36);

    // A particle's mesh depends on its seed alone, and both meshes are used.
    int chosen[2] = {0, 0};
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        const uint32_t mesh = ChooseParticleMesh(seed, 2);
        ASSERT_LT(mesh, 2u);
        EXPECT_EQ(ChooseParticleMesh(seed, 2), mesh);
        ++chosen[mesh];
    }
    // An even split would be 100 each. Fifty leaves room for chance and still catches a choice
    // that leans heavily to one mesh.
    EXPECT_GT(chosen[0], 50);
    EXPECT_GT(chosen[1], 50);
}

struct GeometryMeshVertex
{
    Vector3f position;
    uint32_t color;
    float uv0[2];
    // The second set is widened to four floats: the mesh's second coordinates mapped into the next
    // frame, then the blend fraction, then the position in frames.
    float uv1[4];
};
static_assert(sizeof(GeometryMeshVertex) == 40, "position, colour, two coordinates and the sheet pair");

// One particle of size 2 at the origin, drawn as a copy of a unit quad mesh whose corners
// therefore land at ±1. SetUp goes through mesh, layout and batch plan in the order the writer
// needs them. The fixture holds one reference on the mesh's shared data.
class MeshParticleWriterTest : public LegacyParticlesFixture
{
protected:
    void SetUp() override
    {
        LegacyParticlesFixture::SetUp();
        mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(mesh, nullptr);
        const Vector3f corners[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                     Vector3f(-0.5f, 0.5f, 0)};
        const ColorRGBA32 colours[4] = {ColorRGBA32{255, 128, 0, 255}, ColorRGBA32{255, 128, 0, 255},
                                        ColorRGBA32{255, 128, 0, 255}, ColorRGBA32{255, 128, 0, 255}};
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetVertices(corners, 4);
        mesh->SetColors32(colours, 4);
        mesh->SetUV(0, uv, 2, 4);
        mesh->SetUV(1, uv, 2, 4);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));

        particles.Resize(1);
        particles.EnableAxisOfRotation();
        for (auto* array :
             {&particles.positionX, &particles.positionY, &particles.positionZ, &particles.velocityX,
              &particles.velocityY, &particles.velocityZ, &particles.animatedVelocityX, &particles.animatedVelocityY,
              &particles.animatedVelocityZ, &particles.rotationZ, &particles.agePercent})
            (*array)[0] = 0.0f;
        particles.sizeX[0] = 2.0f;
        particles.color[0] = 0xFF808080u; // (128, 128, 128, 255)
        particles.randomSeed[0] = 99u;
        job.viewMatrix.MakeIdentity();
        job.cameraToWorld.MakeIdentity();
        job.simulationToWorld.MakeIdentity();
        job.simulationToView.MakeIdentity();
        job.emitterRotation.MakeIdentity();
        job.particles = &particles;
        job.modules = &modules;
        // Has to be set before the layout call below, which picks the mesh stream list by this
        // mode.
        job.settings.renderMode = kParticleRenderMesh;
        // Without normals the vertex is 12 + 4 + 8 + 16 = 40 bytes, the second set being widened
        // to four floats.
        ParticleLayoutMesh layoutMesh;
        layoutMesh.texCoordDimension[0] = layoutMesh.texCoordDimension[1] = 2;
        VertexChannelLayout layout;
        UpdateParticleVertexLayout(job.settings, layout, &layoutMesh);
        // Takes a reference that TearDown gives back through the entry stored in meshes[0].
        SharedMeshData* shared = mesh->AcquireSharedData();
        MeshParticleBatches& b = job.meshBatches;
        b.meshCount = 1;
        b.meshes[0] = {shared->GetVertexCount(), shared->GetIndexCount(), shared->GetIndices(), shared};
        // Comes after the mesh entry is filled in, because the plan is made from its vertex and
        // index counts.
        PlanMeshParticleBatches(b, particles, nullptr);
    }
    void TearDown() override
    {
        // Releases whatever entry the job holds at the end. A test that puts other shared data
        // there must release the old data itself, as the one with four coordinate sets does.
        job.meshBatches.meshes[0].shared->UnrefAndDelete();
        DestroyObject(mesh);
        LegacyParticlesFixture::TearDown();
    }

    std::vector<GeometryMeshVertex> Write(std::vector<uint16_t>& indices)
    {
        std::vector<GeometryMeshVertex> vertices(4);
        // Filled with 0xFFFF, which is no vertex of the four-vertex copy, so an index the writer
        // leaves out shows up in the comparison.
        indices.assign(6, 0xFFFF);
        // The writer works on a copy, so job stays as the test set it up.
        ParticleGeometryJob copy = job;
        WriteMeshParticles(copy, reinterpret_cast<uint8_t*>(vertices.data()), indices.data());
        return vertices;
    }

    Mesh* mesh = nullptr;
    ParticleArrays particles;
    ParticleSystemModules modules;
    ParticleGeometryJob job;
};

TEST_F(MeshParticleWriterTest, APivotMovesTheCopyAlongItsLocalAxesAndColoursMultiply)
{
    ASSERT_EQ(job.settings.vertexStride, 40);
    job.settings.pivot = Vector3f(0.0f, 0.0f, 1.0f);
    std::vector<uint16_t> indices;
    const std::vector<GeometryMeshVertex> v = Write(indices);
    // Pivot z drives the mesh's −y by the size, scaled once more by the size.
    GeometryExpectNear(v[0].position, Vector3f(-1.0f, -1.0f - 4.0f, 0.0f));
    GeometryExpectNear(v[2].position, Vector3f(1.0f, 1.0f - 4.0f, 0.0f));
    // The mesh's (255, 128, 0, 255) times the particle's (128, 128, 128, 255), divided by 255:
    // green is 128 × 128 / 255, about 64.
    EXPECT_EQ(v[0].color, 0xFF004080u); // (128, 64, 0, 255)
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(MeshParticleWriterTest, AnIndexPastTheMeshStaysInsideItsOwnCopy)
{
    // Index 9 of a four-vertex mesh would reach another particle's vertices
    // (or past the chunk): it is drawn as the copy's first vertex.
    const uint16_t damaged[6] = {0, 1, 9, 0, 2, 3};
    // Just the index pointer is replaced; the shared data stays in place for TearDown to release.
    // The array is local, so the job must not be written again after this test body.
    job.meshBatches.meshes[0].indices = damaged;
    std::vector<uint16_t> indices;
    Write(indices);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 0, 0, 2, 3}));
}

TEST_F(MeshParticleWriterTest, TheSheetMapsChannelZeroToTheFrameAndChannelOneToTheNext)
{
    modules.uv.enabled = true;
    modules.uv.tilesX = 2;
    modules.uv.tilesY = 2;
    modules.uv.startFrame.Init(kMinMaxCurveConstant, 0.6f);
    modules.uv.frameOverTime.Init(kMinMaxCurveConstant, 0.0f);
    // The same packing as for quads: two columns in the low bits, two rows from bit 12.
    job.flags = 2u | (2u << 12);
    std::vector<uint16_t> indices;
    const std::vector<GeometryMeshVertex> v = Write(indices);
    // Position 0.6 of four frames is 2.4: cell 2 (column 0, row 1), then cell 3.
    EXPECT_FLOAT_EQ(v[2].uv0[0], 0.5f);
    // Rows count from the top, so cell 2 is the lower left quarter, with u and v both from 0 to
    // 0.5. Vertex 2 has the mesh coordinates (1, 1) and lands on its far corner.
    EXPECT_FLOAT_EQ(v[2].uv0[1], 0.5f);
    EXPECT_FLOAT_EQ(v[0].uv0[0], 0.0f);
    EXPECT_FLOAT_EQ(v[0].uv0[1], 0.0f);
    // Cell 3 lies to the right of cell 2, so the same mesh corner starts at u 0.5.
    EXPECT_FLOAT_EQ(v[0].uv1[0], 0.5f);
    EXPECT_FLOAT_EQ(v[0].uv1[1], 0.0f);
    // The fraction of 2.4 is how far to blend towards the next cell; the whole 2.4 follows it.
    EXPECT_NEAR(v[0].uv1[2], 0.4f, 1e-5f);
    EXPECT_NEAR(v[0].uv1[3], 2.4f, 1e-5f);
}

TEST_F(MeshParticleWriterTest, TheThirdAndFourthCoordinateSetsComeFromTheMesh)
{
    // The 40-byte vertex with two more pairs behind it, 56 bytes. It must match the layout made
    // from four coordinate sets, because the output is cast to it.
    struct Vertex
    {
        Vector3f position;
        uint32_t color;
        float uv0[2];
        float uv1[4];
        float uv2[2];
        float uv3[2];
    };
    const float third[8] = {0.25f, 0.75f, 1, 2, 3, 4, 5, 6};
    const float fourth[8] = {7, 8, 9, 10, 11, 12, 13, 14};
    mesh->SetUV(2, third, 2, 4);
    mesh->SetUV(3, fourth, 2, 4);
    // The mesh has changed since SetUp took its reference. That reference is released and a new
    // one taken, so the writer sees the added sets and TearDown still has exactly one to release.
    job.meshBatches.meshes[0].shared->UnrefAndDelete();
    SharedMeshData* shared = mesh->AcquireSharedData();
    job.meshBatches.meshes[0] = {shared->GetVertexCount(), shared->GetIndexCount(), shared->GetIndices(), shared};
    ParticleLayoutMesh layoutMesh;
    for (uint8_t& dimension : layoutMesh.texCoordDimension)
        dimension = 2;
    VertexChannelLayout layout;
    // Run again with four coordinate sets, since the stride from SetUp has no room for the third
    // and fourth. The batch plan still holds: the mesh keeps its four vertices and six indices.
    UpdateParticleVertexLayout(job.settings, layout, &layoutMesh);
    ASSERT_EQ(job.settings.vertexStride, sizeof(Vertex));

    std::vector<Vertex> vertices(4);
    std::vector<uint16_t> indices(6);
    ParticleGeometryJob copy = job;
    WriteMeshParticles(copy, reinterpret_cast<uint8_t*>(vertices.data()), indices.data());
    // Vertex n takes floats 2n and 2n + 1 of its set: vertex 3 reads 5 and 6 from the third and 13
    // and 14 from the fourth.
    EXPECT_FLOAT_EQ(vertices[0].uv2[0], 0.25f);
    EXPECT_FLOAT_EQ(vertices[0].uv2[1], 0.75f);
    EXPECT_FLOAT_EQ(vertices[3].uv2[1], 6.0f);
    EXPECT_FLOAT_EQ(vertices[1].uv3[0], 9.0f);
    EXPECT_FLOAT_EQ(vertices[3].uv3[1], 14.0f);
}

// ---- The component ----

class ParticleGeometryRendererTest : public LegacyParticlesFixture
{
};

// Creates a component, resets it and then attaches it, so Reset runs while the component has no
// game object yet. The caller gets a pointer to a component that is already added.
Velto::Component* GeometryTestAddComponent(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    auto* component =
        static_cast<Velto::Component*>(Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    gameObject.AddComponentInternal(component);
    return component;
}

// Lets ParticleSystem::Reset add a renderer in these tests by passing the request on to
// GeometryTestAddComponent.
struct GeometryTestAddComponentService final : IAddComponentWithoutChecksService
{
    Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo) override
    {
        return GeometryTestAddComponent(gameObject, classInfo);
    }
};
// Has static lifetime because the service slot is handed its address. The tests clear the slot
// with nullptr once Reset has run, so later tests do not find it registered.
GeometryTestAddComponentService s_GeometryTestAddComponentService;

TEST_F(ParticleGeometryRendererTest, StoredFormRoundTripsThroughEveryBackEnd)
{
    auto* source = NewTestObject<ParticleGeometryRenderer>();
    // A reference to the live settings. The check below compares stream lists through it, so
    // source is destroyed last, together with the copies.
    ParticleRendererSettings& s = source->GetSettings();
    source->SetRenderMode(kParticleRenderStretched);
    s.sortMode = 2;
    s.minParticleSize = 0.125f;
    s.maxParticleSize = 0.75f;
    s.cameraVelocityScale = 0.5f;
    s.velocityScale = 1.5f;
    s.lengthScale = 3.0f;
    s.normalDirection = 0.25f;
    s.renderAlignment = 3;
    s.pivot = Vector3f(0.5f, -1.0f, 2.0f);
    source->SetUseCustomStreams(true);
    const uint8_t streams[] = {0, 3, 4, 12};
    source->SetCustomStreams(streams, 4);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    // The type tree describes the stored layout. The swapped read uses it to reverse the byte
    // order of the written data, and the tolerant read to find the fields.
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        source->Transfer(builder);
    }
    const auto check = [&](const ParticleGeometryRenderer& copy)
    {
        const ParticleRendererSettings& c = copy.GetSettings();
        EXPECT_EQ(c.renderMode, kParticleRenderStretched);
        EXPECT_EQ(c.sortMode, 2);
        EXPECT_EQ(c.minParticleSize, 0.125f);
        EXPECT_EQ(c.maxParticleSize, 0.75f);
        EXPECT_EQ(c.cameraVelocityScale, 0.5f);
        EXPECT_EQ(c.velocityScale, 1.5f);
        EXPECT_EQ(c.lengthScale, 3.0f);
        EXPECT_EQ(c.normalDirection, 0.25f);
        EXPECT_EQ(c.renderAlignment, 3);
        EXPECT_EQ(c.pivot, Vector3f(0.5f, -1.0f, 2.0f));
        EXPECT_EQ(c.useCustomStreams, 1);
        // Compares all 40 bytes of the record, including those behind the end marker.
        EXPECT_EQ(std::memcmp(c.configuredStreams, s.configuredStreams, 40), 0);
    };
    auto* direct = NewTestObject<ParticleGeometryRenderer>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    check(*direct);
    auto* swapped = NewTestObject<ParticleGeometryRenderer>();
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); }, kTransferSwapEndianess));
    check(*swapped);
    auto* tolerant = NewTestObject<ParticleGeometryRenderer>();
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
    check(*tolerant);
    ScopedLogCapture truncationErrors;
    // Cuts the data at every length from 0 to one byte short. The reads merely have to come back
    // without a crash; their results are not checked, and the errors they log are captured.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const ByteArray cut = CutBytes(bytes, length);
        auto* damaged = NewTestObject<ParticleGeometryRenderer>();
        ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& t) { damaged->Transfer(t); });
        ReadTolerantWith(tree.Root(), cut, [&](TolerantBinaryRead& t) { damaged->Transfer(t); });
        DestroyObject(damaged);
    }
    for (ParticleGeometryRenderer* object : {source, direct, swapped, tolerant})
        DestroyObject(object);
}

TEST_F(ParticleGeometryRendererTest, ResetOfASystemAddsExactlyOneRenderer)
{
    AddComponentWithoutChecksServiceSlot().Register(&s_GeometryTestAddComponentService);
    GameObject* gameObject = NewTransformObject("system");
    m_Objects.push_back(gameObject->GetInstanceID());
    auto* system = NewTestObject<ParticleSystem>();
    gameObject->AddComponentInternal(system);
    system->Reset();
    // The second Reset has to find the renderer added by the first, or the count below would be 2.
    system->Reset();
    AddComponentWithoutChecksServiceSlot().Register(nullptr);
    // Counts by walking the components, since FindComponentOfType returns a single match and would
    // not reveal a duplicate.
    size_t renderers = 0;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        if (ObjectCast<ParticleGeometryRenderer>(gameObject->GetComponentAtIndex(i)) != nullptr)
            ++renderers;
    EXPECT_EQ(renderers, 1u);
    auto* renderer = static_cast<ParticleGeometryRenderer*>(
        gameObject->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic()));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->FindParticleSystem(), system);
    EXPECT_EQ(renderer->GetRendererType(), 7);
}

// Culling reads the renderer's world bounds: an update that moves the
// particles hands the system's new bounds to its renderer even when the
// emitter itself stands still.
TEST_F(ParticleGeometryRendererTest, AnUpdateGivesTheRendererTheSystemsBounds)
{
    AddComponentWithoutChecksServiceSlot().Register(&s_GeometryTestAddComponentService);
    GameObject* gameObject = NewTransformObject("fountain");
    m_Objects.push_back(gameObject->GetInstanceID());
    gameObject->GetTransform()->SetPosition(Vector3f(4, 0, 0));
    auto* system = NewTestObject<ParticleSystem>();
    gameObject->AddComponentInternal(system);
    system->Reset();
    AddComponentWithoutChecksServiceSlot().Register(nullptr);
    auto* renderer = static_cast<ParticleGeometryRenderer*>(
        gameObject->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic()));
    ASSERT_NE(renderer, nullptr);
    // With emission off, the three particles from Emit are the whole population, and the update
    // adds none.
    system->GetModules().emission.enabled = false;
    system->Emit(3);
    ParticleSystem::UpdateImmediate(*system, kParticleUpdateFixedStep, 0.1f);
    const AABB expected = system->GetWorldBounds();
    // Makes sure the box has a size. With an empty one, the comparison could pass even if the
    // renderer had not been given anything.
    ASSERT_GT(Magnitude(expected.m_Extent), 0.0f) << "the particles have moved apart from the emitter";
    // Read straight after the update, without marking the transform dirty, so the update itself
    // must have passed the bounds on.
    const AABB& bounds = renderer->GetRendererData().worldBounds;
    EXPECT_EQ(bounds.m_Center, expected.m_Center);
    EXPECT_EQ(bounds.m_Extent, expected.m_Extent);
    system->Stop(kParticleStopEmittingAndClear);
}

// The box covers what the renderer draws: a stretched billboard's tail along
// its velocity, and the pivot's offset from the particle.
TEST_F(ParticleGeometryRendererTest, TheBoundsReachTheStretchedTailAndThePivot)
{
    AddComponentWithoutChecksServiceSlot().Register(&s_GeometryTestAddComponentService);
    GameObject* gameObject = NewTransformObject("streaks");
    m_Objects.push_back(gameObject->GetInstanceID());
    auto* system = NewTestObject<ParticleSystem>();
    gameObject->AddComponentInternal(system);
    system->Reset();
    AddComponentWithoutChecksServiceSlot().Register(nullptr);
    auto* renderer = static_cast<ParticleGeometryRenderer*>(
        gameObject->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic()));
    ASSERT_NE(renderer, nullptr);
    system->GetModules().emission.enabled = false;
    // Makes ComputeBounds go through the stored particles, whose position and velocity are set by
    // hand below. The closed-form path is switched on again at the end.
    system->GetState().proceduralSuspended = true;
    system->Emit(1);
    ParticleArrays& p = system->GetParticles();
    p.positionX[0] = p.positionY[0] = p.positionZ[0] = 0.0f;
    p.velocityX[0] = p.velocityY[0] = 0.0f;
    p.velocityZ[0] = 10.0f;
    p.sizeX[0] = 1.0f;
    const float margin = 0.71f; // start size 1
    // A billboard ignores both stretch settings. Stretched, the tail runs against the velocity: 10
    // × 0.5 reaches z = -5, and a length scale of 2 at size 1 reaches -2. A pivot of -3 widens the
    // box by 3 in every direction, here seen at minimum z and maximum y, since the quad can turn.
    struct Case
    {
        uint16_t mode;
        float velocityScale, lengthScale, pivotY;
        float wantMinZ, wantMaxY;
    } cases[] = {
        {kParticleRenderBillboard, 0.5f, 2.0f, 0.0f, -margin, margin},
        {kParticleRenderStretched, 0.5f, 0.0f, 0.0f, -5.0f - margin, margin},
        {kParticleRenderStretched, 0.0f, 2.0f, 0.0f, -2.0f - margin, margin},
        {kParticleRenderBillboard, 0.0f, 2.0f, -3.0f, -3.0f - margin, 3.0f + margin},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ParticleRendererSettings& settings = renderer->GetSettings();
        settings.renderMode = c.mode;
        settings.velocityScale = c.velocityScale;
        settings.lengthScale = c.lengthScale;
        settings.pivot = Vector3f(0.0f, c.pivotY, 0.0f);
        // Hands the changed renderer settings to the system. Without this call before
        // ComputeBounds, the box would be computed from the settings of the previous case.
        system->CaptureRendererForBounds();
        ComputeBounds(*system);
        EXPECT_NEAR(system->GetState().boundsMin.z, c.wantMinZ, 1e-4f);
        EXPECT_NEAR(system->GetState().boundsMax.y, c.wantMaxY, 1e-4f);
    }
    // The estimate of the closed-form path grows by the stretch of the
    // fastest particle on every side: start speed 5 times velocity scale 0.5.
    renderer->GetSettings().renderMode = kParticleRenderStretched;
    renderer->GetSettings().velocityScale = 0.5f;
    renderer->GetSettings().lengthScale = 0.0f;
    renderer->GetSettings().pivot = Vector3f();
    // With the shape off, start positions add nothing to the estimate, leaving just the stretch
    // and the margin.
    system->GetModules().shape.enabled = false;
    system->GetState().proceduralMode = true;
    system->GetState().proceduralSuspended = false;
    system->CaptureRendererForBounds();
    ComputeBounds(*system);
    // Checked on x although the stored particle moves along z: the estimate does not know the
    // direction and adds 5 × 0.5 = 2.5 to all sides.
    EXPECT_NEAR(system->GetState().boundsMin.x, -2.5f - margin, 1e-4f);
    system->Stop(kParticleStopEmittingAndClear);
}
} // namespace
