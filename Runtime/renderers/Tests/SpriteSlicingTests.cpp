// Sliced and tiled sprite geometry: cells, counts, the written vertices and
// the fallback for requests too large for 16-bit indices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/renderers/SpriteSlicing.h"
#include "Runtime/renderers/Tests/SpriteTestSupport.h"

namespace
{
// One request and the geometry it must give. The same numbers are checked against the cell
// computation, the counting and the finished mesh.
struct SliceCase
{
    const char* name;
    // In pixels; x and z are the left and right borders, y and w the lower and upper ones.
    Vector4f borderPixels;
    Vector2f size;
    int32_t mode;
    bool adaptive;
    // Decides on the last partial tile in adaptive mode. A width of 6.9 holds 2.3 tiles of 3
    // units: the 0.3 left over is above 0.01 and adds a third tile, but below 0.5 and leaves two.
    float threshold;
    // Cells of the 3 x 3 grid that cover some area: 9 with all borders, 6 once the middle column
    // is gone, 1 without borders.
    int32_t cells;
    // Four per quad, with six indices. A tiled cell holds a quad for each tile, so a width of 7.5
    // over 3-unit tiles gives three quads, or 12 vertices, from a single cell.
    uint32_t vertices;
    uint32_t indices;
};
// A 300 x 300 pixel sprite at 100 pixels per unit (3 x 3 units), pivot centred.
const SliceCase kSliceCases[] = {
    {"OwnSizeFourBorders", Vector4f(100, 100, 100, 100), Vector2f(3, 3), kSpriteDrawSliced, false, 0.5f, 9, 36, 54},
    {"BelowTheBorderSumLosesTheMiddle", Vector4f(100, 100, 100, 100), Vector2f(1, 3), kSpriteDrawSliced, false, 0.5f, 6,
     24, 36},
    {"ZeroBordersGiveTheCentreAlone", Vector4f(0, 0, 0, 0), Vector2f(5, 2), kSpriteDrawSliced, false, 0.5f, 1, 4, 6},
    {"TiledContinuousCutsTheLastTile", Vector4f(0, 0, 0, 0), Vector2f(7.5f, 3), kSpriteDrawTiled, false, 0.5f, 1, 12,
     18},
    {"TiledAdaptiveAddsATileOverATinyThreshold", Vector4f(0, 0, 0, 0), Vector2f(6.9f, 3), kSpriteDrawTiled, true, 0.01f,
     1, 12, 18},
    {"TiledAdaptiveDropsItUnderALargeThreshold", Vector4f(0, 0, 0, 0), Vector2f(6.9f, 3), kSpriteDrawTiled, true, 0.5f,
     1, 8, 12},
};

class SpriteSliceTest : public SpriteFixture, public testing::WithParamInterface<SliceCase>
{
};

// Walks the channel by its stride, so it works however the channels are interleaved.
std::vector<Vector3f> PositionsOf(const SharedMeshData& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    const StridedPointer p = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], p.pointer + i * p.stride, sizeof(Vector3f));
    return out;
}

// Same vertex order as the positions, so one index names the same vertex in both lists.
std::vector<Vector2f> UVsOf(const SharedMeshData& mesh)
{
    std::vector<Vector2f> out(mesh.GetVertexCount());
    const StridedPointer p = mesh.m_VertexData.GetChannelIterator(kChannelTexCoord0, 0);
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], p.pointer + i * p.stride, sizeof(Vector2f));
    return out;
}

SharedMeshData* NewBlock()
{
    return new SharedMeshData(kMemVertexData);
}

TEST_P(SpriteSliceTest, CellsAndCountsMatch)
{
    const SliceCase& c = GetParam();
    Sprite* sprite = MakeSprite(300, 300, 100, MakeTexture(300, 300));
    sprite->m_Border = c.borderPixels;
    SlicedSpriteCell cells[9];
    // The lower left corner for a centred pivot; the cells are laid out from here.
    const Vector2f origin(-0.5f * c.size.x, -0.5f * c.size.y);
    // The cell computation works in units, so the pixel borders are divided by 100 here, whereas
    // the sprite keeps them in pixels.
    const int32_t count = ComputeNineSliceCells(
        Vector4f(c.borderPixels.x / 100, c.borderPixels.y / 100, c.borderPixels.z / 100, c.borderPixels.w / 100),
        origin, c.size, Vector2f(3, 3), cells);
    EXPECT_EQ(count, c.cells);
    const SlicedSpriteCounts counts = CountSlicedSpriteGeometry(c.threshold, c.mode, c.adaptive, cells, count);
    EXPECT_EQ(counts.vertices, c.vertices);
    EXPECT_EQ(counts.indices, c.indices);

    SharedMeshData* mesh = NewBlock();
    // An extra reference for the generator to give up. The test keeps its own, so the mesh can
    // still be read afterwards and is freed by the closing UnrefAndDelete.
    mesh->AddRef();
    JobSyncPoint sync;
    GenerateSlicedSpriteMesh(sync, mesh, c.size, c.mode, c.adaptive, *sprite, c.threshold);
    // The vertices may be written by a job, so nothing is read from the mesh before this wait.
    WaitJobSyncPoint(sync);
    EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
    EXPECT_EQ(mesh->GetIndexCount(), c.indices);
    ASSERT_EQ(mesh->m_SubMeshes.size(), 1u);
    EXPECT_EQ(mesh->m_SubMeshes[0].indexCount, int32_t(c.indices));
    // Every vertex lies inside the requested size around the pivot.
    for (const Vector3f& p : PositionsOf(*mesh))
    {
        // The small margin allows for rounding in the float sums.
        EXPECT_GE(p.x, origin.x - 1e-5f);
        EXPECT_LE(p.x, origin.x + c.size.x + 1e-5f);
    }
    mesh->UnrefAndDelete();
}
// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Sprites, SpriteSliceTest, testing::ValuesIn(kSliceCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SpriteFixture, OwnSizeCellsKeepTheirSourceSizesAndShrunkBordersScale)
{
    SlicedSpriteCell cells[9];
    const int32_t count =
        ComputeNineSliceCells(Vector4f(1, 1, 1, 1), Vector2f(-1.5f, -1.5f), Vector2f(3, 3), Vector2f(3, 3), cells);
    ASSERT_EQ(count, 9);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(cells[i].index, i);
        EXPECT_EQ(cells[i].destinationSize, cells[i].sourceSize);
        // Sizes match one to one, so a destination is its source moved by the origin, -1.5 on both
        // axes.
        EXPECT_EQ(cells[i].destinationPosition,
                  Vector2f(cells[i].sourcePosition.x - 1.5f, cells[i].sourcePosition.y - 1.5f));
    }
    // Without borders the centre cell (index 4) alone covers the size.
    ASSERT_EQ(ComputeNineSliceCells(Vector4f(0, 0, 0, 0), Vector2f(-1, -1), Vector2f(2, 2), Vector2f(3, 3), cells), 1);
    EXPECT_EQ(cells[0].index, 4);
    EXPECT_EQ(cells[0].destinationSize, Vector2f(2, 2));
    // A width of 1 for borders of 1 + 1: each border halves, the middle goes.
    const int32_t shrunk =
        ComputeNineSliceCells(Vector4f(1, 1, 1, 1), Vector2f(-0.5f, -1.5f), Vector2f(1, 3), Vector2f(3, 3), cells);
    // The left and right columns over three rows remain. Cells are packed without gaps while index
    // keeps the grid place, so the second entry is grid cell 2, and it starts at -0.5 + 0.5 = 0.
    ASSERT_EQ(shrunk, 6);
    EXPECT_EQ(cells[0].index, 0);
    EXPECT_EQ(cells[1].index, 2);
    EXPECT_FLOAT_EQ(cells[0].destinationSize.x, 0.5f);
    EXPECT_FLOAT_EQ(cells[1].destinationPosition.x, 0.0f);
}

TEST_F(SpriteFixture, NegativeSizeShiftsTheCellsWithoutMirroringThem)
{
    SlicedSpriteCell cells[9];
    const int32_t count =
        ComputeNineSliceCells(Vector4f(1, 0, 1, 0), Vector2f(1.5f, -1.5f), Vector2f(-3, 3), Vector2f(3, 3), cells);
    // Borders on the left and right alone leave the middle row, grid cells 3 to 5.
    ASSERT_EQ(count, 3);
    // Left column first, at the lowest x: the mesh spans origin + size to origin.
    EXPECT_EQ(cells[0].index, 3);
    EXPECT_FLOAT_EQ(cells[0].destinationPosition.x, -1.5f);
    EXPECT_FLOAT_EQ(cells[2].destinationPosition.x + cells[2].destinationSize.x, 1.5f);
    // The leftmost cell still reads the source from its left edge; a mirrored layout would start
    // at the right border.
    EXPECT_EQ(cells[0].sourcePosition.x, 0.0f);
}

TEST_F(SpriteFixture, ContinuousTilingCutsTheLastTileAndShowsItsLeftPart)
{
    Sprite* sprite = MakeSprite(100, 100, 100, MakeTexture(100, 100));
    SharedMeshData* mesh = NewBlock();
    mesh->AddRef();
    JobSyncPoint sync;
    GenerateSlicedSpriteMesh(sync, mesh, Vector2f(2.5f, 1), kSpriteDrawTiled, false, *sprite, 0.5f);
    WaitJobSyncPoint(sync);
    const std::vector<Vector3f> p = PositionsOf(*mesh);
    const std::vector<Vector2f> uv = UVsOf(*mesh);
    // Three tiles of four vertices, starting at -1.25, -0.25 and 0.75, so the third tile owns
    // vertices 8 to 11.
    ASSERT_EQ(p.size(), 12u);
    // Third tile: from x 0.75 to 1.25 (half a tile), u from 0 to 0.5.
    EXPECT_FLOAT_EQ(p[8].x, 0.75f);
    EXPECT_FLOAT_EQ(p[9].x, 1.25f);
    EXPECT_NEAR(uv[8].x, 0.0f, 1e-6f);
    EXPECT_NEAR(uv[9].x, 0.5f, 1e-6f);
    // Vertex 5 is the right side of the second tile, which is whole and therefore reaches u = 1.
    EXPECT_NEAR(uv[5].x, 1.0f, 1e-6f);
    mesh->UnrefAndDelete();
}

TEST_F(SpriteFixture, TooLargeATiledSizeLogsAndWritesTheFallbackQuad)
{
    Sprite* sprite = MakeSprite(100, 100, 100, MakeTexture(100, 100));
    SharedMeshData* mesh = NewBlock();
    mesh->AddRef();
    JobSyncPoint sync;
    ScopedLogCapture log;
    // 200 x 100 tiles of one unit make 20000 quads, so 80000 vertices, beyond the 65536 that a
    // 16-bit index can address.
    EXPECT_FALSE(GenerateSlicedSpriteMesh(sync, mesh, Vector2f(200, 100), kSpriteDrawTiled, false, *sprite, 0.5f));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0],
              "Cannot generate 9 slice most likely because the size is too big. Requires 80000 vertices and 120000 "
              "indices");
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(std::vector<uint16_t>(mesh->GetIndices(), mesh->GetIndices() + 6),
              (std::vector<uint16_t>{0, 1, 3, 1, 2, 3}));
    const std::vector<Vector3f> p = PositionsOf(*mesh);
    // The fallback is one quad stretched over the full requested size, with corners 0 and 2 on its
    // diagonal.
    EXPECT_EQ(p[0], Vector3f(-100, -50, 0));
    EXPECT_EQ(p[2], Vector3f(100, 50, 0));
    // A zero size has no cells and gives the fallback quiet.
    log.Clear();
    // A second generate call needs a reference of its own, as the first did.
    mesh->AddRef();
    EXPECT_FALSE(GenerateSlicedSpriteMesh(sync, mesh, Vector2f(0, 0), kSpriteDrawSliced, false, *sprite, 0.5f));
    EXPECT_TRUE(log.Errors().empty());
    mesh->UnrefAndDelete();
}
// Stored sprites are outside input: a non-number size counts no tiles (a
// cast of it would give any count) and yields the quiet fallback quad.
TEST_F(SpriteFixture, NonNumberTileSizesCountNothing)
{
    SlicedSpriteCell cell;
    cell.sourceSize = Vector2f(1, 1);
    cell.destinationSize = Vector2f(std::nanf(""), 2);
    // The height of 2 alone would count two tiles, but one bad axis is enough to empty the cell.
    const SlicedSpriteCounts counts = CountSlicedSpriteGeometry(0.5f, kSpriteDrawTiled, false, &cell, 1);
    EXPECT_EQ(counts.vertices, 0u);
    EXPECT_EQ(counts.indices, 0u);
}
} // namespace
