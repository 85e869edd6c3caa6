/*
 * Turns a canvas's element entries into vertex and index buffers, plus the groups and sheets that
 * say how to draw them. ScheduleBatchBuild sizes the buffers and chains the work: gather and sort,
 * then BuildBatches, then WriteCanvasGeometry on the memory the device maps. A heap-allocated
 * CanvasBuildResult travels down that chain and is freed at its end, while the CanvasBatchSet
 * stays with the caller and is shared with the jobs by plain pointer. WaitGeometry therefore has
 * to come before anything else reads, reuses or frees the set.
 */
#include "Runtime/canvas/CanvasBatches.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"

// Position, colour and the first UV set are in the mask whatever the flags say; the flag bits add
// the others and do not follow channel order. Flags 9 (8 + 1), for example, add the normal and the
// second UV set.
uint32_t CanvasChannelMask(int32_t flags)
{
    uint32_t mask = (1u << kChannelPosition) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    if (flags & 8)
        mask |= 1u << kChannelNormal;
    if (flags & 1)
        mask |= 1u << kChannelTexCoord1;
    if (flags & 2)
        mask |= 1u << kChannelTexCoord2;
    if (flags & 4)
        mask |= 1u << kChannelTexCoord3;
    if (flags & 16)
        mask |= 1u << kChannelTangent;
    return mask;
}

namespace
{
// Bytes of each canvas vertex channel, in channel order.
constexpr int32_t kChannelBytes[kChannelCount] = {12, 12, 4, 8, 8, 8, 8, 16};

// Packs the masked channels without padding and marks an absent one with -1, which the writer
// tests before storing an optional channel. With position, colour and the first UV set the offsets
// are 0, 12 and 16 and the stride is 24. The packing has to agree with the layout behind the set's
// vertex declaration, or the device would read the wrong bytes.
void ChannelOffsets(uint32_t mask, int32_t offsets[kChannelCount])
{
    int32_t offset = 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        offsets[c] = -1;
        if (mask & (1u << c))
        {
            offsets[c] = offset;
            offset += kChannelBytes[c];
        }
    }
}

// Handles 1..0xFFFFFF of the device's geometry jobs, reused after release so
// the device's job table stays as small as the number of live canvases.
class GeometryTaskHandles
{
public:
    // The counter is incremented before it is returned, so the first new handle is 0x10001. Zero
    // is not handed out, which lets a batch set use 0 for "no handle yet".
    uint32_t Take()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Free.empty())
        {
            const uint32_t handle = m_Free.back();
            m_Free.pop_back();
            return handle;
        }
        return ++m_Next;
    }
    // The handle's job must have ended by now: the next Take may give the same number to another
    // canvas.
    void Give(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Free.push_back(handle);
    }

private:
    std::mutex m_Mutex;
    std::vector<uint32_t> m_Free;
    // Geometry-job indices below this are left to other users of the device.
    uint32_t m_Next = 0x10000;
};

GeometryTaskHandles& TaskHandles()
{
    static GeometryTaskHandles s_Handles;
    return s_Handles;
}
} // namespace

int32_t CanvasVertexStride(uint32_t mask)
{
    int32_t stride = 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
        stride += (mask & (1u << c)) ? kChannelBytes[c] : 0;
    return stride;
}

// Follows the sRGB curve below 1 and a plain 2.2 power above it, so overbright values keep
// growing. 0.5 becomes about 0.214. Negative input takes the linear segment and so does not reach
// pow, which would return NaN for it.
float CanvasGammaToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

// Checks each sub-mesh against the mesh and empties in place those that reach outside it; the mesh
// itself is untouched. Returns how many were emptied, not counting those that were empty on entry.
int32_t SanitizeCanvasSubMeshes(const SharedMeshData& mesh, SubMesh* subMeshes, int32_t count)
{
    const uint64_t vertexCount = mesh.GetVertexCount();
    const uint64_t indexCount = mesh.GetIndexCount();
    const uint16_t* indices = mesh.GetIndices();
    int32_t emptied = 0;
    for (int32_t s = 0; s < count; ++s)
    {
        SubMesh& sub = subMeshes[s];
        if (sub.vertexCount == 0 && sub.indexCount == 0)
            continue;
        // The sums are made in 64 bits so that large values cannot wrap round and pass. An odd
        // byte offset is refused because the indices are 16-bit. The index loop below runs only if
        // this holds, so it stays inside the index array.
        bool sound = sub.indexCount >= 0 && sub.firstByte >= 0 && (sub.firstByte & 1) == 0 &&
                     uint64_t(sub.firstVertex) + sub.vertexCount <= vertexCount &&
                     uint64_t(sub.firstByte) / 2 + uint64_t(sub.indexCount) <= indexCount;
        for (int32_t i = 0; sound && i < sub.indexCount; ++i)
        {
            const uint32_t index = indices[sub.firstByte / 2 + i];
            // Indices count from the start of the mesh, so each must fall in the sub-mesh's own
            // vertex range: with firstVertex 4 and vertexCount 4, indices 4 to 7 pass and an 8
            // empties the sub-mesh.
            sound = index >= sub.firstVertex && index - sub.firstVertex < sub.vertexCount;
        }
        if (!sound)
        {
            sub.indexCount = 0;
            sub.vertexCount = 0;
            ++emptied;
        }
    }
    return emptied;
}

namespace
{
// The names are built once, on first use. BuildBatches addresses them by position, so the order
// here must stay in step with the numbers used there.
const FastPropertyName& PropertyName(int which)
{
    static const FastPropertyName s_Names[6] = {
        FastPropertyName("_MainTex"),          FastPropertyName("_MainTex_TexelSize"), FastPropertyName("_AlphaTex"),
        FastPropertyName("_TextureSampleAdd"), FastPropertyName("_UseClipRect"),       FastPropertyName("_ClipRect"),
    };
    return s_Names[which];
}

// Tells whether the next instruction can be drawn with the first one's property sheet. Clip
// rectangles are compared with a small tolerance, and not at all when clipping is off, since an
// unused rectangle does not reach the sheet.
bool SameSheet(const CanvasRenderInstruction& first, const CanvasRenderInstruction& next)
{
    if (next.isNestedCanvas || next.material != first.material || next.clipEnabled != first.clipEnabled ||
        next.texture != first.texture || next.alphaOnlyTexture != first.alphaOnlyTexture)
        return false;
    if (first.clipEnabled)
    {
        for (int i = 0; i < 4; ++i)
            if (std::fabs(first.clipRect[i] - next.clipRect[i]) > 0.000001f)
                return false;
    }
    return true;
}

// Hands out the next sheet of a pool that is kept from build to build; sheetCount says how many
// are in use. The returned reference is good until the next call, which may grow the vector and
// move its elements.
CanvasBatchSheet& TakeSheet(CanvasBatchSet& set)
{
    if (set.sheetCount == static_cast<int32_t>(set.sheets.size()))
        set.sheets.emplace_back();
    CanvasBatchSheet& sheet = set.sheets[set.sheetCount++];
    // A sheet an intermediate renderer of an earlier frame still holds must not
    // change under it: give that one up and start a fresh one.
    if (sheet.propertySheet != nullptr && sheet.propertySheet->GetRefCount() != 1)
    {
        sheet.propertySheet->UnrefAndDelete();
        sheet.propertySheet = nullptr;
    }
    if (sheet.propertySheet == nullptr)
        sheet.propertySheet = new ShaderPropertySheet();
    // A pooled sheet still carries the properties of an earlier build. Six is the number of
    // properties BuildBatches sets.
    sheet.propertySheet->Clear();
    sheet.propertySheet->ReserveProperties(6);
    return sheet;
}
} // namespace

// Cuts the sorted instructions into groups of equal material, and each group into sheets, filling
// one draw item per instruction at the same index. It appends to the set, so groups, sheetCount
// and bounds must have been reset before. The running totals fix where each item's geometry will
// lie, and the writer must later arrive at the same places.
void BuildBatches(CanvasBatchSet& set, const CanvasRenderInstruction* sorted, int32_t count, CanvasDrawItem* items,
                  const ColorRGBAf& tint, bool linear)
{
    const ColorRGBA32 tintBytes = ColorRGBA32::FromColorRGBA(tint);
    const float t[4] = {tintBytes.r / 255.0f, tintBytes.g / 255.0f, tintBytes.b / 255.0f, tintBytes.a / 255.0f};
    const float inf = std::numeric_limits<float>::infinity();
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    int32_t i = 0;
    while (i < count)
    {
        const CanvasRenderInstruction& head = sorted[i];
        if (head.isNestedCanvas)
        {
            // A nested canvas gets a group without sheets, which keeps its place in the drawing
            // order and splits the batches around it. Its draw item stays invalid, so the writer
            // skips it.
            set.groups.push_back({true, head.material, set.sheetCount, 0});
            items[i] = CanvasDrawItem();
            ++i;
            continue;
        }
        CanvasBatchGroup group{false, head.material, set.sheetCount, 0};
        while (i < count && !sorted[i].isNestedCanvas && sorted[i].material == group.material)
        {
            const CanvasRenderInstruction& first = sorted[i];
            CanvasBatchSheet& sheet = TakeSheet(set);
            ShaderPropertySheet& props = *sheet.propertySheet;
            props.SetTextureByID(PropertyName(0), static_cast<int32_t>(first.texture), 2, 0);
            props.SetVector(PropertyName(1), first.texelSize, 0);
            props.SetTextureByID(PropertyName(2), static_cast<int32_t>(first.alphaTexture), 2, 0);
            const float sampleAdd[4] = {first.alphaOnlyTexture ? 1.0f : 0.0f, first.alphaOnlyTexture ? 1.0f : 0.0f,
                                        first.alphaOnlyTexture ? 1.0f : 0.0f, 0.0f};
            props.SetVector(PropertyName(3), sampleAdd, 0);
            props.SetFloat(PropertyName(4), 0, first.clipEnabled ? 1.0f : 0.0f);
            // With clipping off the rectangle is infinite. With it on, position and size become
            // two corners: (10, 20, 100, 50) is stored as (10, 20, 110, 70).
            float clip[4] = {-inf, -inf, inf, inf};
            if (first.clipEnabled)
            {
                clip[0] = first.clipRect[0];
                clip[1] = first.clipRect[1];
                clip[2] = first.clipRect[0] + first.clipRect[2];
                clip[3] = first.clipRect[1] + first.clipRect[3];
            }
            props.SetVector(PropertyName(5), clip, 0);
            sheet.topology = 0;
            // Two bytes per index. After a first sheet of 4 vertices and 6 indices, the next one
            // starts at byte 12 with base vertex 4.
            sheet.firstIndexByte = static_cast<int32_t>(2 * indexTotal);
            sheet.baseVertex = static_cast<int32_t>(vertexTotal);
            sheet.firstVertex = 0;
            uint32_t sheetVertices = 0;
            // Indices are 16-bit and relative to the sheet's base vertex.
            while (i < count && (sheetVertices == 0 || (SameSheet(first, sorted[i]) &&
                                                        sheetVertices + sorted[i].subMesh.vertexCount <= 65535)))
            {
                const CanvasRenderInstruction& in = sorted[i];
                CanvasDrawItem& item = items[i];
                item.meshData = in.meshData;
                item.firstVertex = static_cast<int32_t>(in.subMesh.firstVertex);
                item.vertexCount = static_cast<int32_t>(in.subMesh.vertexCount);
                item.firstIndexByte = in.subMesh.firstByte;
                item.indexCount = in.subMesh.indexCount;
                item.matrix = in.matrix;
                item.sheetBaseVertex = sheet.baseVertex;
                item.valid = true;
                // In linear colour space the tint and the element colour are each converted before
                // they are multiplied, because the curve is not linear and converting the product
                // would differ. Alpha is not converted in either case, and the group alpha acts on
                // it alone.
                for (int c = 0; c < 3; ++c)
                    item.color[c] =
                        linear ? CanvasGammaToLinear(t[c]) * CanvasGammaToLinear(in.color[c]) : t[c] * in.color[c];
                item.color.a = t[3] * in.color.a * in.groupAlpha;
                vertexTotal += in.subMesh.vertexCount;
                indexTotal += static_cast<uint32_t>(in.subMesh.indexCount);
                sheetVertices += in.subMesh.vertexCount;
                set.bounds.Encapsulate(in.canvasBounds);
                ++i;
            }
            // Both counts are the growth of the running totals since the sheet began: if it
            // started at byte 12 and the index total is now 18, it holds 18 - 6 = 12 indices.
            sheet.indexCount = static_cast<int32_t>(indexTotal) - sheet.firstIndexByte / 2;
            sheet.vertexCount = static_cast<int32_t>(vertexTotal) - sheet.baseVertex;
            ++group.sheetCount;
        }
        set.groups.push_back(group);
    }
}

namespace
{
// Reads up to three floats. A channel that is absent or not stored as format 0 gives the fallback,
// and a channel with fewer than three components takes the missing ones from it, so a
// two-component position gets the fallback's z.
Vector3f ReadFloat3(const VertexData& data, int32_t channel, uint32_t vertex, const Vector3f& fallback)
{
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.dimension == 0 || info.format != 0)
        return fallback;
    const StridedPointer it = data.GetChannelIterator(channel, vertex);
    float v[4] = {fallback.x, fallback.y, fallback.z, 0.0f};
    std::memcpy(v, it.pointer, sizeof(float) * std::min<uint32_t>(info.dimension, 3));
    return Vector3f(v[0], v[1], v[2]);
}

// Leaves the output untouched where the channel is absent or not stored as format 0, and
// overwrites only the components the mesh has. The caller must therefore fill in its defaults
// first.
void ReadFloats(const VertexData& data, int32_t channel, uint32_t vertex, float* out, int32_t n)
{
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.dimension == 0 || info.format != 0)
        return;
    const StridedPointer it = data.GetChannelIterator(channel, vertex);
    std::memcpy(out, it.pointer, sizeof(float) * std::min<int32_t>(info.dimension, n));
}

// Gives white when the mesh has no colours or stores them in a form not handled here, so that the
// multiplication by the item's colour leaves that colour as it is.
ColorRGBAf ReadColor(const VertexData& data, uint32_t vertex)
{
    const ChannelInfo& info = data.GetChannel(kChannelColor);
    if (info.dimension == 0)
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    const StridedPointer it = data.GetChannelIterator(kChannelColor, vertex);
    if (info.format == 2 && info.dimension == 4)
        return ColorRGBAf(it.pointer[0] / 255.0f, it.pointer[1] / 255.0f, it.pointer[2] / 255.0f,
                          it.pointer[3] / 255.0f);
    float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (info.format == 0)
        std::memcpy(v, it.pointer, sizeof(float) * std::min<uint32_t>(info.dimension, 4));
    // Float colours pass through the 32-bit form, as stored colours do.
    const ColorRGBA32 packed = ColorRGBA32::FromColorRGBA(ColorRGBAf(v[0], v[1], v[2], v[3]));
    return ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f);
}
} // namespace

// Writes the items one after another into the mapped buffers. False means that the buffers were
// not mapped; running out of room ends the loop early but still returns true. The items must come
// in the order BuildBatches filled them, and stride and mask must belong together, since the
// offsets are worked out from the mask again.
bool WriteCanvasGeometryItems(const CanvasDrawItem* items, int32_t count, void* vertexData, uint32_t vertexCapacity,
                              uint16_t* indexData, uint32_t indexCapacity, int32_t stride, uint32_t mask, bool linear)
{
    if (vertexData == nullptr || indexData == nullptr)
        return false;
    int32_t offsets[kChannelCount];
    ChannelOffsets(mask, offsets);
    uint8_t* vertexBytes = static_cast<uint8_t*>(vertexData);
    uint32_t runningVertex = 0;
    uint32_t runningIndex = 0;
    for (int32_t n = 0; n < count; ++n)
    {
        const CanvasDrawItem& item = items[n];
        if (!item.valid || item.meshData == nullptr)
            continue;
        const uint32_t vertexCount = static_cast<uint32_t>(std::max(item.vertexCount, 0));
        const uint32_t indexCount = static_cast<uint32_t>(std::max(item.indexCount, 0));
        if (runningVertex + vertexCount > vertexCapacity || runningIndex + indexCount > indexCapacity)
            break; // the totals the buffers were sized for were stale
        const SharedMeshData& mesh = *item.meshData;
        const VertexData& data = mesh.m_VertexData;
        const uint32_t firstVertex = static_cast<uint32_t>(item.firstVertex);
        // A sub-mesh reaching past the mesh's data is drawn as nothing: its
        // room is filled with zero vertices and degenerate indices.
        const bool verticesInMesh = uint64_t(firstVertex) + vertexCount <= mesh.GetVertexCount();
        const bool indicesInMesh =
            item.firstIndexByte >= 0 && uint64_t(item.firstIndexByte) / 2 + indexCount <= mesh.GetIndexCount();
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            uint8_t* out = vertexBytes + size_t(runningVertex + v) * size_t(stride);
            if (!verticesInMesh)
            {
                std::memset(out, 0, size_t(stride));
                continue;
            }
            const uint32_t source = firstVertex + v;
            const Vector3f p = item.matrix.MultiplyPoint3(ReadFloat3(data, kChannelPosition, source, Vector3f()));
            std::memcpy(out + offsets[kChannelPosition], &p, 12);
            if (offsets[kChannelNormal] >= 0)
            {
                const Vector3f nrm = item.matrix.MultiplyVector3(ReadFloat3(data, kChannelNormal, source, Vector3f()));
                std::memcpy(out + offsets[kChannelNormal], &nrm, 12);
            }
            ColorRGBAf c = ReadColor(data, source);
            // The mesh colour needs its own conversion here, because item.color was already made
            // linear in BuildBatches.
            if (linear)
                for (int k = 0; k < 3; ++k)
                    c[k] = CanvasGammaToLinear(c[k]);
            const ColorRGBA32 packed = ColorRGBA32::FromColorRGBA(
                ColorRGBAf(c.r * item.color.r, c.g * item.color.g, c.b * item.color.b, c.a * item.color.a));
            std::memcpy(out + offsets[kChannelColor], &packed, 4);
            for (int32_t uv = kChannelTexCoord0; uv <= kChannelTexCoord3; ++uv)
            {
                if (offsets[uv] < 0)
                    continue;
                float t[2] = {0.0f, 0.0f};
                ReadFloats(data, uv, source, t, 2);
                std::memcpy(out + offsets[uv], t, 8);
            }
            if (offsets[kChannelTangent] >= 0)
            {
                // The default tangent for meshes without one. The matrix turns the first three
                // components; the fourth is a sign and is copied through.
                float t[4] = {1.0f, 0.0f, 0.0f, -1.0f};
                ReadFloats(data, kChannelTangent, source, t, 4);
                const Vector3f xyz = item.matrix.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
                const float tangent[4] = {xyz.x, xyz.y, xyz.z, t[3]};
                std::memcpy(out + offsets[kChannelTangent], tangent, 16);
            }
        }
        const uint16_t* source = indicesInMesh ? mesh.GetIndices() + item.firstIndexByte / 2 : nullptr;
        // The item's first vertex relative to its sheet. If the item starts at vertex 8 in a sheet
        // with base vertex 4, local is 4, and a source index of firstVertex + 2 is written as 6.
        // The 16-bit cast below relies on the 65535-vertex limit that BuildBatches applies when it
        // joins items.
        const uint32_t local = runningVertex - static_cast<uint32_t>(item.sheetBaseVertex);
        for (uint32_t k = 0; k < indexCount; ++k)
        {
            uint32_t relative = 0;
            if (source != nullptr && verticesInMesh)
            {
                const uint32_t i = source[k];
                // An index outside the item's own vertices would address
                // another element's (or unwritten) vertices.
                if (i >= firstVertex && i - firstVertex < vertexCount)
                    relative = i - firstVertex;
            }
            indexData[runningIndex + k] = static_cast<uint16_t>(local + relative);
        }
        // Moves on by the full counts even when the item was filled with zeros, because
        // BuildBatches counted them too; otherwise all later items would miss their sheets'
        // ranges.
        runningVertex += vertexCount;
        runningIndex += indexCount;
    }
    return true;
}

namespace
{
// Everything one geometry write needs, on the heap because it outlives the call that schedules it.
// The task owns the build result, and WriteCanvasGeometry frees both. The batch set is borrowed
// and must stay in place until WaitGeometry has returned.
struct GeometryTask
{
    GeometryJob job; // first: the device hands the body a pointer to it
    GeometryJobOutput output;
    JobSyncPoint buildSync;
    CanvasBuildResult* result = nullptr;
    CanvasBatchSet* batchSet = nullptr;
    bool linear = false;
    int32_t stride = 0;
    uint32_t channelMask = 0;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
};

struct BatchJob
{
    ColorRGBAf tint;
    CanvasBuildResult* result = nullptr;
    CanvasBatchSet* batchSet = nullptr;
    bool linear = false;
};

// Runs once the sorted instructions are ready and frees its own BatchJob.
void BuildBatchesJob(void* data)
{
    BatchJob* job = static_cast<BatchJob*>(data);
    CanvasBuildResult& result = *job->result;
    result.drawItems.assign(result.sorted.size(), CanvasDrawItem());
    BuildBatches(*job->batchSet, result.sorted.data(), static_cast<int32_t>(result.sorted.size()),
                 result.drawItems.data(), job->tint, job->linear);
    // The mesh references now belong to the draw items. Instructions left in the list would have
    // ReleaseDrawItems give the same references back a second time.
    std::vector<CanvasRenderInstruction>().swap(result.sorted);
    delete job;
}

// Gives back the mesh references taken in ScheduleBatchBuild, which kept the vertex and index data
// alive while the jobs read it.
void ReleaseDrawItems(CanvasBuildResult& result)
{
    for (CanvasDrawItem& item : result.drawItems)
        if (item.valid && item.meshData != nullptr)
            item.meshData->UnrefAndDelete();
    // Instructions that never reached a draw item (a build cut short) still
    // hold their reference.
    for (CanvasRenderInstruction& in : result.sorted)
        if (in.meshData != nullptr)
            in.meshData->UnrefAndDelete();
}

// The device's geometry callback and the last step of a build.
void WriteCanvasGeometry(void* jobs, uint32_t)
{
    GeometryTask* task = reinterpret_cast<GeometryTask*>(static_cast<GeometryJob*>(jobs));
    // The device may start this before the batch job is done, and the draw items do not exist
    // until then.
    if (task->buildSync.group != nullptr)
        WaitJobSyncPointKeep(task->buildSync);
    CanvasBuildResult& result = *task->result;
    const bool wrote = WriteCanvasGeometryItems(result.drawItems.data(), static_cast<int32_t>(result.drawItems.size()),
                                                task->output.vertexData, task->vertexCapacity,
                                                static_cast<uint16_t*>(task->output.indexData), task->indexCapacity,
                                                task->stride, task->channelMask, task->linear);
    // A build without draw items needs no memory, so a missing buffer does not count as a failure
    // then. The flag is atomic because WaitGeometry picks it up on another thread.
    if (!wrote && !result.drawItems.empty())
        task->batchSet->geometryMissing.store(true);
    ReleaseDrawItems(result);
    delete task->result;
    delete task;
}

// Drops this holder's reference and clears the pointer, so a second call does nothing; other
// holders keep the buffer.
void ReleaseBuffer(SharedGfxBuffer*& holder)
{
    if (holder != nullptr)
        holder->UnrefAndDelete();
    holder = nullptr;
}

// Keeps the present buffer if nobody else holds it and it is large enough, so a canvas that
// shrinks does not reallocate: a 96-byte buffer serves a request for 72 bytes but not one for 120.
// A shared buffer is replaced, since overwriting it would change what the other holder draws. If
// creation fails the holder stays null, which ScheduleBatchBuild checks.
void PrepareBuffer(GfxDevice& device, SharedGfxBuffer*& holder, uint64_t size, uint32_t kind)
{
    if (size == 0)
        return;
    if (holder != nullptr && holder->GetRefCount() == 1 && holder->m_Buffer != nullptr &&
        holder->m_Buffer->GetDesc().size >= size)
        return;
    ReleaseBuffer(holder);
    GfxBufferDesc desc;
    desc.size = size;
    desc.kind = kind;
    desc.usage = 1;
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr, 0);
    if (buffer != nullptr)
        holder = new SharedGfxBuffer(buffer);
}

// Settles the vertex layout before the buffers, because the vertex buffer's size depends on the
// stride.
void PrepareCanvasBuffers(GfxDevice& device, CanvasBatchSet& set, uint32_t vertexTotal, uint32_t indexTotal,
                          int32_t flags)
{
    set.channelMask = CanvasChannelMask(flags);
    ChannelInfo channels[kChannelCount];
    set.vertexStride =
        static_cast<int32_t>(BuildDefaultChannelLayout(set.channelMask, kDefaultChannelFormats, channels));
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(channels);
    set.vertexDeclaration =
        format != nullptr ? format->GetVertexDeclaration(device, set.channelMask, nullptr, false) : nullptr;
    if (vertexTotal != 0)
        PrepareBuffer(device, set.vertexBuffer, uint64_t(set.vertexStride) * vertexTotal, kGfxBufferVertex);
    if (indexTotal != 0)
        PrepareBuffer(device, set.indexBuffer, uint64_t(2) * indexTotal, kGfxBufferIndex);
}
} // namespace

// Starts a build and returns without waiting for it. The totals must cover all the geometry of the
// entries, as they set both the buffer sizes and the limits at which the writer stops.
void ScheduleBatchBuild(GfxDevice& device, CanvasBatchSet& set, const CanvasElementEntry* entries, int32_t entryCount,
                        uint32_t vertexTotal, uint32_t indexTotal, const CanvasBuildOptions& options, float alpha)
{
    // An earlier build may still be writing to the set, so it has to end before the set is
    // cleared.
    WaitGeometry(device, set);
    set.groups.clear();
    set.sheetCount = 0;
    set.bounds.Reset();
    PrepareCanvasBuffers(device, set, vertexTotal, indexTotal, options.shaderChannelFlags);
    // With nothing to draw, or no buffer to write to, the set is left with no groups and no
    // sheets.
    if (entryCount <= 0 || vertexTotal == 0 || indexTotal == 0 || set.vertexBuffer == nullptr ||
        set.indexBuffer == nullptr)
        return;
    // Rounds the alpha to a whole 8-bit step: 0.5 gives 128 / 255.
    const float alphaByte = std::floor(alpha * 255.0f + 0.5f);
    const ColorRGBAf tint(1.0f, 1.0f, 1.0f, alphaByte / 255.0f);
    CanvasBuildResult* result = new CanvasBuildResult();
    // One reference per instruction an entry yields; each instruction gives
    // its own back (invalid ones at once, drawn ones after the write).
    for (int32_t e = 0; e < entryCount; ++e)
    {
        if (entries[e].meshData == nullptr)
            continue;
        // Has to equal the number of instructions the gather step makes from the entry, or
        // references would leak or be given back too often. A count of 0 is treated as 1. The
        // references are taken before any job is scheduled, so the mesh data cannot go away in
        // between.
        const int32_t yields = std::clamp(entries[e].subMeshCount, 1, kCanvasMaxSubMeshes);
        for (int32_t k = 0; k < yields; ++k)
            entries[e].meshData->AddRef();
    }
    const JobSyncPoint sorted =
        ScheduleGatherAndSort(entries, entryCount, result, options.screenSpace, options.bucketNormalizedSize,
                              options.bucketHint, options.isMaterialAlive);
    const bool linear = QueryActiveColorSpace() == 1;
    BatchJob* batch = new BatchJob{tint, result, &set, linear};
    // Runs after the sort, so waiting on buildSync covers the gathering and sorting as well.
    SubmitJobAfter(set.buildSync, BuildBatchesJob, batch, sorted, 0);

    // The handle stays with the set from build to build and is returned in ReleaseBatchSet.
    if (set.geometryTask == 0)
        set.geometryTask = TaskHandles().Take();
    GeometryTask* task = new GeometryTask();
    // Must follow SubmitJobAfter, which fills in the sync point copied here.
    task->buildSync = set.buildSync;
    task->result = result;
    task->batchSet = &set;
    task->linear = linear;
    task->stride = set.vertexStride;
    task->channelMask = set.channelMask;
    task->vertexCapacity = vertexTotal;
    task->indexCapacity = indexTotal;
    task->job.index = set.geometryTask;
    task->job.output = &task->output;
    task->job.vertexBuffer = set.vertexBuffer->m_Buffer;
    task->job.vertexOffset = 0;
    task->job.vertexSize = size_t(set.vertexStride) * vertexTotal;
    task->job.indexBuffer = set.indexBuffer->m_Buffer;
    task->job.indexOffset = 0;
    task->job.indexSize = size_t(2) * indexTotal;
    // From here on the task and the result belong to the callback and may already be freed; do not
    // touch them after this call.
    device.ScheduleGeometryJobs(WriteCanvasGeometry, &task->job, 1);
}

// Ends the CPU build first and the device's write second. It can be called when nothing is
// pending, as the null group and the zero handle are skipped.
void WaitGeometry(GfxDevice& device, CanvasBatchSet& set)
{
    if (set.buildSync.group != nullptr)
        WaitJobSyncPoint(set.buildSync);
    if (set.geometryTask != 0)
        device.EndGeometryJob(set.geometryTask);
    // Tested after both waits, because the callback may set the flag right up to its end. The
    // exchange also clears it for the next build.
    if (set.geometryMissing.exchange(false))
    {
        static std::atomic<bool> s_Logged{false};
        if (!s_Logged.exchange(true))
            VELTO_LOG_ERROR("Canvas: the device mapped no memory for the canvas geometry; the canvas draws nothing "
                            "this frame");
        // The buffers were not filled, so drawing the sheets would show old or undefined contents.
        set.groups.clear();
        set.sheetCount = 0;
    }
}

// Returns the set to its empty state, from which ScheduleBatchBuild can start again. The wait
// comes first because the jobs hold pointers to the set and its sheets.
void ReleaseBatchSet(GfxDevice& device, CanvasBatchSet& set)
{
    WaitGeometry(device, set);
    // Goes through the whole pool and not just the first sheetCount sheets, since unused ones from
    // larger builds hold property sheets too.
    for (CanvasBatchSheet& sheet : set.sheets)
        if (sheet.propertySheet != nullptr)
            sheet.propertySheet->UnrefAndDelete();
    std::vector<CanvasBatchSheet>().swap(set.sheets);
    std::vector<CanvasBatchGroup>().swap(set.groups);
    set.sheetCount = 0;
    // Follows the wait at the top, so the job under this handle has ended before another canvas
    // can take it. Zeroing the field keeps a second release from returning it twice.
    if (set.geometryTask != 0)
        TaskHandles().Give(set.geometryTask);
    set.geometryTask = 0;
    ReleaseBuffer(set.vertexBuffer);
    ReleaseBuffer(set.indexBuffer);
    set.bounds.Reset();
}
