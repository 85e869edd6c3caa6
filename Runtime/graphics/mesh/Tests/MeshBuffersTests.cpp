/*
 * Follows mesh data to the graphics device: what is uploaded, which index range and topology a
 * draw gets, and which vertex streams and declaration go with it. The fixture's device records
 * calls and buffer contents, and several tests clear the recorded calls just before the step they
 * measure. The graphics caps are shared state, so tests that alter them save the old value and put
 * it back. The last test needs no device and asks vertex formats directly for their declaration
 * layouts.
 */
#include "Runtime/graphics/mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/mesh/MeshDrawRecord.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"

namespace
{
// Reads the bytes a recorded buffer holds as 16-bit indices. The cast is unchecked, so the buffer
// must come from the recording device. The copy goes through memcpy because the bytes need not be
// aligned for uint16_t.
std::vector<uint16_t> MbtIndicesOf(GfxBuffer* buffer)
{
    const auto* recorded = static_cast<RecordingGfxBuffer*>(buffer);
    std::vector<uint16_t> out(recorded->m_Data.size() / 2);
    std::memcpy(out.data(), recorded->m_Data.data(), out.size() * 2);
    return out;
}
} // namespace

TEST_F(MeshTest, AStripUploadsItselfAndItsTriangleCopy)
{
    Mesh* mesh = MakeMeshWithVertices(4);
    const uint16_t strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 0, kPrimitiveTriangleStrip, kMeshIndices16Bit));
    mesh->UpdateDeviceBuffers();
    GfxBuffer* indexBuffer = mesh->GetRenderingData().m_IndexBuffer;
    ASSERT_NE(indexBuffer, nullptr);
    // The strip's own four indices come first, then its triangle copy: (0, 1, 2) from position 0
    // and, with the first two swapped, (2, 1, 3) from position 1.
    EXPECT_EQ(MbtIndicesOf(indexBuffer), (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 2, 1, 3}));
    // The copy starts behind four indices of two bytes each, 4 x 2 = 8.
    EXPECT_EQ(mesh->GetSubMesh(0).triangleFirstByte, 8u);
    EXPECT_EQ(mesh->GetSubMesh(0).triangleIndexCount, 6u);
    EXPECT_EQ(mesh->GetChangeFlags() & 3u, 0u);
}

TEST_F(MeshTest, TessellationStagesChooseWhichTopologyUsesItsCopy)
{
    Mesh* mesh = MakeMeshWithVertices(4);
    mesh->SetSubMeshCount(2, false);
    const uint16_t strip[4] = {0, 1, 2, 3};
    // Six indices hold one whole quad and two left over. The quad becomes two triangles, so its
    // copy also has six indices.
    const uint16_t quad[6] = {0, 1, 2, 3, 0, 1};
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 0, kPrimitiveTriangleStrip, kMeshIndices16Bit));
    ASSERT_TRUE(mesh->SetIndices(quad, 6, 1, kPrimitiveQuads, kMeshIndices16Bit));
    mesh->UpdateDeviceBuffers();
    EXPECT_EQ(mesh->GetSubMesh(1).triangleIndexCount, 6u) << "one whole quad; the last two indices are not drawn";

    MeshDrawRecord record(*mesh);
    MeshBuffers buffers;
    DrawRange range;
    // The hull stage turns the choice around. Without it the strip is drawn as it is and the quads
    // through their triangle copy; with it the strip uses its copy and the quads are passed on
    // unchanged.
    for (bool tessellated : {false, true})
    {
        m_Device.m_ActiveStages = (1u << kShaderStageVertex) | (tessellated ? 1u << kShaderStageHull : 0u);
        ASSERT_TRUE(record.GetSubMeshDrawRange(1u, 0, buffers, range, false));
        EXPECT_EQ(range.topology, tessellated ? uint32_t(kPrimitiveTriangles) : uint32_t(kPrimitiveTriangleStrip));
        ASSERT_TRUE(record.GetSubMeshDrawRange(1u, 7, buffers, range, false)) << "clamped to the last submesh";
        EXPECT_EQ(range.topology, tessellated ? uint32_t(kPrimitiveQuads) : uint32_t(kPrimitiveTriangles));
        // Both passes end with 6 for the quad submesh: two triangles of three indices without the
        // hull stage, and its own six stored indices with it.
        EXPECT_EQ(range.indexCount, 6u);
    }
    EXPECT_EQ(buffers.streamCount, 1);
    EXPECT_NE(buffers.declaration, nullptr);
}

TEST_F(MeshTest, VertexBuffersCarryTheSecondaryFlagThenTheSharedDataIsHandedBack)
{
    Mesh* mesh = MakeMeshWithVertices(3, {0, 1, 2});
    mesh->SetChangeFlag(kMeshSecondaryBufferUsage, true);
    // Drops whatever was recorded while the mesh was built, so the calls examined below belong to
    // the update alone.
    m_Device.ClearCalls();
    mesh->UpdateDeviceBuffers();
    const VertexStream& stream = mesh->GetRenderingData().m_Streams[0];
    ASSERT_NE(stream.buffer, nullptr);
    const GfxBufferDesc& desc = stream.buffer->GetDesc();
    // Three vertices with only a position of three floats: 3 x 12 = 36 bytes, matching the stride
    // of 12.
    EXPECT_EQ(desc.size, 36u);
    EXPECT_EQ(desc.kind, uint32_t(kGfxBufferVertex));
    EXPECT_EQ(desc.usage, 0u);
    // The secondary flag arrives in extra and leaves usage at 0, so the buffer is not turned into
    // a dynamic one.
    EXPECT_EQ(desc.extra, 1u);
    EXPECT_EQ(stream.stride, 12u);

    const std::vector<RecordedGfxCall> calls = m_Device.Calls();
    size_t lastCreate = 0, release = 0;
    // Both variables end up with the position of the last matching call. If the release never
    // happened, its position stays 0, which is never greater than lastCreate, so the check below
    // fails in that case too.
    for (size_t i = 0; i < calls.size(); ++i)
    {
        if (calls[i].slot == RecordingGfxDevice::kSlot_CreateBuffer)
            lastCreate = i;
        if (calls[i].slot == RecordingGfxDevice::kSlot_ReleaseSharedObject)
            release = i;
    }
    EXPECT_GT(release, lastCreate) << "slot 73 after the uploads";
    // The count is back to 1, so the reference held for the upload is gone by the time the update
    // returns.
    EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);
}

TEST_F(MeshTest, IndexDataOfEqualDescriptionIsUpdatedOnlyForDynamicBuffers)
{
    SharedMeshRenderingData data(kMemDefault);
    GfxBufferDesc desc;
    desc.size = 6;
    desc.kind = kGfxBufferIndex;
    const uint16_t indices[3] = {0, 1, 2};
    for (uint32_t usage : {0u, 1u, 2u})
    {
        desc.usage = usage;
        // The first call leaves a buffer of this very description in place. The second, after the
        // log is cleared, is the one measured: usage 0 creates a new buffer, while 1 and 2 write
        // into the existing one.
        data.SetIndexData(desc, indices, false);
        m_Device.ClearCalls();
        data.SetIndexData(desc, indices, false);
        EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_UpdateBuffer), usage == 0 ? 0u : 1u) << usage;
        EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_CreateBuffer), usage == 0 ? 1u : 0u) << usage;
        // Without this the next usage would start with the buffer of the previous one instead of
        // none.
        data.ReleaseBuffers();
    }
}

TEST_F(MeshTest, HalfNormalsBecomeFloatWithoutDeviceSupport)
{
    Mesh* mesh = MakeMeshWithVertices(2);
    // A copy of the default formats in which only the normal is changed, to four half floats.
    VertexChannelsFormats formats = kDefaultChannelFormats;
    formats.channels[kChannelNormal] = {static_cast<uint8_t>(VertexFormat::kFloat16), 4};
    mesh->ResizeVertices(2, (1u << kChannelPosition) | (1u << kChannelNormal), 1u << kChannelNormal, formats,
                         mesh->GetStreamsLayout());
    const bool saved = GetGraphicsCaps().halfFloatVertexSupported;
    // The cap is off only around OnLoaded, the call expected to convert the channel, and it is
    // restored before the results are checked.
    GetGraphicsCaps().halfFloatVertexSupported = false;
    mesh->OnLoaded(0);
    GetGraphicsCaps().halfFloatVertexSupported = saved;
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kChannelNormal).format, static_cast<uint8_t>(VertexFormat::kFloat));
    // The conversion changes the dimension along with the format: four halves become three floats.
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kChannelNormal).dimension, 3);
}

TEST_F(MeshTest, AMeshWithoutVerticesPreparesNoBuffers)
{
    Mesh* mesh = MakeMesh();
    MeshBuffers buffers;
    EXPECT_FALSE(mesh->PrepareVertexBuffers(buffers, 1u, nullptr, false));
    // The refusal leaves the caller's structure as it was constructed, with no streams and no
    // index buffer.
    EXPECT_EQ(buffers.streamCount, 0);
    EXPECT_EQ(buffers.indexBuffer, nullptr);
}

// Channels a draw asks for that the mesh lacks and the device insists on come
// from default streams after the mesh's own, at most one per kind, numbered
// as the vertex declaration numbers them; both the mesh's own preparation and
// a render node's record append them.
TEST_F(MeshTest, MissingRequiredChannelsReadDefaultStreamsTheDeclarationNames)
{
    constexpr uint32_t kNormal = 1u << kChannelNormal, kColor = 1u << kChannelColor, kTangent = 1u << kChannelTangent;
    struct Case
    {
        const char* name;
        // Mask of the channels the device insists on, written to the caps before the mesh of the
        // case is built.
        uint32_t autoFilled;
        bool meshHasColours;
        uint32_t requested;
        std::vector<int32_t> kinds; // of the streams after the mesh's one
    };
    // Normal and tangent share default kind 1 and colour uses kind 0, so the three missing
    // channels of the first case need only two streams, the normal's first. A channel the mesh has
    // adds none, and neither does one the device does not insist on.
    const Case cases[] = {
        {"normal, then colour", kNormal | kColor | kTangent, false, 1u | kColor | kNormal | kTangent, {1, 0}},
        {"colour only", kNormal | kColor | kTangent, false, 1u | kColor, {0}},
        {"mesh has colours", kNormal | kColor | kTangent, true, 1u | kColor | kTangent, {1}},
        {"device fills nothing", 0u, false, 1u | kColor | kNormal, {}},
        {"nothing missing", kNormal | kColor | kTangent, false, 1u, {}},
    };
    const uint32_t saved = GetGraphicsCaps().autoFilledVertexChannels;
    for (const Case& c : cases)
    {
        GetGraphicsCaps().autoFilledVertexChannels = c.autoFilled;
        Mesh* mesh = MakeMeshWithVertices(5, {0, 1, 2});
        if (c.meshHasColours)
        {
            const std::vector<ColorRGBA32> colours(5, ColorRGBA32(1, 2, 3, 4));
            mesh->SetColors32(colours.data(), 5);
        }
        // The same request goes through the mesh and through a draw record, each filling its own
        // MeshBuffers, so that one set of checks can hold for both.
        MeshBuffers own;
        ASSERT_TRUE(mesh->PrepareVertexBuffers(own, c.requested, nullptr, false)) << c.name;
        MeshDrawRecord record(*mesh);
        MeshBuffers node;
        ASSERT_TRUE(record.PrepareVertexBuffers(c.requested, node, false)) << c.name;
        MeshVertexFormat* format = mesh->GetRenderingData().m_VertexFormat;
        // The request is first cut down to channels the mesh has, channels the device fills and a
        // fixed group of further bits. The layout built from it is what the stream numbers of both
        // preparations are compared with.
        const VertexChannelLayout layout =
            format->BuildDeclarationLayout(c.requested & (format->GetChannelMask() | c.autoFilled | 0x78u), nullptr,
                                           false, GetDeviceRequiredVertexChannels());
        for (const MeshBuffers* buffers : {&own, &node})
        {
            // The mesh keeps its channels in one stream, number 0, so the default streams begin at
            // 1.
            ASSERT_EQ(buffers->streamCount, 1 + static_cast<int32_t>(c.kinds.size())) << c.name;
            for (size_t k = 0; k < c.kinds.size(); ++k)
            {
                const VertexStream& stream = buffers->streams[1 + k];
                // Comparing pointers works because asking again for the same kind and vertex count
                // returns the buffer already in use. The 5 is the vertex count of the case's mesh.
                EXPECT_EQ(stream.buffer, GetDefaultVertexBuffer(m_Device, c.kinds[k], 5, nullptr)) << c.name;
                EXPECT_EQ(stream.stride, 8u) << c.name;
            }
            // Every channel the declaration feeds from a default stream finds
            // a stream of its kind at that number.
            for (int32_t channel = 0; channel < kChannelCount; ++channel)
            {
                const ChannelInfo& info = layout.channels[channel];
                // Left out are channels the declaration does not bind, channels the mesh supplies
                // itself, and texture coordinates, which fall back to another coordinate set and
                // not to a default stream.
                if (info.dimension == 0 || (format->GetChannelMask() & (1u << channel)) != 0 ||
                    (channel >= kChannelTexCoord0 && channel <= kChannelTexCoord3))
                    continue;
                // Has to hold before the stream number is used as an index below; a number at or
                // past the count would name an entry the preparation did not fill.
                ASSERT_LT(info.stream, buffers->streamCount) << c.name << " channel " << channel;
                const int32_t kind = channel == kChannelNormal || channel == kChannelTangent ? 1 : 0;
                EXPECT_EQ(buffers->streams[info.stream].buffer, GetDefaultVertexBuffer(m_Device, kind, 5, nullptr))
                    << c.name << " channel " << channel;
            }
        }
    }
    GetGraphicsCaps().autoFilledVertexChannels = saved;
}

// The declaration a format builds: TexCoord1 falls back to TexCoord0's data,
// a second format's streams follow the first's and its channels win, and a
// required channel nobody has reads its default stream (Color at offset 0 as
// UNorm8 x4; Normal and Tangent sharing one stream, 0 and 4, or 0 and 12 with
// float defaults).
TEST(MeshVertexFormatTest, DeclarationsFallBackRemapAndFeedDefaults)
{
    constexpr uint32_t kPosition = 1u << kChannelPosition, kNormal = 1u << kChannelNormal, kColor = 1u << kChannelColor,
                       kUV0 = 1u << kChannelTexCoord0, kUV1 = 1u << kChannelTexCoord1, kTangent = 1u << kChannelTangent;
    ChannelInfo own[kChannelCount] = {};
    // The first format has only position and TexCoord0, both in stream 0. Colour, normal, tangent
    // and TexCoord1 are absent, so each request below has to get them from somewhere else.
    BuildDefaultChannelLayout(kPosition | kUV0, kDefaultChannelFormats, own);
    ChannelInfo extraChannels[kChannelCount] = {};
    BuildDefaultChannelLayout(kColor, kDefaultChannelFormats, extraChannels);
    MeshVertexFormatManager manager;
    MeshVertexFormat* format = manager.GetVertexFormat(own);
    MeshVertexFormat* second = manager.GetVertexFormat(extraChannels);
    // The manager is local to the test, so this is the first format it makes and the number does
    // not depend on other tests.
    EXPECT_EQ(format->GetSerial(), 1);
    EXPECT_EQ(manager.GetVertexFormat(own), format) << "equal layouts share one format";

    // TexCoord1 is requested but absent. Its entry must then point at the bytes of TexCoord0, with
    // the same offset and dimension.
    VertexChannelLayout layout = format->BuildDeclarationLayout(kPosition | kUV1, nullptr, false, 0);
    EXPECT_EQ(layout.channels[kChannelTexCoord1].offset, own[kChannelTexCoord0].offset);
    EXPECT_EQ(layout.channels[kChannelTexCoord1].dimension, own[kChannelTexCoord0].dimension);

    layout = format->BuildDeclarationLayout(kPosition | kColor, second, false, 0);
    // The second format has its colour in its own stream 0. The first format occupies one stream,
    // so that becomes 0 + 1 = 1.
    EXPECT_EQ(layout.channels[kChannelColor].stream, 1) << "after the first format's stream";
    EXPECT_EQ(layout.channels[kChannelColor].format, extraChannels[kChannelColor].format);

    const uint32_t required = kNormal | kColor | kTangent;
    layout = format->BuildDeclarationLayout(kPosition | kColor | kNormal | kTangent, nullptr, false, required);
    // Numbers are handed out while going through the channels: the normal opens stream 1, colour
    // opens 2, and the tangent, which comes later, joins the normal's stream 1.
    EXPECT_EQ(layout.channels[kChannelNormal].stream, 1) << "defaults numbered in channel order";
    EXPECT_EQ(layout.channels[kChannelColor].stream, 2);
    EXPECT_EQ(layout.channels[kChannelTangent].stream, 1);
    EXPECT_EQ(layout.channels[kChannelColor].offset, 0);
    EXPECT_EQ(layout.channels[kChannelColor].format, static_cast<uint8_t>(VertexFormat::kUNorm8));
    EXPECT_EQ(layout.channels[kChannelColor].dimension, 4);
    EXPECT_EQ(layout.channels[kChannelTangent].offset, 4);
    // With the third argument true the defaults are floats. The normal then takes 3 x 4 = 12
    // bytes, which moves the tangent from offset 4 to 12.
    layout = format->BuildDeclarationLayout(kPosition | kNormal | kTangent, nullptr, true, required);
    EXPECT_EQ(layout.channels[kChannelNormal].format, static_cast<uint8_t>(VertexFormat::kFloat));
    EXPECT_EQ(layout.channels[kChannelNormal].dimension, 3);
    EXPECT_EQ(layout.channels[kChannelTangent].offset, 12);
    // The same absent colour as before, but with an empty required mask: no default stream is
    // opened for it, and dimension 0 marks it as unbound.
    layout = format->BuildDeclarationLayout(kPosition | kColor, nullptr, false, 0);
    EXPECT_EQ(layout.channels[kChannelColor].dimension, 0) << "not required: left unbound";
}
