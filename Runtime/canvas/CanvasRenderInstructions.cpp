/*
 * Turns a canvas's element entries into a draw-ordered list of render instructions.
 * ScheduleGatherAndSort sizes one shared array and splits the entries into ranges; workers fill
 * their own stretch of it, a combine step closes the gaps and a last job sorts. Draw order comes
 * from a depth per instruction: a grid of cells finds the earlier instructions it overlaps, and
 * depth rises only where two of them cannot share a batch. One heap-allocated job record passes
 * through all steps, and the sort job deletes it.
 */
#include "Runtime/canvas/CanvasRenderInstructions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/BaseObject.h"

bool IsCanvasMaterialAlive(int32_t materialInstanceID)
{
    if (materialInstanceID == 0)
        return false;
    // Gather jobs run beside the main thread, which may add or remove objects.
    ObjectRegistryLockScope lock;
    return FindInstanceIDInMemory(materialInstanceID) != nullptr;
}

// Copies the mesh pointer without adding a reference, so the caller must already hold one for each
// instruction it builds. Every field is assigned, because GatherInstructionRange builds the next
// instruction over a rejected one.
void BuildRenderInstruction(CanvasRenderInstruction& instruction, const CanvasElementEntry& entry, int32_t subMesh,
                            bool screenSpace, CanvasMaterialAliveFunction isMaterialAlive)
{
    // An entry without sub-meshes still gets here with subMesh 0; the range test then gives it
    // material 0 and a default SubMesh instead of whatever the arrays hold.
    const bool inRange = subMesh >= 0 && subMesh < entry.subMeshCount && subMesh < kCanvasMaxSubMeshes;
    instruction.material = inRange ? entry.materials[subMesh] : 0;
    instruction.subMesh = inRange ? entry.subMeshes[subMesh] : SubMesh();
    instruction.texture = entry.texture;
    instruction.alphaTexture = entry.alphaTexture;
    std::memcpy(instruction.texelSize, entry.texelSize, sizeof(instruction.texelSize));
    instruction.meshData = entry.meshData;
    instruction.alphaOnlyTexture = entry.alphaOnlyTexture;
    instruction.index = entry.entryIndex;
    instruction.matrix = entry.matrix;
    std::memcpy(instruction.rectLow, entry.rectLow, sizeof(instruction.rectLow));
    std::memcpy(instruction.rectHigh, entry.rectHigh, sizeof(instruction.rectHigh));
    instruction.canvasBounds = entry.canvasBounds;
    instruction.color = entry.color;
    instruction.groupAlpha = entry.groupAlpha;
    instruction.clipEnabled = entry.clipEnabled;
    std::memcpy(instruction.clipRect, entry.clipRect, sizeof(instruction.clipRect));
    instruction.flat = entry.flat;
    instruction.cull = entry.cull;
    instruction.isNestedCanvas = entry.isNestedCanvas;

    // A nested canvas is a marker for the sort, not geometry, so it is valid without a mesh, an
    // area or a material.
    if (entry.isNestedCanvas)
    {
        instruction.valid = true;
        return;
    }
    bool valid = true;
    if (screenSpace)
    {
        const float minX = entry.rectLow[0], minY = entry.rectLow[1];
        const float maxX = entry.rectHigh[0], maxY = entry.rectHigh[1];
        valid = minX < maxX && minY < maxY;
    }
    valid = valid && instruction.meshData != nullptr && instruction.subMesh.vertexCount != 0 &&
            instruction.subMesh.indexCount != 0 && !instruction.cull && instruction.color.a > 0.0f &&
            instruction.groupAlpha > 0.0f;
    // Asked last, because the short circuit spares rejected instructions a call that, in the
    // default function, takes the object registry lock. A null function rejects everything but
    // nested canvases.
    valid = valid && isMaterialAlive != nullptr && isMaterialAlive(instruction.material);
    instruction.valid = valid;
    if (!valid && instruction.meshData != nullptr)
    {
        instruction.meshData->UnrefAndDelete();
        instruction.meshData = nullptr;
    }
}

// Only the later instruction's flat and nested flags are looked at, so the arguments are not
// interchangeable: pass them in drawing order.
bool InstructionsBreakBatch(const CanvasRenderInstruction& earlier, const CanvasRenderInstruction& later)
{
    if (&earlier == &later)
        return false;
    if (!later.flat || later.isNestedCanvas)
        return true;
    if (earlier.material != later.material || earlier.clipEnabled != later.clipEnabled ||
        earlier.texture != later.texture || earlier.alphaOnlyTexture != later.alphaOnlyTexture)
        return true;
    // Both sides have the same clipEnabled by now; with clipping off the stored rectangles may
    // differ.
    if (earlier.clipEnabled)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (std::fabs(earlier.clipRect[i] - later.clipRect[i]) > 0.000001f)
                return true;
        }
    }
    return false;
}

namespace
{
struct CellEntry
{
    float rectLow[4];
    float rectHigh[4];
    int32_t instruction; // position in the input array
    int32_t depth;       // relative to the grid's base
};

// The instructions already placed in one cell of the grid.
using CanvasDepthCell = std::vector<CellEntry>;

// Assigns depths to instructions fed in ascending input order. It keeps a plain pointer to the
// instruction array, which must outlive the grid.
class CanvasDepthGrid
{
public:
    CanvasDepthGrid(const CanvasRenderInstruction* instructions, float bucket)
        : m_Instructions(instructions)
        , m_Bucket(bucket)
    {
    }

    void Reset(int32_t baseDepth)
    {
        m_Cells.clear();
        m_Base = baseDepth;
    }

    // Takes the greatest depth that any covered cell asks for, then records the instruction in
    // those same cells. Recording waits for the maximum, so every copy carries the same final
    // depth whichever cell a later instruction finds it in.
    int32_t DepthOf(int32_t position)
    {
        const CanvasRenderInstruction& in = m_Instructions[position];
        const int64_t cellMinX = static_cast<int64_t>(std::floor(in.rectLow[0] / m_Bucket));
        const int64_t cellMinY = static_cast<int64_t>(std::floor(in.rectLow[1] / m_Bucket));
        // Lanes 2 and 3 hold the negated maximum, so negating the floor rounds up to an exclusive
        // end. With cells of 120, a right edge of 240 gives 2, covering cells up to 1; an edge of
        // 250 gives 3.
        const int64_t cellMaxX = -static_cast<int64_t>(std::floor(in.rectLow[2] / m_Bucket));
        const int64_t cellMaxY = -static_cast<int64_t>(std::floor(in.rectLow[3] / m_Bucket));
        int32_t depth = 0;
        for (int64_t x = cellMinX; x < cellMaxX; ++x)
            for (int64_t y = cellMinY; y < cellMaxY; ++y)
                depth = std::max(depth, DepthFor(m_Cells[{x, y}], in));
        CellEntry stored;
        std::memcpy(stored.rectLow, in.rectLow, sizeof(stored.rectLow));
        std::memcpy(stored.rectHigh, in.rectHigh, sizeof(stored.rectHigh));
        stored.instruction = position;
        stored.depth = depth;
        for (int64_t x = cellMinX; x < cellMaxX; ++x)
            for (int64_t y = cellMinY; y < cellMaxY; ++y)
                m_Cells[{x, y}].push_back(stored);
        return m_Base + depth;
    }

private:
    int32_t DepthFor(const CanvasDepthCell& cell, const CanvasRenderInstruction& in) const
    {
        // Both rectangles are stored pre-negated, so one less-than per lane
        // answers "strictly overlapping": touching edges do not count.
        int32_t greatest = -1;
        bool breaks = false;
        for (const CellEntry& e : cell)
        {
            const bool overlap = e.rectLow[0] < in.rectHigh[0] && e.rectLow[1] < in.rectHigh[1] &&
                                 e.rectLow[2] < in.rectHigh[2] && e.rectLow[3] < in.rectHigh[3];
            if (!overlap)
                continue;
            const bool b = InstructionsBreakBatch(m_Instructions[e.instruction], in);
            // Only the topmost overlapped depth decides. With a breaking instruction at depth 1
            // and a compatible one at 2, the result is 2; with two at depth 2 of which either
            // breaks, it is 3.
            if (e.depth > greatest)
            {
                greatest = e.depth;
                breaks = b;
            }
            else if (e.depth == greatest)
                breaks = breaks || b;
        }
        if (greatest < 0)
            return 0;
        return breaks ? greatest + 1 : greatest;
    }

    const CanvasRenderInstruction* m_Instructions;
    float m_Bucket;
    int32_t m_Base = 0;
    std::map<std::pair<int64_t, int64_t>, CanvasDepthCell> m_Cells;
};

struct CanvasSortKey
{
    int32_t index;
    int32_t depth;
    int32_t material;
    uint32_t texture;
};
} // namespace

// A flat element, a nested canvas and another flat element get depths 0, 1 and 2, even if the flat
// ones do not overlap. With two barriers in a row the grid restarts once, when the next flat
// element arrives.
std::vector<int32_t> ComputeInstructionDepths(const CanvasRenderInstruction* instructions, int32_t count,
                                              int32_t bucketSize)
{
    std::vector<int32_t> depths(static_cast<size_t>(std::max(count, 0)));
    CanvasDepthGrid grid(instructions, static_cast<float>(std::max(bucketSize, 1)));
    int32_t maxDepth = 0;
    bool afterBarrier = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const CanvasRenderInstruction& in = instructions[i];
        if (in.isNestedCanvas || !in.flat)
        {
            // Nothing may be drawn across a barrier: it takes a depth of its
            // own above everything so far, and the grid restarts after it.
            maxDepth += 1;
            depths[i] = maxDepth;
            afterBarrier = true;
            continue;
        }
        if (afterBarrier)
        {
            maxDepth += 1;
            grid.Reset(maxDepth);
            afterBarrier = false;
        }
        const int32_t depth = grid.DepthOf(i);
        maxDepth = std::max(maxDepth, depth);
        depths[i] = depth;
    }
    return depths;
}

// Small keys are sorted and the large instructions copied once at the end. Input is read while
// output is written, so the two arrays must not overlap.
void SortRenderInstructions(const CanvasRenderInstruction* instructions, int32_t count,
                            CanvasRenderInstruction* sortedOut, int32_t bucketSize)
{
    if (count <= 0)
        return;
    const std::vector<int32_t> depths = ComputeInstructionDepths(instructions, count, bucketSize);
    std::vector<CanvasSortKey> keys(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        keys[i] = {i, depths[i], instructions[i].material, instructions[i].texture};
    std::sort(keys.begin(), keys.end(),
              [](const CanvasSortKey& a, const CanvasSortKey& b)
              {
                  if (a.depth != b.depth)
                      return a.depth < b.depth;
                  if (a.material != b.material)
                      return a.material < b.material;
                  if (a.texture != b.texture)
                      return a.texture < b.texture;
                  // Overlapping instructions share a depth only if they can share a batch, hence
                  // have equal material and texture; this tie-break then keeps them in input
                  // order. It also makes the result of the unstable std::sort repeatable.
                  return a.index < b.index;
              });
    for (int32_t i = 0; i < count; ++i)
        sortedOut[i] = instructions[keys[i].index];
}

// With a normalised size of 0 and bounds whose larger side is 1920, 0.1 x 1920 gives 192; a side
// of 800 gives 80, and a hint of 120 wins.
int32_t ChooseSortBucket(const CanvasBounds& bounds, int32_t instructionCount, float bucketNormalizedSize,
                         int32_t bucketHint)
{
    const float normalised = bucketNormalizedSize == 0.0f ? 0.1f : bucketNormalizedSize;
    int32_t bucket = 120;
    if (instructionCount > 0 && !bounds.IsEmpty())
    {
        const float side = std::max(bounds.max[0] - bounds.min[0], bounds.max[1] - bounds.min[1]);
        bucket = static_cast<int32_t>(normalised * side);
    }
    return std::max(bucket, bucketHint);
}

namespace
{
// One worker's share of the entries and its private totals. Workers write only to their own range,
// so the sums need no lock.
struct GatherRange
{
    int32_t start = 0;
    int32_t count = 0;
    size_t firstPlace = 0; // the range's first place in the gathered array
    int32_t validCount = 0;
    uint32_t vertexSum = 0;
    uint32_t indexSum = 0;
    CanvasBounds bounds;
};

struct GatherJob
{
    const CanvasElementEntry* entries = nullptr;
    CanvasBuildResult* result = nullptr;
    GatherRange ranges[kMaxJobRanges];
    int32_t rangeCount = 0;
    bool screenSpace = false;
    float bucketNormalizedSize = 0.0f;
    int32_t bucketHint = 120;
    CanvasMaterialAliveFunction isMaterialAlive = nullptr;
};

void GatherInstructionRange(void* data, uint32_t rangeIndex)
{
    GatherJob& job = *static_cast<GatherJob*>(data);
    GatherRange& range = job.ranges[rangeIndex];
    // Each range owns one place per instruction its entries can yield.
    CanvasRenderInstruction* out = job.result->gathered.data() + range.firstPlace;
    for (int32_t e = range.start; e < range.start + range.count; ++e)
    {
        const CanvasElementEntry& entry = job.entries[e];
        // At least one pass, so a nested canvas without sub-meshes still yields its instruction.
        // ScheduleGatherAndSort counts places with the same clamp; if the two differed, a range
        // could write into its neighbour's places.
        const int32_t passes = std::clamp(entry.subMeshCount, 1, kCanvasMaxSubMeshes);
        for (int32_t j = 0; j < passes; ++j)
        {
            CanvasRenderInstruction& in = out[range.validCount];
            BuildRenderInstruction(in, entry, j, job.screenSpace, job.isMaterialAlive);
            // The place is not advanced, so the next build overwrites the rejected instruction,
            // whose mesh reference is already released.
            if (!in.valid)
                continue;
            in.index = range.validCount;
            ++range.validCount;
            range.vertexSum += in.subMesh.vertexCount;
            range.indexSum += static_cast<uint32_t>(in.subMesh.indexCount);
            range.bounds.Encapsulate(in.canvasBounds);
        }
    }
}

// Closes the gaps left by rejected instructions, in place. If range 0 owns 5 places and kept 3,
// the first instruction of range 1 moves from place 5 to 3. Writing never overtakes reading, so
// nothing unread is lost. The totals are added to what the result already holds, so each build
// needs a fresh one.
void CombineInstructionRanges(void* data)
{
    GatherJob& job = *static_cast<GatherJob*>(data);
    CanvasBuildResult& result = *job.result;
    int32_t written = 0;
    for (int32_t r = 0; r < job.rangeCount; ++r)
    {
        const GatherRange& range = job.ranges[r];
        CanvasRenderInstruction* from = result.gathered.data() + range.firstPlace;
        for (int32_t i = 0; i < range.validCount; ++i)
        {
            if (result.gathered.data() + written != from + i)
                result.gathered[written] = from[i];
            result.gathered[written].index = written;
            ++written;
        }
        result.vertexCount += range.vertexSum;
        result.indexCount += range.indexSum;
        result.bounds.Encapsulate(range.bounds);
    }
    result.instructionCount = written;
}

void SortInstructionsJob(void* data)
{
    GatherJob* job = static_cast<GatherJob*>(data);
    CanvasBuildResult& result = *job->result;
    const int32_t bucket =
        ChooseSortBucket(result.bounds, result.instructionCount, job->bucketNormalizedSize, job->bucketHint);
    result.sorted.resize(static_cast<size_t>(result.instructionCount));
    SortRenderInstructions(result.gathered.data(), result.instructionCount, result.sorted.data(), bucket);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<CanvasRenderInstruction>().swap(result.gathered);
    delete job;
}
} // namespace

JobSyncPoint ScheduleGatherAndSort(const CanvasElementEntry* entries, int32_t entryCount, CanvasBuildResult* result,
                                   bool screenSpace, float bucketNormalizedSize, int32_t bucketHint,
                                   CanvasMaterialAliveFunction isMaterialAlive)
{
    GatherJob* job = new GatherJob();
    job->entries = entries;
    job->result = result;
    job->screenSpace = screenSpace;
    job->bucketNormalizedSize = bucketNormalizedSize;
    job->bucketHint = bucketHint;
    job->isMaterialAlive = isMaterialAlive;
    JobRange ranges[kMaxJobRanges];
    const uint64_t rangeCount = entryCount > 0 ? SplitIntoJobRanges(ranges, uint64_t(entryCount), 1024) : 0;
    job->rangeCount = static_cast<int32_t>(rangeCount);
    // Room for exactly the instructions the entries can yield (most yield
    // one), rather than eight per entry: the array is made for every build.
    size_t places = 0;
    for (uint64_t r = 0; r < rangeCount; ++r)
    {
        GatherRange& range = job->ranges[r];
        range.start = static_cast<int32_t>(ranges[r].startIndex);
        range.count = static_cast<int32_t>(ranges[r].itemCount);
        range.firstPlace = places;
        for (int32_t e = range.start; e < range.start + range.count; ++e)
            places += static_cast<size_t>(std::clamp(entries[e].subMeshCount, 1, kCanvasMaxSubMeshes));
    }
    // Sized before any job is submitted, because workers write through raw pointers into the array
    // and a later resize could move it.
    result->gathered.resize(places);
    JobSyncPoint gather;
    SubmitParallelJob(gather, GatherInstructionRange, job, static_cast<uint32_t>(rangeCount), CombineInstructionRanges,
                      0);
    JobSyncPoint sort;
    // The sort needs the compacted array, its count and its bounds, so it is chained to the
    // gather's sync point.
    SubmitJobAfter(sort, SortInstructionsJob, job, gather, 0);
    return sort;
}
