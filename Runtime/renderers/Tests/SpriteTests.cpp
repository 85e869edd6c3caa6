// The sprite asset: defaults, bounds, texture coordinates for every packing
// rotation, the stored form in every back end (with the first version's
// vertex list and damaged data), and the buffer upload.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/Tests/SpriteTestSupport.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

namespace
{
// The first stored form: a vertex list with uv and a 16-bit index list.
struct LegacySpriteVertex
{
    // The order of these fields does not set the stored order; the TransferField calls in
    // TransferValue below do.
    Vector3f pos;
    Vector2f uv;
};
struct LegacySpriteRenderData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    std::vector<LegacySpriteVertex> vertices;
    std::vector<uint16_t> indices;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    uint32_t settingsRaw = 0;
    Vector4f uvTransform{1, 0, 1, 0};
};
} // namespace

// The type tree built from the two structs carries these names instead of the C++ names, so the
// data presents itself as SpriteRenderData holding SpriteVertex elements.
VELTO_STRUCT_SERIALIZE_TRAITS(LegacySpriteVertex, "SpriteVertex")
VELTO_STRUCT_SERIALIZE_TRAITS(LegacySpriteRenderData, "SpriteRenderData")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacySpriteVertex& value)
{
    // Position and uv sit side by side in one element here, so a reader has to take them apart
    // into the position and texture coordinate channels of the mesh block.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "pos", value.pos);
    TransferField(transfer, "uv", value.uv);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacySpriteRenderData& value)
{
    // Marks the data as version 1, the form whose geometry is a vertex list plus an index list and
    // not a mesh block.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "texture", value.texture);
    TransferField(transfer, "alphaTexture", value.alphaTexture);
    // The calls run in stored order: the same sequence produces the bytes and the type tree, so
    // moving a call changes both together. The lists come before settingsRaw, so a wrongly read
    // list would also show in that field.
    TransferField(transfer, "vertices", value.vertices);
    TransferField(transfer, "indices", value.indices);
    TransferField(transfer, "textureRect", value.textureRect);
    TransferField(transfer, "textureRectOffset", value.textureRectOffset);
    TransferField(transfer, "atlasRectOffset", value.atlasRectOffset);
    TransferField(transfer, "settingsRaw", value.settingsRaw);
    TransferField(transfer, "uvTransform", value.uvTransform);
}

namespace
{
class SpriteTest : public SpriteFixture
{
};

// Copies the indices out so that a test can compare them with a literal list. The count is in
// 16-bit indices, not in bytes.
std::vector<uint16_t> IndicesOf(const SharedMeshData& mesh)
{
    return std::vector<uint16_t>(mesh.GetIndices(), mesh.GetIndices() + mesh.GetIndexCount());
}

// Reads texture coordinate 0 of one vertex. The iterator starts at the given vertex and points at
// raw bytes of the interleaved stream, hence the memcpy of the two floats instead of a cast.
Vector2f UVOf(const SharedMeshData& mesh, uint32_t vertex)
{
    const StridedPointer uv = mesh.m_VertexData.GetChannelIterator(kChannelTexCoord0, vertex);
    Vector2f out;
    std::memcpy(&out, uv.pointer, sizeof(out));
    return out;
}

TEST_F(SpriteTest, NewSpriteHasItsDefaultsAndNeedsUVsAndUpload)
{
    Sprite* sprite = NewTestObject<Sprite>();
    m_Assets.push_back(sprite);
    EXPECT_FLOAT_EQ(sprite->m_PixelsToUnits, 100.0f);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(rd.uvTransform, Vector4f(1, 0, 1, 0));
    EXPECT_EQ(rd.atlasRectOffset, Vector2f(-1, -1));
    // Both flags start set, so the first PrepareRenderData has both steps to do: texture
    // coordinates, then buffers.
    EXPECT_TRUE(rd.IsUVDirty());
    EXPECT_TRUE(rd.IsUploadNeeded());
    EXPECT_FALSE(sprite->IsRenderDataReady());
    // Without a texture the UV queries give the whole texture.
    EXPECT_EQ(sprite->ComputeOuterUV(), Vector4f(0, 0, 1, 1));
}

TEST_F(SpriteTest, RectBoundsFollowSizePixelsPerUnitOffsetAndFlips)
{
    // 200 x 100 pixels at 100 pixels per unit is 2 x 1 units, so the half extents are 1 and 0.5; z
    // gets 0.1 although the sprite is flat. The centred pivot puts the box on the origin, where a
    // flip does not move it.
    Sprite* sprite = MakeSprite(200, 100);
    AABB box = sprite->ComputeRectBounds(Vector2f(0, 0), false, false);
    EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(box.m_Extent, Vector3f(1, 0.5f, 0.1f));
    EXPECT_EQ(sprite->ComputeRectBounds(Vector2f(0, 0), true, false).m_Center, Vector3f(0, 0, 0));
    // An offset rectangle moves to the other side of the origin when flipped.
    sprite->m_Offset = Vector2f(50, 0);
    // 50 pixels at 100 per unit are 0.5 units. The offset is subtracted, which gives -0.5, and the
    // horizontal flip mirrors the box to +0.5.
    EXPECT_FLOAT_EQ(sprite->ComputeRectBounds(Vector2f(0, 0), false, false).m_Center.x, -0.5f);
    EXPECT_FLOAT_EQ(sprite->ComputeRectBounds(Vector2f(0, 0), true, false).m_Center.x, 0.5f);
}

TEST_F(SpriteTest, InnerUVWithBordersEqualToThePaddingIsTheOuterUV)
{
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* sprite = MakeSprite(32, 32, 100, texture);
    SpriteRenderData& rd = sprite->GetRenderData();
    // The texture rectangle is smaller than the 32 x 32 sprite, as if transparent edges had been
    // cut off, and its offset says where it lies inside the sprite.
    rd.textureRect = Rectf(8, 8, 24, 20);
    rd.textureRectOffset = Vector2f(4, 2);
    // Left and bottom are the offset, 4 and 2. Right is 32 - 4 - 24 = 4 and top is 32 - 2 - 20 =
    // 10. The order is left, bottom, right, top.
    const Vector4f pad = sprite->ComputePadding();
    EXPECT_EQ(pad, Vector4f(4, 2, 4, 10));
    // Borders count from the sprite's own edges, padding included. Borders as wide as the padding
    // therefore take nothing away from the texture rectangle, and inner and outer coordinates
    // meet.
    sprite->m_Border = pad;
    EXPECT_EQ(sprite->ComputeInnerUV(), sprite->ComputeOuterUV());
    // Minimum corner, then maximum corner, over the texture size: x runs from 8 to 8 + 24 = 32 and
    // y from 8 to 8 + 20 = 28.
    EXPECT_EQ(sprite->ComputeOuterUV(), Vector4f(8.0f / 64, 8.0f / 64, 32.0f / 64, 28.0f / 64));
}

// One row of the rotation test: the rotation value handed to GenerateSpriteUVs and the coordinates
// it has to give for the one test point.
struct RotationCase
{
    const char* name;
    uint32_t rotation;
    Vector2f uv;
};
// A 100 x 100 sprite filling a 100 x 100 texture, pivot centred, and the
// point (-0.5, 0.3) in units: unrotated it maps to (0, 0.8).
const RotationCase kRotationCases[] = {
    {"None", 0, Vector2f(0.0f, 0.8f)},
    {"FlipHorizontal", 1, Vector2f(1.0f, 0.8f)},
    {"FlipVertical", 2, Vector2f(0.0f, 0.2f)},
    {"Rotate180", 3, Vector2f(1.0f, 0.2f)},
    {"Rotate90SwapsXAndY", 4, Vector2f(0.8f, 0.0f)},
    {"UnknownWritesNothing", 5, Vector2f(7.0f, 7.0f)},
};

// Joins the sprite fixture, for the texture and the device, with the parameter interface that
// supplies GetParam().
class SpriteUVRotationTest : public SpriteFixture, public testing::WithParamInterface<RotationCase>
{
};

TEST_P(SpriteUVRotationTest, GivesTheRotatedCoordinates)
{
    Texture2D* texture = MakeTexture(100, 100);
    float position[3] = {-0.5f, 0.3f, 0.0f};
    // No rotation in the table can yield 7, so finding it afterwards proves that the unknown
    // rotation left the output untouched.
    float uv[2] = {7.0f, 7.0f};
    // One vertex, with strides of two and three packed floats. With a scale of 100 and an offset
    // of 50 on each axis the point lands on -0.5 * 100 + 50 = 0 and 0.3 * 100 + 50 = 80 pixels, or
    // 0 and 0.8 of the texture. The rotation then flips within the rectangle, x to 1 - x or y to 1
    // - y, or swaps the two.
    GenerateSpriteUVs(StridedPointer{reinterpret_cast<uint8_t*>(uv), 8}, 1,
                      StridedPointer{reinterpret_cast<uint8_t*>(position), 12}, *texture, Vector2f(0.5f, 0.5f),
                      Rectf(0, 0, 100, 100), Vector4f(100, 50, 100, 50), Rectf(0, 0, 100, 100), Vector2f(0, 0),
                      GetParam().rotation);
    EXPECT_NEAR(uv[0], GetParam().uv.x, 1e-6f);
    EXPECT_NEAR(uv[1], GetParam().uv.y, 1e-6f);
}
// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sprites, SpriteUVRotationTest, testing::ValuesIn(kRotationCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SpriteTest, PrepareGeneratesUVsOnceAndUploadsNamedBuffers)
{
    Texture2D* texture = MakeTexture(200, 100);
    Sprite* sprite = MakeSprite(200, 100, 100, texture);
    sprite->PrepareRenderData();
    EXPECT_TRUE(sprite->IsRenderDataReady());
    const SharedMeshData& mesh = *sprite->GetRenderData().GetMeshData();
    // Vertices 0 and 2 are opposite corners of the quad. The sprite is as large as its texture, so
    // they get the texture's own corners.
    EXPECT_EQ(UVOf(mesh, 0), Vector2f(0, 0));
    EXPECT_EQ(UVOf(mesh, 2), Vector2f(1, 1));
    std::vector<std::string> names;
    // The naming calls stand for buffer creation. The device records arguments as text with the
    // quotes of a string kept, which is why the expected names contain escaped quotes; the vertex
    // buffer comes first.
    for (const RecordedGfxCall& call : m_Device.CallsOf(RecordingGfxDevice::kSlot_SetBufferName))
        names.push_back(call.arguments.back());
    EXPECT_EQ(names, (std::vector<std::string>{"\"Sprite-Mesh-VB\"", "\"Sprite-Mesh-IB\""}));
    const SharedMeshRenderingData* rendering = sprite->GetRenderData().GetRenderingData();
    ASSERT_NE(rendering->m_IndexBuffer, nullptr);
    // Six 16-bit indices take 12 bytes. A vertex takes 20: three floats of position and two of
    // texture coordinates.
    EXPECT_EQ(rendering->m_IndexBuffer->GetDesc().size, 12u);
    EXPECT_EQ(rendering->m_Streams[0].stride, 20u);

    // Nothing is rebuilt while nothing changed.
    m_Device.ClearCalls();
    sprite->PrepareRenderData();
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetBufferName), 0u);
}

TEST_F(SpriteTest, WithoutTextureTheUVsStayDirtyAndEmptyDataMakesNoBuffers)
{
    Sprite* sprite = MakeSprite(200, 100);
    // Texture coordinates are fractions of the texture's size, so without a texture there is
    // nothing to divide by. The flag stays set and the sprite does not become ready.
    sprite->PrepareRenderData();
    EXPECT_TRUE(sprite->GetRenderData().IsUVDirty());
    EXPECT_FALSE(sprite->IsRenderDataReady());

    Sprite* empty = NewTestObject<Sprite>();
    m_Assets.push_back(empty);
    empty->GetRenderData().texture = MakeTexture(4, 4);
    m_Device.ClearCalls();
    empty->PrepareRenderData();
    // Ready does not imply that buffers exist: a sprite with a texture but no geometry has nothing
    // left to do, and its index buffer stays null. Code that draws has to allow for that.
    EXPECT_TRUE(empty->IsRenderDataReady());
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetBufferName), 0u);
    EXPECT_EQ(empty->GetRenderData().GetRenderingData()->m_IndexBuffer, nullptr);
}

// The first stored form becomes one triangle list over all its indices; an
// empty list leaves the geometry empty.
TEST_F(SpriteTest, FirstVersionVertexListReadsAsOneTriangleSubmesh)
{
    for (const bool withIndices : {true, false})
    {
        LegacySpriteRenderData stored;
        stored.vertices = {{Vector3f(0, 0, 0), Vector2f(0, 0)},
                           {Vector3f(1, 0, 0), Vector2f(1, 0)},
                           {Vector3f(0, 1, 0), Vector2f(0, 1)}};
        if (withIndices)
            stored.indices = {0, 1, 2};
        // Stored behind the two lists, so reading 5 back in both rounds shows that the reader left
        // the lists at the right place, the empty one included.
        stored.settingsRaw = 5;
        TypeTree tree;
        // The tree describes the old layout and the bytes follow it; the tolerant reader uses the
        // tree to bring them into today's SpriteRenderData.
        BuildValueTree(stored, tree);
        const ByteArray bytes = WriteValue(stored);
        SpriteRenderData read;
        ASSERT_TRUE(ReadTolerant(tree, bytes, read));
        const SharedMeshData& mesh = *read.GetMeshData();
        EXPECT_EQ(read.settingsRaw, 5u);
        // The indices decide: without them the three stored vertices are dropped as well, and no
        // submesh is made.
        if (!withIndices)
        {
            EXPECT_EQ(mesh.GetVertexCount(), 0u);
            EXPECT_TRUE(mesh.m_SubMeshes.empty());
            continue;
        }
        EXPECT_EQ(mesh.GetVertexCount(), 3u);
        EXPECT_EQ(IndicesOf(mesh), (std::vector<uint16_t>{0, 1, 2}));
        ASSERT_EQ(mesh.m_SubMeshes.size(), 1u);
        EXPECT_EQ(mesh.m_SubMeshes[0].indexCount, 3);
        EXPECT_EQ(mesh.m_SubMeshes[0].vertexCount, 3u);
        EXPECT_EQ(mesh.m_SubMeshes[0].topology, 0u);
        EXPECT_EQ(UVOf(mesh, 2), Vector2f(0, 1));
    }
}

// Writes the sprite and reads it back through the direct, swapped and
// tolerant readers; every one gives the same sprite.
TEST_F(SpriteTest, StoredFormRoundTripsInEveryBackEnd)
{
    Texture2D* texture = MakeTexture(64, 32);
    Sprite* source = MakeSprite(64, 32, 32, texture, Vector2f(0.25f, 0.5f));
    // Four different values, so that exchanged components would show.
    source->m_Border = Vector4f(1, 2, 3, 4);
    source->m_Offset = Vector2f(5, 6);
    source->m_Extrude = 2;
    source->m_IsPolygon = true;
    source->GetRenderData().settingsRaw = 0x13;
    source->GetRenderData().textureRectOffset = Vector2f(1, 1);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    // The builder runs the same Transfer as the writer, so the tree matches the bytes. Both
    // SwapByTree and the tolerant reader depend on that match.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    source->Transfer(builder);

    // Compares one sprite read back with the source. An ASSERT in here leaves just the lambda, so
    // the remaining back ends are still checked, and the trace names the one that failed.
    const auto check = [&](Sprite& read, const char* backEnd)
    {
        SCOPED_TRACE(backEnd);
        EXPECT_EQ(read.m_Rect, source->m_Rect);
        EXPECT_EQ(read.m_Border, source->m_Border);
        EXPECT_EQ(read.m_Offset, source->m_Offset);
        EXPECT_EQ(read.m_Pivot, source->m_Pivot);
        EXPECT_FLOAT_EQ(read.m_PixelsToUnits, 32.0f);
        EXPECT_EQ(read.m_Extrude, 2u);
        EXPECT_TRUE(read.m_IsPolygon);
        const SpriteRenderData& rd = read.GetRenderData();
        EXPECT_EQ(rd.texture.GetInstanceID(), texture->GetInstanceID());
        EXPECT_EQ(rd.settingsRaw, 0x13u);
        EXPECT_EQ(rd.uvTransform, source->GetRenderData().uvTransform);
        EXPECT_EQ(rd.textureRectOffset, Vector2f(1, 1));
        EXPECT_EQ(rd.atlasRectOffset, Vector2f(-1, -1));
        const SharedMeshData& mesh = *rd.GetMeshData();
        EXPECT_EQ(IndicesOf(mesh), (std::vector<uint16_t>{0, 1, 3, 1, 2, 3}));
        ASSERT_EQ(mesh.GetVertexCount(), 4u);
        // 64 x 32 pixels at 32 per unit are 2 x 1 units. With the pivot at (0.25, 0.5), x runs
        // from -0.5 to 1.5 and y from -0.5 to 0.5, so vertex 2, the far corner, is (1.5, 0.5).
        Vector3f corner;
        std::memcpy(&corner, mesh.m_VertexData.GetChannelIterator(kChannelPosition, 2).pointer, sizeof(corner));
        EXPECT_EQ(corner, Vector3f(1.5f, 0.5f, 0.0f));
        // Reading leaves both flags set: the texture coordinates and the buffers have to be made
        // again by PrepareRenderData.
        EXPECT_TRUE(rd.IsUVDirty());
        EXPECT_TRUE(rd.IsUploadNeeded());
    };
    Sprite* direct = NewTestObject<Sprite>();
    m_Assets.push_back(direct);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { direct->Transfer(transfer); }));
    check(*direct, "direct");
    // The other byte order: a copy whose index and vertex bytes are swapped
    // in memory, written natively and then swapped field by field.
    SharedMeshData& image = *direct->GetRenderData().GetMeshData();
    // The index buffer is an array of bytes, which a swap by field leaves as it is, so each pair
    // is exchanged by hand. This spoils the sprite named direct, which is why it was checked
    // before.
    for (size_t i = 0; i + 1 < image.m_IndexBuffer.size(); i += 2)
        std::swap(image.m_IndexBuffer[i], image.m_IndexBuffer[i + 1]);
    image.m_VertexData.SwapBytes();
    const ByteArray swapped =
        SwapByTree(tree, WriteWith([&](DirectBinaryWrite& transfer) { direct->Transfer(transfer); }));
    Sprite* other = NewTestObject<Sprite>();
    m_Assets.push_back(other);
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        swapped, [&](SwappedBinaryRead& transfer) { other->Transfer(transfer); }, kTransferSwapEndianess));
    check(*other, "swapped");
    Sprite* swappedTolerant = NewTestObject<Sprite>();
    m_Assets.push_back(swappedTolerant);
    // The same tree serves both byte orders, since it describes the layout; the option tells the
    // reader that the values are swapped.
    ASSERT_TRUE(ReadTolerantWith(
        tree.Root(), swapped, [&](TolerantBinaryRead& transfer) { swappedTolerant->Transfer(transfer); },
        kTransferSwapEndianess));
    check(*swappedTolerant, "swapped tolerant");
    Sprite* tolerant = NewTestObject<Sprite>();
    m_Assets.push_back(tolerant);
    ASSERT_TRUE(
        ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { tolerant->Transfer(transfer); }));
    check(*tolerant, "tolerant");
}

// The reference pass visits the render data's two textures and nothing
// else of the sprite.
TEST_F(SpriteTest, RemapVisitsTheTextureAndTheAlphaTextureOnly)
{
    struct Recorder final : GenerateIDFunctor
    {
        std::vector<InstanceID> seen;
        InstanceID GenerateInstanceID(InstanceID id, FieldMetaFlags) override
        {
            seen.push_back(id);
            // A changed ID, so that the field itself can show that it took over the functor's
            // result.
            return id + 1000;
        }
    } recorder;
    Texture2D* texture = MakeTexture(8, 8);
    Texture2D* alpha = MakeTexture(8, 8);
    Sprite* sprite = MakeSprite(8, 8, 100, texture);
    sprite->GetRenderData().alphaTexture = alpha;
    IDRemapTransfer remap(kTransferNoOptions, true);
    remap.SetGenerateIDFunctor(&recorder);
    sprite->Transfer(remap);
    // Needed before end() - 2 below. References visited ahead of the sprite's own may come first
    // in the list, so just the last two are compared.
    ASSERT_GE(recorder.seen.size(), 2u);
    const std::vector<InstanceID> own(recorder.seen.end() - 2, recorder.seen.end());
    EXPECT_EQ(own, (std::vector<InstanceID>{texture->GetInstanceID(), alpha->GetInstanceID()}));
    EXPECT_EQ(sprite->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID() + 1000);
    EXPECT_EQ(sprite->GetRenderData().GetMeshData()->GetVertexCount(), 4u);
}

// One kind of damage, done to the mesh block of a good sprite, and the end of the message it has
// to cause. The lambdas capture nothing, so they convert to plain function pointers.
struct DamageCase
{
    const char* name;
    void (*damage)(SharedMeshData& mesh);
    const char* problem;
};
// The quad has 4 vertices, 6 indices and 12 index bytes. Each row breaks one limit alone: index 9
// of 4 vertices, 7 indices of 6, 13 bytes, 5 vertices of 4. That way a single message is due.
const DamageCase kDamageCases[] = {
    {"IndexPastTheVertices", [](SharedMeshData& mesh) { mesh.GetIndices()[4] = 9; },
     "an index refers past the vertices"},
    {"SubmeshPastTheIndices", [](SharedMeshData& mesh) { mesh.m_SubMeshes[0].indexCount = 7; },
     "a submesh range lies outside the index buffer"},
    {"OddIndexBytes", [](SharedMeshData& mesh) { mesh.m_IndexBuffer.PushBack(0); },
     "the index buffer has an odd byte count"},
    {"SubmeshPastTheVertices", [](SharedMeshData& mesh) { mesh.m_SubMeshes[0].vertexCount = 5; },
     "a submesh refers past the vertices"},
};

class SpriteDamageTest : public SpriteFixture, public testing::WithParamInterface<DamageCase>
{
};

// Stored sprites are outside input: damage is logged and leaves empty render
// data, which the renderers refuse to draw.
TEST_P(SpriteDamageTest, DamagedGeometryLogsAndReadsEmpty)
{
    Sprite* source = MakeSprite(64, 64, 100, MakeTexture(64, 64));
    source->SetName("broken");
    GetParam().damage(*source->GetRenderData().GetMeshData());
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    Sprite* read = NewTestObject<Sprite>();
    m_Assets.push_back(read);
    // Starts after the writing, so the one error counted below comes from reading.
    ScopedLogCapture log;
    // The read itself succeeds: damaged geometry does not fail the transfer, it is reported in the
    // log and emptied.
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { read->Transfer(transfer); }));
    ASSERT_EQ(log.Errors().size(), 1u);
    // The sprite being read was given no name here, so 'broken' came out of the stored bytes: the
    // name has to be read before the geometry is judged.
    EXPECT_EQ(log.Errors()[0], std::string("Sprite 'broken' has damaged stored geometry: ") + GetParam().problem);
    const SharedMeshData& mesh = *read->GetRenderData().GetMeshData();
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    EXPECT_EQ(mesh.GetIndexCount(), 0u);
    EXPECT_TRUE(mesh.m_SubMeshes.empty());
}
INSTANTIATE_TEST_SUITE_P(Sprites, SpriteDamageTest, testing::ValuesIn(kDamageCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SpriteTest, DeviceColourIsDecodedFromSRGBOnlyInLinearSpace)
{
    const ColorRGBAf color(0.5f, 1.0f, 2.0f, 0.25f);
    // 0.5 * 255 = 127.5 rounds up to 128 and 0.25 * 255 = 63.75 to 64; the 2.0 in blue is clamped
    // to 255.
    const ColorRGBA32 gamma = ColorToDeviceColor32(color);
    EXPECT_EQ(gamma.r, 128);
    EXPECT_EQ(gamma.g, 255);
    EXPECT_EQ(gamma.b, 255);
    EXPECT_EQ(gamma.a, 64);
    // The reader is global state. It answers 1, linear, for one conversion and is taken out again
    // at once, so that later tests convert as before.
    SetActiveColorSpaceReader([] { return 1; });
    const ColorRGBA32 linear = ColorToDeviceColor32(color);
    SetActiveColorSpaceReader(nullptr);
    EXPECT_EQ(linear.r, 55); // 0.214 of 255
    // Alpha is not a colour value and is not decoded, so it is the same 64 in both spaces.
    EXPECT_EQ(linear.a, 64);
}
} // namespace
