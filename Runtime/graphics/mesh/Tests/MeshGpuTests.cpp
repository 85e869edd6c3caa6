// A mesh drawn by the GLES back end on Mesa's llvmpipe: its device buffers,
// its draw ranges (strips as strips, quads from their triangle copy) and the
// pixels they cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/MeshDrawRecord.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
// Constructed during static initialisation, so the mesh class registration is handed over before
// any SetUp calls EnsureObjectModelForTests.
const TestClassRegistration s_MeshGpuRegisterMesh(&RegisterMeshClasses);

// Clip space is 2 units wide, so one texel is 2 / 64 = 1/32 and the shape corners fall on texel
// borders. A different size moves the texel centres and changes the covered count the test
// expects.
constexpr int kMeshGpuSize = 64;

struct MeshGpuPoint
{
    float x, y;
};

// Shape corners sit on multiples of 1/32 and edges are axis-aligned or of
// slope 2, so no texel centre ((2k + 1) / 64 - 1) lies on an edge.
const std::vector<MeshGpuPoint> kMeshGpuTriangle = {{-0.875f, -0.875f}, {-0.875f, -0.125f}, {-0.5f, -0.875f}};
// Zigzag order: corners 0, 1, 2 and 1, 2, 3 are the two triangles that fill the square.
const std::vector<MeshGpuPoint> kMeshGpuStrip = {
    {0.125f, 0.125f}, {0.125f, 0.875f}, {0.875f, 0.125f}, {0.875f, 0.875f}};
// Perimeter order, unlike the strip. Listed in zigzag order, the same four corners would make a
// quad whose edges cross.
const std::vector<MeshGpuPoint> kMeshGpuQuad = {{-0.875f, 0.25f}, {-0.875f, 0.75f}, {-0.125f, 0.75f}, {-0.125f, 0.25f}};

// Twice the signed area of a, b, p: positive when p is left of the line from a to b, negative when
// right, zero on it. For the triangle's first edge and p = (-0.75, -0.75) it is 0 - 0.75 * 0.125 =
// -0.09375, which is right of the edge and so inside.
float MeshGpuSide(const MeshGpuPoint& a, const MeshGpuPoint& b, const MeshGpuPoint& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool MeshGpuInsideTriangle(const MeshGpuPoint& a, const MeshGpuPoint& b, const MeshGpuPoint& c, const MeshGpuPoint& p)
{
    const float d0 = MeshGpuSide(a, b, p), d1 = MeshGpuSide(b, c, p), d2 = MeshGpuSide(c, a, p);
    // Either winding is accepted, because a point inside has the same sign for all three edges.
    // The comparisons are strict, so a point on an edge counts as outside.
    return (d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0);
}

// The strip and the quad are rectangles: their two triangles share a diagonal
// that the rasteriser fills from one side, so coverage is the rectangle's.
bool MeshGpuInsideRectangle(const std::vector<MeshGpuPoint>& corners, const MeshGpuPoint& p)
{
    // The box starts at the first corner, so the list must not be empty.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const MeshGpuPoint& c : corners)
    {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return p.x > minX && p.x < maxX && p.y > minY && p.y < maxY;
}

bool MeshGpuCovered(const MeshGpuPoint& p)
{
    const auto& t = kMeshGpuTriangle;
    return MeshGpuInsideTriangle(t[0], t[1], t[2], p) || MeshGpuInsideRectangle(kMeshGpuStrip, p) ||
           MeshGpuInsideRectangle(kMeshGpuQuad, p);
}

class MeshGpuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The object model has to exist before the test body produces a Mesh.
        EnsureObjectModelForTests();
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
        // Mesh::UpdateDeviceBuffers takes no device argument, so the device is made current before
        // any mesh is uploaded.
        SetCurrentGfxDevice(device);
        ASSERT_TRUE(gles.CreateTarget(kMeshGpuSize, kMeshGpuSize));
        // Opaque blue is the background the test expects wherever no shape covers a texel.
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    }
    void TearDown() override
    {
        // The mesh is still null when SetUp or the creation failed, because TearDown runs even
        // then. Mesh and program go before gles.Destroy, while the device they were used with
        // still exists.
        if (mesh != nullptr)
            DestroyObject(mesh);
        program.reset();
        gles.Destroy();
        device = nullptr;
        ResetGraphicsCaps();
    }
    // The back end's flat test program: positions in, _Color (red) out.
    void UseFlatProgram()
    {
        // The vertex stage passes positions straight through, so mesh coordinates are clip
        // coordinates. The mesh supplies three components, and GL fills the missing w with 1.
        const std::string text = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
#version 300 es
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";
        // Both are reset and linked before the program is built, because its construction reports
        // the channel mask and the parameters through them.
        output = GpuProgramCreateOutput{};
        parameters = GpuProgramParameters{};
        output.parameters = &parameters;
        program = std::make_unique<GlslGpuProgramGLES>(device->Api(), text.data(), text.size(), output);
        ASSERT_TRUE(program->IsSupported());
        std::vector<uint8_t> stream;
        auto put = [&](const void* data, size_t size)
        { stream.insert(stream.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size); };
        const std::vector<ValueParameter>& values = parameters.ValueParameterArray().values;
        for (size_t i = 0; i < values.size(); ++i)
        {
            // The low half is the value's index and the high half is 1, so value 0 has the header
            // 0x00010000. With the four floats after it, each entry takes 20 bytes.
            const int32_t header = static_cast<int32_t>((1u << 16) | i);
            const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            put(&header, 4);
            put(red, sizeof(red));
        }
        // One end mark closes the value list and one more follows for each constant buffer. With
        // one value, no constant buffer and the two tail words, the stream is 20 + 4 + 8 = 32
        // bytes.
        const int32_t end = 0xFFFF;
        put(&end, 4);
        for (size_t b = 0; b < parameters.ConstantBuffers().size(); ++b)
            put(&end, 4);
        const int32_t tail[] = {0, -1};
        put(tail, sizeof(tail));
        device->SetGlslProgram(program.get(), &parameters, stream.data(), stream.size());
    }

    GlesTestContext gles;
    // Not owned: gles creates it, and TearDown clears the pointer after gles.Destroy.
    GfxDeviceGLES* device = nullptr;
    std::unique_ptr<GlslGpuProgramGLES> program;
    GpuProgramCreateOutput output;
    GpuProgramParameters parameters;
    Mesh* mesh = nullptr;
};
} // namespace

TEST_F(MeshGpuTest, TriangleStripAndQuadSubMeshesColourExactlyTheTexelsInside)
{
    mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(mesh, nullptr);
    // All shapes share one vertex array: the triangle takes 0 to 2, the strip 3 to 6 and the quad
    // 7 to 10, which is what the index lists below rely on.
    std::vector<Vector3f> positions;
    for (const auto* shape : {&kMeshGpuTriangle, &kMeshGpuStrip, &kMeshGpuQuad})
        for (const MeshGpuPoint& p : *shape)
            positions.emplace_back(p.x, p.y, 0.0f);
    mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh->SetSubMeshCount(3, false);
    const uint16_t triangle[] = {0, 1, 2};
    const uint16_t strip[] = {3, 4, 5, 6};
    const uint16_t quad[] = {7, 8, 9, 10};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit));
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 1, kPrimitiveTriangleStrip, kMeshIndices16Bit));
    ASSERT_TRUE(mesh->SetIndices(quad, 4, 2, kPrimitiveQuads, kMeshIndices16Bit));
    mesh->UpdateDeviceBuffers();

    UseFlatProgram();
    // The mask filled in by the program's construction must include bit 0; the same mask then
    // selects the streams and goes into each draw.
    ASSERT_EQ(output.channelMask & 1, 1);
    MeshDrawRecord record(*mesh);
    // The quad sub-mesh is drawn as a triangle list, so its range must not report quads.
    const uint32_t expectedTopology[] = {kPrimitiveTriangles, kPrimitiveTriangleStrip, kPrimitiveTriangles};
    for (uint32_t s = 0; s < 3; ++s)
    {
        MeshBuffers buffers;
        DrawRange range;
        ASSERT_TRUE(record.GetSubMeshDrawRange(output.channelMask, s, buffers, range, false)) << s;
        EXPECT_EQ(range.topology, expectedTopology[s]) << s;
        device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                            output.channelMask);
    }
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::vector<uint8_t> pixels(kMeshGpuSize * kMeshGpuSize * 4);
    ASSERT_TRUE(device->ReadPixels(0, 0, kMeshGpuSize, kMeshGpuSize, pixels.data()));
    int wrong = 0;
    int covered = 0;
    for (int y = 0; y < kMeshGpuSize; ++y)
    {
        for (int x = 0; x < kMeshGpuSize; ++x)
        {
            // Centres run from 1/64 - 1 = -0.984375 to 0.984375, and row 0 is the bottom row, as
            // GL reads pixels back.
            const MeshGpuPoint centre{(2.0f * x + 1.0f) / kMeshGpuSize - 1.0f, (2.0f * y + 1.0f) / kMeshGpuSize - 1.0f};
            const bool inside = MeshGpuCovered(centre);
            covered += inside ? 1 : 0;
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * kMeshGpuSize + x) * 4];
            const std::array<uint8_t, 4> expected =
                inside ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
            if (std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]} != expected)
                ++wrong;
        }
    }
    // Guards against an empty expected picture, which a blank target would match. The shapes cover
    // 144 + 576 + 384 = 1104 texels.
    EXPECT_GT(covered, 400);
    EXPECT_EQ(wrong, 0);
}
