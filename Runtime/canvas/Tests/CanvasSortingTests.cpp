/*
 * Checks the steps that turn canvas elements into a drawing order: building an instruction from an
 * element, giving it a depth by overlap and batch state, and sorting by that depth. Depths are
 * found through a grid of cells whose size is the sort bucket, so the choice of bucket is tested
 * as well. The validity test also follows mesh references, since building an instruction takes
 * over one reference and must either keep it or give it back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/canvas/CanvasRenderInstructions.h"
#include "Runtime/canvas/Tests/CanvasTestSupport.h"

namespace
{
// Returns the original indices in drawing order, which lets a test compare the whole sort with a
// short list.
std::vector<int32_t> SortedIndices(const std::vector<CanvasRenderInstruction>& in, int32_t bucket = 120)
{
    std::vector<CanvasRenderInstruction> out(in.size());
    SortRenderInstructions(in.data(), static_cast<int32_t>(in.size()), out.data(), bucket);
    std::vector<int32_t> indices;
    for (const CanvasRenderInstruction& i : out)
        indices.push_back(i.index);
    return indices;
}

// Either kind covers only 0 to 10 on both axes, so an element at 50 to 60 that still gets a higher
// depth owes it to the barrier and not to overlap.
CanvasRenderInstruction Barrier(bool nested, int32_t index)
{
    CanvasRenderInstruction in = FlatInstruction(0, 0, 10, 10, 1, 1, index);
    if (nested)
        in.isNestedCanvas = true;
    else
        in.flat = false;
    return in;
}
} // namespace

TEST(CanvasSortingTest, DepthsFollowOverlapAndBatchState)
{
    struct Case
    {
        const char* name;
        std::vector<CanvasRenderInstruction> instructions;
        std::vector<int32_t> depths;
        std::vector<int32_t> order;
    };
    // The arguments are minimum x and y, maximum x and y, material, texture and index. In the
    // first row all depths are 0, so material 1 goes before 2, texture 3 before 5, and index 2
    // before its equal 3, giving 2, 3, 1, 0.
    const std::vector<Case> cases = {
        {"apart: depth 0, drawn by material, texture, hierarchy",
         {FlatInstruction(0, 0, 10, 10, 2, 1, 0), FlatInstruction(20, 0, 30, 10, 1, 5, 1),
          FlatInstruction(40, 0, 50, 10, 1, 3, 2), FlatInstruction(60, 0, 70, 10, 1, 3, 3)},
         {0, 0, 0, 0},
         {2, 3, 1, 0}},
        {"overlapping, same state share a depth; other texture above both",
         {FlatInstruction(0, 0, 10, 10, 1, 1, 0), FlatInstruction(5, 5, 15, 15, 1, 1, 1),
          FlatInstruction(8, 8, 20, 20, 1, 2, 2)},
         {0, 0, 1},
         {0, 1, 2}},
        {"rectangles sharing an edge do not overlap",
         {FlatInstruction(0, 0, 10, 10, 1, 2, 0), FlatInstruction(10, 0, 20, 10, 1, 1, 1)},
         {0, 0},
         {1, 0}},
        {"a rotated element is a barrier",
         {FlatInstruction(0, 0, 10, 10, 2, 1, 0), Barrier(false, 1), FlatInstruction(50, 50, 60, 60, 1, 1, 2)},
         {0, 1, 2},
         {0, 1, 2}},
        {"a nested canvas is a barrier",
         {FlatInstruction(0, 0, 10, 10, 2, 1, 0), Barrier(true, 1), Barrier(true, 2),
          FlatInstruction(50, 50, 60, 60, 1, 1, 3)},
         {0, 1, 2, 3},
         {0, 1, 2, 3}},
        {"overlap across a cell border still counts",
         {FlatInstruction(100, 0, 130, 10, 1, 1, 0), FlatInstruction(125, 0, 140, 10, 1, 2, 1)},
         {0, 1},
         {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // With cells of 120, the last row's first element spans x 100 to 130 and so lies in two
        // cells, while the second starts at 125 in the later one. Their overlap is found only if
        // the first is looked up beyond its starting cell.
        EXPECT_EQ(ComputeInstructionDepths(c.instructions.data(), static_cast<int32_t>(c.instructions.size()), 120),
                  c.depths);
        EXPECT_EQ(SortedIndices(c.instructions), c.order);
    }
}

TEST(CanvasSortingTest, BucketComesFromBoundsHintAndNormalisedSize)
{
    const CanvasBounds bounds = CanvasBounds::FromMinMax(0, 0, 0, 800, 600, 0);
    // The size is a fraction of the larger side: 0.1 * 800 = 80, where the height would give 60.
    EXPECT_EQ(ChooseSortBucket(bounds, 3, 0.0f, 1), 80); // 0 means 0.1
    EXPECT_EQ(ChooseSortBucket(bounds, 3, 0.5f, 1), 400);
    EXPECT_EQ(ChooseSortBucket(bounds, 3, 0.1f, 500), 500); // the hint wins when larger
    // Without any extent the result is 120 unless the hint is larger. It is no general minimum, as
    // the 80 above shows.
    EXPECT_EQ(ChooseSortBucket(CanvasBounds(), 0, 0.1f, 1), 120);
    EXPECT_EQ(ChooseSortBucket(CanvasBounds(), 0, 0.1f, 200), 200);
}

TEST(CanvasSortingTest, InstructionValidity)
{
    SharedMeshData* mesh = MakeQuadMesh(0, 0, 10, 10, false, 0);
    struct Case
    {
        const char* name;
        void (*change)(CanvasElementEntry&);
        bool screenSpace;
        bool valid;
    };
    const Case cases[] = {
        {"drawable", [](CanvasElementEntry&) {}, true, true},
        {"zero colour alpha", [](CanvasElementEntry& e) { e.color.a = 0.0f; }, true, false},
        {"zero group alpha", [](CanvasElementEntry& e) { e.groupAlpha = 0.0f; }, true, false},
        {"culled", [](CanvasElementEntry& e) { e.cull = true; }, true, false},
        {"no mesh", [](CanvasElementEntry& e) { e.meshData = nullptr; }, true, false},
        {"unloaded material", [](CanvasElementEntry& e) { e.materials[0] = 0; }, true, false},
        {"zero width in screen space",
         [](CanvasElementEntry& e) { e.localBounds = CanvasBounds::FromMinMax(5, 0, 0, 5, 10, 0); }, true, false},
        {"zero width in world space",
         [](CanvasElementEntry& e) { e.localBounds = CanvasBounds::FromMinMax(5, 0, 0, 5, 10, 0); }, false, true},
        {"placeholder without mesh",
         [](CanvasElementEntry& e)
         {
             e.isNestedCanvas = true;
             e.meshData = nullptr;
         },
         true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CanvasElementEntry entry;
        entry.meshData = mesh;
        entry.subMeshCount = 1;
        entry.subMeshes[0] = mesh->m_SubMeshes[0];
        entry.materials[0] = 7;
        entry.localBounds = CanvasBounds::FromMinMax(0, 0, 0, 10, 10, 0);
        c.change(entry);
        // A case may have altered localBounds, so the canvas bounds are derived again after the
        // change.
        UpdateEntryCanvasBounds(entry);
        if (entry.meshData != nullptr)
            entry.meshData->AddRef(); // the build's reference for this instruction
        // Taken after the extra AddRef, so before - 1 is the count without the instruction's
        // reference.
        const int32_t before = mesh->GetRefCount();
        CanvasRenderInstruction in;
        BuildRenderInstruction(in, entry, 0, c.screenSpace, AnyMaterialAlive);
        EXPECT_EQ(in.valid, c.valid);
        // An invalid instruction gives its reference back at once.
        if (entry.meshData != nullptr)
        {
            EXPECT_EQ(mesh->GetRefCount(), c.valid ? before : before - 1);
        }
        // A valid instruction still owns its reference. Releasing it here brings the count back to
        // the test's own for the next case; the placeholder has no mesh to release.
        if (c.valid && in.meshData != nullptr)
            in.meshData->UnrefAndDelete();
    }
    // Past the sub-mesh count (a mesh with more sub-meshes than materials)
    // nothing is drawn.
    CanvasElementEntry entry;
    entry.meshData = mesh;
    entry.subMeshCount = 1;
    entry.subMeshes[0] = mesh->m_SubMeshes[0];
    entry.materials[0] = 7;
    mesh->AddRef();
    CanvasRenderInstruction in;
    // Sub-mesh 1 is out of range when the count is 1, so the reference added above is handed back.
    BuildRenderInstruction(in, entry, 1, false, AnyMaterialAlive);
    EXPECT_FALSE(in.valid);
    // The one reference left is the test's own from MakeQuadMesh, which also shows that no earlier
    // case leaked or released too much.
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->UnrefAndDelete();
}
