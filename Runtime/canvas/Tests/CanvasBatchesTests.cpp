/*
 * Checks how canvas draw instructions become groups and sheets, and how their vertices and indices
 * are written, using small flat quads with known numbers. The grouping tests run only the sort and
 * batch steps, with no geometry buffers. The vertex tests write into plain vectors, and the last
 * test drives schedule, wait and release against a recording device. Meshes are reference counted,
 * so a test that makes one gives its own reference back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/canvas/CanvasBatches.h"
#include "Runtime/canvas/Tests/CanvasTestSupport.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"

namespace
{
// Owns the result of one build. The destructor gives back the property sheet held by each batch
// sheet, so a test that builds through this struct needs no cleanup, even when an ASSERT returns
// early.
struct Built
{
    CanvasBatchSet set;
    std::vector<CanvasDrawItem> items;
    ~Built()
    {
        for (CanvasBatchSheet& s : set.sheets)
            if (s.propertySheet != nullptr)
                s.propertySheet->UnrefAndDelete();
    }
};

// BuildBatches receives the items as a bare pointer, so the array must be sized to one item per
// instruction before the call. Instructions are taken in the order given; callers that want them
// reordered pass them through Sorted first.
void Build(Built& built, const std::vector<CanvasRenderInstruction>& sorted)
{
    built.items.assign(sorted.size(), CanvasDrawItem());
    BuildBatches(built.set, sorted.data(), static_cast<int32_t>(sorted.size()), built.items.data(),
                 ColorRGBAf(1, 1, 1, 1), false);
}

std::vector<CanvasRenderInstruction> Sorted(const std::vector<CanvasRenderInstruction>& in)
{
    std::vector<CanvasRenderInstruction> out(in.size());
    SortRenderInstructions(in.data(), static_cast<int32_t>(in.size()), out.data(), 120);
    return out;
}
} // namespace

TEST(CanvasBatchesTest, SheetsAndGroups)
{
    struct Case
    {
        const char* name;
        std::vector<CanvasRenderInstruction> drawOrder;
        size_t groups;
        int32_t sheets;
    };
    // Stands for a nested canvas in the draw order. It shares material and texture with its
    // neighbours, so only the isNestedCanvas flag can cause the split.
    CanvasRenderInstruction placeholder = FlatInstruction(0, 0, 1, 1, 1, 1, 1);
    placeholder.isNestedCanvas = true;
    CanvasRenderInstruction otherAlpha = FlatInstruction(20, 0, 30, 10, 1, 1, 1);
    otherAlpha.alphaTexture = 99;
    // Texture order 1, 2, 1 shows what overlap does. At x 0-10, 5-15 and 10-20 the middle quad
    // overlaps its neighbours, so the order must hold and three sheets result. At 0-10, 20-30 and
    // 40-50 nothing overlaps, so the sort can bring both texture 1 quads together and two sheets
    // are enough. The placeholder takes a group of its own but no sheet, hence 3 groups and 2
    // sheets.
    const std::vector<Case> cases = {
        {"one material and texture",
         {FlatInstruction(0, 0, 10, 10, 1, 1, 0), FlatInstruction(20, 0, 30, 10, 1, 1, 1),
          FlatInstruction(40, 0, 50, 10, 1, 1, 2)},
         1,
         1},
        {"alternating textures, overlapping",
         Sorted({FlatInstruction(0, 0, 10, 10, 1, 1, 0), FlatInstruction(5, 0, 15, 10, 1, 2, 1),
                 FlatInstruction(10, 0, 20, 10, 1, 1, 2)}),
         1, 3},
        {"alternating textures, apart",
         Sorted({FlatInstruction(0, 0, 10, 10, 1, 1, 0), FlatInstruction(20, 0, 30, 10, 1, 2, 1),
                 FlatInstruction(40, 0, 50, 10, 1, 1, 2)}),
         1, 2},
        {"a placeholder splits one material",
         {FlatInstruction(0, 0, 10, 10, 1, 1, 0), placeholder, FlatInstruction(40, 0, 50, 10, 1, 1, 2)},
         3,
         2},
        {"only the alpha texture differs", {FlatInstruction(0, 0, 10, 10, 1, 1, 0), otherAlpha}, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Built built;
        Build(built, c.drawOrder);
        EXPECT_EQ(built.set.groups.size(), c.groups);
        EXPECT_EQ(built.set.sheetCount, c.sheets);
    }
}

TEST(CanvasBatchesTest, SheetPropertiesCarryTheFirstElementAndOpenClip)
{
    CanvasRenderInstruction first = FlatInstruction(0, 0, 10, 10, 1, 1, 0);
    first.alphaTexture = 5;
    CanvasRenderInstruction second = FlatInstruction(20, 0, 30, 10, 1, 1, 1);
    second.alphaTexture = 6;
    // The two quads differ only in alpha texture, 5 and 6, which does not split a sheet. The sheet
    // has room for one value, and the first element's is kept.
    Built built;
    Build(built, {first, second});
    ASSERT_EQ(built.set.sheetCount, 1);
    const ShaderPropertySheet& props = *built.set.sheets[0].propertySheet;
    const int32_t alphaTex = props.FindTextureValueOffset(FastPropertyName("_AlphaTex"));
    ASSERT_GE(alphaTex, 0);
    EXPECT_EQ(props.GetTextureValue(alphaTex).textureID, 5);
    const int32_t clip = props.FindProperty(FastPropertyName("_ClipRect"), kShaderPropVector);
    ASSERT_GE(clip, 0);
    float v[4];
    props.GetVector(clip, v);
    // With no clipping the rectangle runs from minus to plus infinity on both axes, so a shader
    // that compares against it cuts nothing away.
    EXPECT_TRUE(std::isinf(v[0]) && v[0] < 0 && std::isinf(v[1]) && v[1] < 0);
    EXPECT_TRUE(std::isinf(v[2]) && v[2] > 0 && std::isinf(v[3]) && v[3] > 0);
}

TEST(CanvasBatchesTest, LongRunSplitsAndIndicesRestartAtTheSheetBase)
{
    // 17 quads of 4000 vertices each: 16 fit below 65535, the 17th opens a
    // second sheet whose indices count from its own base vertex.
    std::vector<CanvasRenderInstruction> run;
    for (int32_t i = 0; i < 17; ++i)
    {
        CanvasRenderInstruction in = FlatInstruction(float(i) * 20, 0, float(i) * 20 + 10, 10, 1, 1, i);
        // Only the counts are raised; no vertex data stands behind them, as the batch step does
        // not write geometry.
        in.subMesh.vertexCount = 4000;
        in.subMesh.indexCount = 6;
        run.push_back(in);
    }
    Built built;
    Build(built, run);
    ASSERT_EQ(built.set.sheetCount, 2);
    EXPECT_EQ(built.set.sheets[0].vertexCount, 64000);
    EXPECT_EQ(built.set.sheets[1].baseVertex, 64000);
    // Index data is not restarted with the vertices: the second sheet begins after 16 quads of 6
    // two-byte indices, at byte 192.
    EXPECT_EQ(built.set.sheets[1].firstIndexByte, 16 * 6 * 2);
    EXPECT_EQ(built.items[16].sheetBaseVertex, 64000);
}

TEST(CanvasBatchesTest, VertexFormatForShaderChannelFlags)
{
    struct Case
    {
        int32_t flags;
        uint32_t mask;
        int32_t stride;
    };
    // Each flag adds to the 24-byte base of mask 1 | 4 | 8. Flag 1 adds mask bit 16 and 8 bytes,
    // flag 8 adds bit 2 and 12 bytes, and flag 16 adds bit 128 and 16 bytes. Flags 25 are 1 + 8 +
    // 16, so the stride is 24 + 8 + 12 + 16 = 60.
    const Case cases[] = {{0, 1 | 4 | 8, 24},
                          {8, 1 | 2 | 4 | 8, 36},
                          {1, 1 | 4 | 8 | 16, 32},
                          {25, 1 | 2 | 4 | 8 | 16 | 128, 60},
                          {31, 255, 76}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(CanvasChannelMask(c.flags), c.mask);
        EXPECT_EQ(CanvasVertexStride(c.mask), c.stride);
        ChannelInfo channels[kChannelCount];
        // The channel layout computes its stride separately; it must agree with
        // CanvasVertexStride, or vertices would be written at a different spacing than they are
        // read.
        EXPECT_EQ(static_cast<int32_t>(BuildDefaultChannelLayout(c.mask, kDefaultChannelFormats, channels)), c.stride);
    }
}

TEST(CanvasBatchesTest, VertexColourInLinearAndGammaSpace)
{
    SharedMeshData* mesh = MakeQuadMesh(0, 0, 10, 10, true, 128);
    for (const bool linear : {true, false})
    {
        SCOPED_TRACE(linear);
        CanvasDrawItem item;
        item.meshData = mesh;
        item.vertexCount = 4;
        item.indexCount = 6;
        item.valid = true;
        std::vector<uint8_t> vertices(4 * 24);
        std::vector<uint16_t> indices(6);
        ASSERT_TRUE(WriteCanvasGeometryItems(&item, 1, vertices.data(), 4, indices.data(), 6, 24, CanvasChannelMask(0),
                                             linear));
        // GammaToLinear(128 / 255) x 255 + 0.5, truncated.
        const uint8_t expected = linear ? uint8_t(CanvasGammaToLinear(128.0f / 255.0f) * 255.0f + 0.5f) : 128;
        // Pins the computed value to a literal, so that an error in CanvasGammaToLinear cannot
        // pass by appearing on both sides of the next check.
        EXPECT_EQ(linear ? 55 : 128, expected);
        // The colour follows the 12 bytes of position. Byte 12 is its first component, which is
        // converted; byte 15 is alpha, which stays 255 in both colour spaces.
        EXPECT_EQ(vertices[12], expected);
        EXPECT_EQ(vertices[15], 255);
        EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    }
    mesh->UnrefAndDelete();
}

TEST(CanvasBatchesTest, ForgedSubMeshCannotAddressOutsideItsVertices)
{
    // A sub-mesh whose indices name vertices outside its own range, and one
    // that runs past the mesh's index and vertex data.
    SharedMeshData* mesh = MakeQuadMesh(0, 0, 10, 10, false, 0);
    uint16_t* raw = mesh->GetIndices();
    raw[2] = 60000;
    SubMesh forged[2] = {mesh->m_SubMeshes[0], mesh->m_SubMeshes[0]};
    // Byte 8 is the fifth index of a quad that has only six, so 600 indices and 400 vertices run
    // far past the mesh's data.
    forged[1].firstByte = 8;
    forged[1].indexCount = 600;
    forged[1].vertexCount = 400;

    CanvasDrawItem items[2];
    for (int k = 0; k < 2; ++k)
    {
        items[k].meshData = mesh;
        items[k].firstIndexByte = forged[k].firstByte;
        items[k].indexCount = forged[k].indexCount;
        items[k].firstVertex = static_cast<int32_t>(forged[k].firstVertex);
        items[k].vertexCount = static_cast<int32_t>(forged[k].vertexCount);
        items[k].valid = true;
    }
    // Room for both items as they claim to be: 4 + 400 vertices and 6 + 600 indices.
    std::vector<uint8_t> vertices(404 * 24);
    std::vector<uint16_t> indices(606);
    ASSERT_TRUE(
        WriteCanvasGeometryItems(items, 2, vertices.data(), 404, indices.data(), 606, 24, CanvasChannelMask(0), false));
    for (uint16_t i : indices)
        EXPECT_LT(i, 404);
    EXPECT_EQ(indices[2], 0); // the foreign index falls back to the item's own first vertex

    // Set on a renderer, both are emptied; the sound one of the mesh is kept.
    SubMesh kept = mesh->m_SubMeshes[0];
    // With the quad's own index restored the sub-mesh passes untouched. The return value counts
    // the emptied records, which are changed in place.
    raw[2] = 2;
    EXPECT_EQ(SanitizeCanvasSubMeshes(*mesh, &kept, 1), 0);
    raw[2] = 60000;
    EXPECT_EQ(SanitizeCanvasSubMeshes(*mesh, forged, 2), 2);
    EXPECT_EQ(forged[0].indexCount, 0);
    EXPECT_EQ(forged[1].vertexCount, 0u);
    mesh->UnrefAndDelete();
}

namespace
{
// A device that maps no memory for geometry writes.
class UnmappableDevice : public RecordingGfxDevice
{
public:
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
};

// Reports only material 7 as alive, the one the entry below uses.
bool MaterialSeven(int32_t id)
{
    return id == 7;
}
} // namespace

TEST(CanvasBatchesTest, BuildWithoutMappedMemoryDrawsNothing)
{
    SharedMeshData* mesh = MakeQuadMesh(0, 0, 10, 10, false, 0);
    CanvasElementEntry entry;
    entry.meshData = mesh;
    entry.subMeshCount = 1;
    entry.subMeshes[0] = mesh->m_SubMeshes[0];
    entry.materials[0] = 7;
    entry.localBounds = CanvasBounds::FromMinMax(0, 0, 0, 10, 10, 0);
    UpdateEntryCanvasBounds(entry);
    CanvasBuildOptions options;
    options.isMaterialAlive = MaterialSeven;

    RecordingGfxDevice device;
    CanvasBatchSet set;
    // The 4 and 6 are the vertex and index totals of the single quad. The set may be read only
    // after WaitGeometry, and ReleaseBatchSet comes last.
    ScheduleBatchBuild(device, set, &entry, 1, 4, 6, options, 1.0f);
    WaitGeometry(device, set);
    EXPECT_EQ(set.groups.size(), 1u);
    EXPECT_EQ(set.sheetCount, 1);
    const auto& written = *static_cast<RecordingGfxBuffer*>(set.indexBuffer->m_Buffer);
    // The data is addressed in bytes, so the third 16-bit index starts at byte 4; its low byte is
    // 2.
    EXPECT_EQ(written.m_Data[4], 2); // third index of the quad
    SharedGfxBuffer* vertexBuffer = set.vertexBuffer;
    // A rebuild with the same totals keeps the buffers.
    ScheduleBatchBuild(device, set, &entry, 1, 4, 6, options, 1.0f);
    WaitGeometry(device, set);
    EXPECT_EQ(set.vertexBuffer, vertexBuffer);
    ReleaseBatchSet(device, set);
    EXPECT_EQ(mesh->GetRefCount(), 1); // every instruction gave its reference back

    UnmappableDevice unmappable;
    CanvasBatchSet failed;
    ScheduleBatchBuild(unmappable, failed, &entry, 1, 4, 6, options, 1.0f);
    WaitGeometry(unmappable, failed);
    // The same entry gave one group above, so the empty result comes from the failed mapping
    // alone. The set is still released, and the mesh count must return to the test's own single
    // reference.
    EXPECT_TRUE(failed.groups.empty());
    EXPECT_EQ(failed.sheetCount, 0);
    ReleaseBatchSet(unmappable, failed);
    EXPECT_EQ(mesh->GetRefCount(), 1);

    // Inherited alpha 0: the caller passes no entries and nothing is built.
    CanvasBatchSet faded;
    ScheduleBatchBuild(device, faded, &entry, 0, 4, 6, options, 0.0f);
    WaitGeometry(device, faded);
    EXPECT_TRUE(faded.groups.empty());
    ReleaseBatchSet(device, faded);
    mesh->UnrefAndDelete();
}
