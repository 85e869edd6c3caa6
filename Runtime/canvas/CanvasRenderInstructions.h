#pragma once
// Render instructions of one canvas geometry build: one per drawable
// sub-mesh of an element entry, gathered on job workers and put into draw
// order by overlap depth. Instructions, keys and the depth grid exist for one
// build only. Valid instructions hold one reference to their mesh data until
// the geometry write releases it; invalid ones release theirs at once.
#include <cstdint>
#include <vector>

#include "Runtime/canvas/CanvasElementEntry.h"
#include "Runtime/core/Jobs/JobTypes.h"

struct CanvasRenderInstruction
{
    int32_t material = 0;
    uint32_t texture = 0;
    uint32_t alphaTexture = 0;
    float texelSize[4] = {};
    SharedMeshData* meshData = nullptr;
    SubMesh subMesh;
    int32_t index = 0;
    Matrix4x4f matrix = CanvasIdentityMatrix();
    float rectLow[4] = {};
    float rectHigh[4] = {};
    CanvasBounds canvasBounds;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float groupAlpha = 1.0f;
    float clipRect[4] = {};
    bool alphaOnlyTexture = false;
    bool clipEnabled = false;
    bool isNestedCanvas = false;
    bool flat = true;
    bool cull = false;
    bool valid = false;
};

// Answers whether a material instance ID names a live object. Called from job
// workers, so it must be safe off the main thread.
using CanvasMaterialAliveFunction = bool (*)(int32_t materialInstanceID);
// The default: the instance-ID map under the object registry lock.
bool IsCanvasMaterialAlive(int32_t materialInstanceID);

// Fills one instruction from sub-mesh j of the entry and decides whether it is
// drawn. An invalid instruction keeps no mesh-data reference: the caller's
// reference for it is released here.
void BuildRenderInstruction(CanvasRenderInstruction& instruction, const CanvasElementEntry& entry, int32_t subMesh,
                            bool screenSpace, CanvasMaterialAliveFunction isMaterialAlive);

// True when the two may not share a batch.
bool InstructionsBreakBatch(const CanvasRenderInstruction& earlier, const CanvasRenderInstruction& later);

// Computes overlap depths over cells of bucketSize and writes the instructions
// in draw order (depth, material, texture, hierarchy position) to sortedOut,
// which has room for count instructions. bucketSize below 1 is treated as 1.
void SortRenderInstructions(const CanvasRenderInstruction* instructions, int32_t count,
                            CanvasRenderInstruction* sortedOut, int32_t bucketSize);
// The depths alone, in input order (exposed for tests of the ordering).
std::vector<int32_t> ComputeInstructionDepths(const CanvasRenderInstruction* instructions, int32_t count,
                                              int32_t bucketSize);

// The result of one build, shared by the gather, sort, batch and geometry
// steps. Owned by the geometry step, which frees it.
struct CanvasDrawItem
{
    SharedMeshData* meshData = nullptr;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndexByte = 0;
    int32_t indexCount = 0;
    Matrix4x4f matrix = CanvasIdentityMatrix();
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t sheetBaseVertex = 0;
    bool valid = false;
};

struct CanvasBuildResult
{
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t instructionCount = 0;
    std::vector<CanvasRenderInstruction> gathered;
    std::vector<CanvasRenderInstruction> sorted;
    std::vector<CanvasDrawItem> drawItems;
    CanvasBounds bounds;
};

// The bucket the sort uses: truncate(normalised x the larger side of the
// instruction bounds), or 120 for empty bounds, and at least the hint.
// normalised 0 stands for 0.1.
int32_t ChooseSortBucket(const CanvasBounds& bounds, int32_t instructionCount, float bucketNormalizedSize,
                         int32_t bucketHint);

// Gathers the entries' instructions in parallel ranges, combines them, then
// sorts them in one job. The entries must stay unchanged until the returned
// sync point is done. result->sorted holds the draw order afterwards.
JobSyncPoint ScheduleGatherAndSort(const CanvasElementEntry* entries, int32_t entryCount, CanvasBuildResult* result,
                                   bool screenSpace, float bucketNormalizedSize, int32_t bucketHint,
                                   CanvasMaterialAliveFunction isMaterialAlive);
