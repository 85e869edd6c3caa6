/*
 * Turns a sprite rectangle and a target size into the quads of a sliced or tiled mesh.
 * GenerateSlicedSpriteMesh runs the sequence: cut both axes into cells, count the tiles, resize
 * the buffers, then submit a job that fills them. Counting and writing both take their tile
 * numbers from ComputeTileAxis, so a change to the tiling rule belongs there, or the counts stop
 * matching what the job writes. When the counts are zero or over the limits, one plain quad is
 * written at once instead. The mesh reference passed in is used up on either path.
 */
#include "Runtime/renderers/SpriteSlicing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/Sprite.h"

namespace
{
// One band (border, centre or border) along one axis, with its length in the sprite and in the
// drawn area, both in units.
struct SliceSpan
{
    float source = 0.0f;
    float destination = 0.0f;
};

// A band that survived KeepSpans, with its start on both sides measured from the low edge.
struct KeptSpan
{
    // Position among the three bands before any were dropped, so a cell still knows its place in
    // the full grid.
    int32_t index = 0;
    float sourceStart = 0.0f;
    float destinationStart = 0.0f;
    SliceSpan extent;
};

// Drops bands that are empty on either side and gives the rest their starts as running sums. Bands
// {1,1}, {2,4}, {1,1} (source, destination) start at 0, 1, 3 in the sprite and at 0, 1, 5 in the
// drawn area.
int32_t KeepSpans(const SliceSpan spans[3], KeptSpan kept[3])
{
    int32_t count = 0;
    float source = 0.0f;
    float destination = 0.0f;
    for (int32_t i = 0; i < 3; ++i)
    {
        if (spans[i].source > 0.0f && spans[i].destination > 0.0f)
            kept[count++] = KeptSpan{i, source, destination, spans[i]};
        // The source start moves on even past a dropped band. With bands {1,0.5}, {2,-1}, {1,0.5}
        // the centre goes, yet the last band still reads the sprite from 3 while it lands at 0.5.
        // The clamp to zero keeps the negative centre from pulling it back.
        source += std::max(spans[i].source, 0.0f);
        destination += std::max(spans[i].destination, 0.0f);
    }
    return count;
}

// Tiles along one axis and the size of one tile.
struct TileAxis
{
    float count = 1.0f; // fractional for continuous tiling
    float size = 0.0f;
};

// Outside tiled mode one tile covers the whole destination, which is how sliced cells stretch.
// Continuous tiling keeps the source size and lets the count be fractional: 5 units over a 2-unit
// source give 2.5 tiles of size 2.
TileAxis ComputeTileAxis(int32_t drawMode, bool adaptive, float threshold, float source, float destination)
{
    if (drawMode != kSpriteDrawTiled || source <= 0.0f)
        return TileAxis{1.0f, destination};
    const float q = destination / source;
    if (adaptive)
    {
        const float whole = std::floor(q);
        const float n = std::max(1.0f, whole + ((q - whole) > source * threshold ? 1.0f : 0.0f));
        // Adaptive tiles are whole in number and stretch to fill the cell exactly: two tiles over
        // 5 units are 2.5 wide each. The minimum of one above also keeps this division away from
        // zero when the cell is shorter than its source.
        return TileAxis{n, destination / n};
    }
    return TileAxis{q, source};
}

// Quads needed along the axis. A continuous count of 2.5 takes 3 quads, the last one cut short;
// adaptive and sliced counts are already whole.
float LoopCount(const TileAxis& axis, bool adaptive, int32_t drawMode)
{
    return drawMode == kSpriteDrawTiled && !adaptive ? std::ceil(axis.count) : axis.count;
}

// One quad over the full size, without borders, written on the calling thread. It replaces the
// buffers and submeshes entirely, so nothing of an earlier layout remains.
void WriteFallbackQuad(SharedMeshData& mesh, const Vector2f& origin, const Vector2f& size, const Vector4f& uv)
{
    ResizeSpriteVertexData(mesh, 4);
    ResizeSpriteIndexBuffer(mesh, 6);
    const StridedPointer positions = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    const StridedPointer uvs = mesh.m_VertexData.GetChannelIterator(kChannelTexCoord0, 0);
    // Corners run bottom left, top left, top right, bottom right, each as x, y, u, v. The index
    // list below depends on this order.
    const float corners[4][4] = {{origin.x, origin.y, uv.x, uv.y},
                                 {origin.x, origin.y + size.y, uv.x, uv.w},
                                 {origin.x + size.x, origin.y + size.y, uv.z, uv.w},
                                 {origin.x + size.x, origin.y, uv.z, uv.y}};
    if (positions.pointer != nullptr && uvs.pointer != nullptr)
    {
        for (uint32_t v = 0; v < 4; ++v)
        {
            const float p[3] = {corners[v][0], corners[v][1], 0.0f};
            std::memcpy(positions.pointer + uint64_t(v) * positions.stride, p, sizeof(p));
            std::memcpy(uvs.pointer + uint64_t(v) * uvs.stride, &corners[v][2], 2 * sizeof(float));
        }
    }
    static const uint16_t kQuad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), kQuad, sizeof(kQuad));
    mesh.m_SubMeshes.Clear();
    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.triangleIndexCount = 6;
    subMesh.vertexCount = 4;
    mesh.m_SubMeshes.PushBack(subMesh);
}

// The texture coordinates of the sprite rectangle's corners (the full range
// when the texture does not resolve).
Vector4f SpriteCornerUVs(const Sprite& sprite)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    const Texture2D* texture = rd.ResolveTexture();
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float p = sprite.m_PixelsToUnits;
    const float w = sprite.m_Rect.width;
    const float h = sprite.m_Rect.height;
    // Opposite corners of the rectangle in units relative to the pivot: 100 x 50 pixels at 100
    // pixels per unit with a centred pivot give (-0.5, -0.25) and (0.5, 0.25).
    float points[2][3] = {{-(sprite.m_Pivot.x * w) / p, -(sprite.m_Pivot.y * h) / p, 0.0f},
                          {(w - sprite.m_Pivot.x * w) / p, (h - sprite.m_Pivot.y * h) / p, 0.0f}};
    float uvs[2][2] = {};
    GenerateSpriteUVs(StridedPointer{reinterpret_cast<uint8_t*>(uvs), sizeof(uvs[0])}, 2,
                      StridedPointer{reinterpret_cast<uint8_t*>(points), sizeof(points[0])}, *texture, sprite.m_Pivot,
                      sprite.m_Rect, rd.uvTransform, rd.textureRect, rd.textureRectOffset,
                      SpritePackingRotation(rd.settingsRaw));
    // Low corner first, then high corner, the order in which uvRect and the fallback quad read it.
    return Vector4f(uvs[0][0], uvs[0][1], uvs[1][0], uvs[1][1]);
}
} // namespace

int32_t ComputeNineSliceCells(const Vector4f& border, const Vector2f& origin, const Vector2f& size,
                              const Vector2f& spriteSize, SlicedSpriteCell cells[9])
{
    const float l = border.x, b = border.y, r = border.z, t = border.w;
    const float ax = std::fabs(size.x);
    const float ay = std::fabs(size.y);
    // Borders that do not fit shrink together in proportion. Borders of 1 and 1 in a width of 1
    // get the factor 0.5 and meet in the middle. As ax is never negative, the division runs only
    // when the border sum is above zero.
    const float kx = l + r > ax ? ax / (l + r) : 1.0f;
    const float ky = b + t > ay ? ay / (b + t) : 1.0f;
    // The centre takes what the borders leave. It turns negative when they were shrunk, and
    // KeepSpans then drops it.
    const SliceSpan columns[3] = {{l, l * kx}, {spriteSize.x - l - r, ax - l - r}, {r, r * kx}};
    const SliceSpan rows[3] = {{b, b * ky}, {spriteSize.y - b - t, ay - b - t}, {t, t * ky}};
    KeptSpan keptColumns[3];
    KeptSpan keptRows[3];
    const int32_t columnCount = KeepSpans(columns, keptColumns);
    const int32_t rowCount = KeepSpans(rows, keptRows);
    // Cells are laid out from low to high using the absolute size, so a negative size has to move
    // the start. With size -4 and pivot 0.5 the origin is 2, and the shift of -4 makes the cells
    // cover -2 to 2.
    const float shiftX = size.x < 0.0f ? size.x : 0.0f;
    const float shiftY = size.y < 0.0f ? size.y : 0.0f;
    int32_t count = 0;
    for (int32_t row = 0; row < rowCount; ++row)
    {
        for (int32_t column = 0; column < columnCount; ++column)
        {
            const KeptSpan& c = keptColumns[column];
            const KeptSpan& rr = keptRows[row];
            SlicedSpriteCell& cell = cells[count++];
            cell.index = c.index + 3 * rr.index;
            cell.sourcePosition = Vector2f(c.sourceStart, rr.sourceStart);
            cell.sourceSize = Vector2f(c.extent.source, rr.extent.source);
            cell.destinationPosition =
                Vector2f(origin.x + c.destinationStart + shiftX, origin.y + rr.destinationStart + shiftY);
            cell.destinationSize = Vector2f(c.extent.destination, rr.extent.destination);
        }
    }
    return count;
}

// Sums four vertices and six indices per quad in 64 bits, so that an oversized request can still
// be compared with the limits before it is narrowed.
SlicedSpriteCounts CountSlicedSpriteGeometry(float threshold, int32_t drawMode, bool adaptive,
                                             const SlicedSpriteCell* cells, int32_t count)
{
    SlicedSpriteCounts counts;
    for (int32_t i = 0; i < count; ++i)
    {
        if (drawMode != kSpriteDrawTiled)
        {
            counts.vertices += 4;
            counts.indices += 6;
            continue;
        }
        const SlicedSpriteCell& cell = cells[i];
        const TileAxis x = ComputeTileAxis(drawMode, adaptive, threshold, cell.sourceSize.x, cell.destinationSize.x);
        const TileAxis y = ComputeTileAxis(drawMode, adaptive, threshold, cell.sourceSize.y, cell.destinationSize.y);
        // The product is taken in double because two large float counts could overflow float.
        const double tiles = double(LoopCount(x, adaptive, drawMode)) * double(LoopCount(y, adaptive, drawMode));
        // A huge request saturates rather than wrapping (the caller refuses
        // it); a non-number from stored data counts nothing.
        const double capped = tiles >= 0.0 ? std::min(tiles, 1e15) : 0.0;
        counts.vertices += static_cast<uint64_t>(4.0 * capped);
        counts.indices += static_cast<uint64_t>(6.0 * capped);
    }
    return counts;
}

// Fills buffers that were already sized for the counted geometry and never resizes them. Vertices
// and indices are appended cell by cell, k and j being the next free places.
void BuildSlicedSpriteMeshJob(SlicedSpriteJobData& job)
{
    SharedMeshData& mesh = *job.mesh;
    const StridedPointer positions = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    const StridedPointer uvs = mesh.m_VertexData.GetChannelIterator(kChannelTexCoord0, 0);
    if (positions.pointer == nullptr || uvs.pointer == nullptr)
        return;
    // Limits come from the mesh itself, so the check below holds against what was really
    // allocated.
    const uint32_t vertexLimit = mesh.GetVertexCount();
    const uint32_t indexLimit = mesh.GetIndexCount();
    uint16_t* indices = mesh.GetIndices();
    const float du = job.uvRect.z - job.uvRect.x;
    const float dv = job.uvRect.w - job.uvRect.y;
    const Vector2f s = job.spriteSize;
    uint32_t k = 0;
    uint32_t j = 0;
    for (int32_t c = 0; c < job.cellCount; ++c)
    {
        const SlicedSpriteCell& cell = job.cells[c];
        const TileAxis ax = ComputeTileAxis(job.drawMode, job.adaptive, job.adaptiveThreshold, cell.sourceSize.x,
                                            cell.destinationSize.x);
        const TileAxis ay = ComputeTileAxis(job.drawMode, job.adaptive, job.adaptiveThreshold, cell.sourceSize.y,
                                            cell.destinationSize.y);
        const float nx = job.drawMode == kSpriteDrawTiled ? ax.count : 1.0f;
        const float ny = job.drawMode == kSpriteDrawTiled ? ay.count : 1.0f;
        const float tw = ax.size;
        const float th = ay.size;
        // Same rounding as LoopCount, needed here to know how many quads the loops below will
        // write.
        const float loopsX = job.drawMode == kSpriteDrawTiled && !job.adaptive ? std::ceil(nx) : nx;
        const float loopsY = job.drawMode == kSpriteDrawTiled && !job.adaptive ? std::ceil(ny) : ny;
        const double needV = double(k) + 4.0 * double(loopsX) * double(loopsY);
        const double needI = double(j) + 6.0 * double(loopsX) * double(loopsY);
        // Tested before the cell writes anything, so no write passes the end of either buffer. The
        // clamps in the message keep the conversion to int in range.
        if (needV > vertexLimit || needI > indexLimit)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Only allocated %d,%d but needs %d, %d for Sprite tiling generation", int(vertexLimit),
                            int(indexLimit), int(std::min(needV, 2e9)), int(std::min(needI, 2e9)));
            return;
        }
        // Maps the cell's part of the sprite linearly into uvRect. With u from 0 to 1 and a sprite
        // 4 wide, a cell starting at 1 with width 2 reads u from 0.25 to 0.75. Each tile of the
        // cell repeats this range.
        const float cu0 = job.uvRect.x + du * cell.sourcePosition.x / s.x;
        const float cv0 = job.uvRect.y + dv * cell.sourcePosition.y / s.y;
        const float cu1 = job.uvRect.x + du * (cell.sourcePosition.x + cell.sourceSize.x) / s.x;
        const float cv1 = job.uvRect.y + dv * (cell.sourcePosition.y + cell.sourceSize.y) / s.y;
        const Vector2f d = cell.destinationPosition;
        // Comparing with the fractional count makes the loop run once more for the remainder: 2.5
        // gives rows 0, 1 and 2.
        for (int32_t row = 0; float(row) < ny; ++row)
        {
            // Share of the tile that is shown: 1 for full tiles, the remainder for the last one.
            // For a count of 2.5 the last row gets 0.5. Adaptive tiles are never cut.
            const float f = ny - float(row) > 1.0f ? 1.0f : (job.adaptive ? 1.0f : ny - float(row));
            const float vTop = cv1 * f + cv0 * (1.0f - f);
            for (int32_t col = 0; float(col) < nx; ++col)
            {
                const float kk = nx - float(col) > 1.0f ? 1.0f : (job.adaptive ? 1.0f : nx - float(col));
                // A cut tile also cuts its texture range, so the image is cropped and not
                // squeezed: with u from 0.25 to 0.75 and half a tile, the right edge reads 0.5.
                const float uRight = cu1 * kk + cu0 * (1.0f - kk);
                const float quad[4][5] = {
                    {d.x + float(col) * tw, d.y + float(row) * th, 0.0f, cu0, cv0},
                    {d.x + (float(col) + kk) * tw, d.y + float(row) * th, 0.0f, uRight, cv0},
                    {d.x + (float(col) + kk) * tw, d.y + (float(row) + f) * th, 0.0f, uRight, vTop},
                    {d.x + float(col) * tw, d.y + (float(row) + f) * th, 0.0f, cu0, vTop},
                };
                for (uint32_t v = 0; v < 4; ++v)
                {
                    std::memcpy(positions.pointer + uint64_t(k + v) * positions.stride, quad[v], 3 * sizeof(float));
                    std::memcpy(uvs.pointer + uint64_t(k + v) * uvs.stride, &quad[v][3], 2 * sizeof(float));
                }
                // Fits 16 bits because at most 65534 vertices are scheduled; four per quad puts
                // the last possible base at 65528.
                const uint16_t base = static_cast<uint16_t>(k);
                // Both triangles run clockwise in x and y, like those of the fallback quad,
                // although the corners are stored in a different order.
                const uint16_t six[6] = {base, uint16_t(base + 2), uint16_t(base + 1),
                                         base, uint16_t(base + 3), uint16_t(base + 2)};
                std::memcpy(indices + j, six, sizeof(six));
                k += 4;
                j += 6;
            }
        }
    }
}

// Job entry point. The mesh reference goes only after the writing is done, and the job data,
// allocated by GenerateSlicedSpriteMesh, is freed here under the same label.
void RunSlicedSpriteMeshJob(void* data)
{
    auto* job = static_cast<SlicedSpriteJobData*>(data);
    BuildSlicedSpriteMeshJob(*job);
    job->mesh->UnrefAndDelete();
    VELTO_DELETE(job, kMemTempJobAlloc);
}

bool GenerateSlicedSpriteMesh(JobSyncPoint& syncPoint, SharedMeshData* mesh, const Vector2f& size, int32_t drawMode,
                              bool adaptive, const Sprite& sprite, float adaptiveThreshold)
{
    // Readers of the mesh wait on syncPoint; a new size must not be applied
    // under a running job.
    WaitJobSyncPoint(syncPoint);
    // Border and rectangle are stored in pixels while size is in units, so both are converted
    // before they are mixed.
    const float p = sprite.m_PixelsToUnits;
    const Vector4f border(sprite.m_Border.x / p, sprite.m_Border.y / p, sprite.m_Border.z / p, sprite.m_Border.w / p);
    const Vector2f spriteSize(sprite.m_Rect.width / p, sprite.m_Rect.height / p);
    // The pivot is a fraction of the drawn size, so a resized sprite keeps its pivot at the local
    // origin.
    const Vector2f origin(-(sprite.m_Pivot.x * size.x), -(sprite.m_Pivot.y * size.y));
    auto* job = VELTO_NEW(SlicedSpriteJobData, kMemTempJobAlloc);
    job->cellCount = ComputeNineSliceCells(border, origin, size, spriteSize, job->cells);
    const SlicedSpriteCounts counts =
        CountSlicedSpriteGeometry(adaptiveThreshold, drawMode, adaptive, job->cells, job->cellCount);
    const Vector4f uv = SpriteCornerUVs(sprite);
    // Four vertices and six indices per quad mean that the vertex limit is reached first: 16383
    // quads use 65532 vertices and 98298 indices.
    if (counts.vertices >= 1 && counts.vertices <= kSlicedSpriteMaxVertices && counts.indices >= 1 &&
        counts.indices <= kSlicedSpriteMaxIndices)
    {
        job->uvRect = uv;
        job->adaptiveThreshold = adaptiveThreshold;
        job->spriteSize = spriteSize;
        job->mesh = mesh;
        job->drawMode = drawMode;
        job->adaptive = adaptive;
        // Buffers and submesh are settled before the job is submitted, which leaves the job only
        // contents to write.
        ResizeSpriteVertexData(*mesh, static_cast<uint32_t>(counts.vertices));
        ResizeSpriteIndexBuffer(*mesh, static_cast<uint32_t>(counts.indices));
        mesh->m_SubMeshes.Clear();
        SubMesh subMesh;
        subMesh.indexCount = static_cast<int32_t>(counts.indices);
        subMesh.triangleIndexCount = static_cast<uint32_t>(counts.indices);
        subMesh.vertexCount = static_cast<uint32_t>(counts.vertices);
        mesh->m_SubMeshes.PushBack(subMesh);
        // From here the job owns both the mesh reference and the job data, and may already have
        // released them, so neither is touched again.
        SubmitJobAfter(syncPoint, &RunSlicedSpriteMeshJob, job, JobSyncPoint{}, 0);
        return true;
    }
    // Zero counts, as from a size of zero, take the fallback without a message; only a request
    // that is too large is logged.
    if (counts.vertices != 0 && counts.indices != 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d "
                        "indices",
                        int(std::min<uint64_t>(counts.vertices, INT32_MAX)),
                        int(std::min<uint64_t>(counts.indices, INT32_MAX)));
    }
    WriteFallbackQuad(*mesh, origin, size, uv);
    // No job will run, so the handed-over reference and the job data are released here.
    mesh->UnrefAndDelete();
    VELTO_DELETE(job, kMemTempJobAlloc);
    return false;
}
