#pragma once
// SpriteRenderer: shows one Sprite on its game object, tinted, optionally
// flipped, in one of three draw modes: simple (the sprite's own mesh), sliced
// and tiled (nine-slice geometry of m_Size, built by a job into the renderer's
// own render data). It keeps its local bounds, the "_MainTex" properties of
// its sprite and the node fills and draws of renderer type 3, which merge
// small sprites into dynamic batches with colour and flips baked into the
// vertices.
//
// Main thread, except the worker node fill (reads flags and takes block
// references only) and the sliced-mesh job. Every reader of the own render
// data waits for the renderer's job first.
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/graphics/mesh/IntrusiveUserList.h"
#include "Runtime/math/Color.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/Sprite.h"
#include "Runtime/renderers/SpriteSlicing.h"

class RenderNodeQueue;
class SharedMeshData;
class SharedMeshRenderingData;
struct InstancingLayout;
struct MeshBuffers;
struct RenderNodeRunEntry;
struct RenderNode;

extern ScriptMessageId kOnSpriteTilingPropertyChange;

// The parameter of "OnSpriteTilingPropertyChange".
struct SpriteTilingProperty
{
    Vector4f border;
    Vector2f pivot;
    Vector2f spriteSize;
    Vector2f size;
    int32_t drawMode = 0;
    bool adaptive = false;
    float threshold = 0.0f;
};

class SpriteRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 212;

    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;
    void ResetFields();
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;

    void SetSprite(int32_t spriteInstanceID);
    int32_t GetSpriteID() const { return m_Sprite.GetInstanceID(); }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    void RefreshCachedSprite();
    void RegenerateRenderData(bool drawModeChanged);
    AABB ComputeLocalBounds(int32_t mode) const;
    void PreserveScaleOnDrawModeChange();
    void SendTilingPropertyChange();
    void UpdateTextureProperties();
    // The sprite's texture properties share the block the animator wrote:
    // they are written again into a fresh one.
    void ReleasePropertyBlock() override;
    // The dying sprite's call: nothing is drawn until a sprite resolves again.
    void ForgetSprite();

    // Null without a sprite; the own data (after the pending job) when sliced
    // or tiled.
    SpriteRenderData* GetActiveRenderData();
    // The active data's mesh block with a reference, or null when it has
    // nothing to draw.
    SharedMeshData* AcquireDrawableMeshData();
    bool PrepareForRender(bool worker);
    SpriteRenderData& GetOwnRenderData() { return *m_OwnRenderData; }
    void WaitForSlicedMesh();

    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    void SetFlip(bool x, bool y)
    {
        m_FlipX = x;
        m_FlipY = y;
    }
    void SetDrawMode(int32_t mode) { m_DrawMode = mode; }
    void SetSize(const Vector2f& size) { m_Size = size; }
    const Vector2f& GetSize() const { return m_Size; }
    int32_t GetDrawMode() const { return m_DrawMode; }
    bool WasSpriteAssigned() const { return m_WasSpriteAssigned; }

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_DrawMode = kSpriteDrawSimple;
    Vector2f m_Size{1.0f, 1.0f};
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = 0;
    bool m_WasSpriteAssigned = false;

private:
    void ReplaceOwnRenderData();

    Sprite* m_CachedSprite = nullptr;
    IntrusiveUserListNode m_SpriteUser;
    JobSyncPoint m_JobSync;
    SpriteRenderData* m_OwnRenderData = nullptr;
    int32_t m_LastLoadedDrawMode = kSpriteDrawSimple;
};

// Every renderer's own sliced data, for the device-reset hook.
void RegisterNineSliceRenderData(SpriteRenderData* data);
void UnregisterNineSliceRenderData(SpriteRenderData* data);
void MarkAllNineSliceRenderDataDirty();
size_t GetNineSliceRenderDataCount();

// ---- Render nodes (type 3) ----

// What a sprite node carries: block references taken at fill time, colour,
// the uv transform and the flips.
struct SpriteRenderNodeData
{
    SharedMeshRenderingData* rendering = nullptr;
    SharedMeshData* mesh = nullptr;
    Vector4f uvTransform;
    ColorRGBAf color;
    uint8_t flipX = 0;
    uint8_t flipY = 0;
};

int32_t PrepareSpriteRenderNodes(RenderNodeQueue& queue, const RenderNodeFillItem& item, void* userData);
int32_t PrepareSpriteRenderNodesOnWorker(RenderNodeQueue& queue, const RenderNodeFillItem& item, void* userData);
void DrawSpriteRenderNode(RenderNodeQueue& nodes, uint32_t nodeIndex, uint32_t shaderChannels, uint32_t subMesh);
// With an instancing layout the run is drawn instanced from the sprites'
// own buffers, colour and flips in the instance arrays.
void DrawSpriteRenderNodes(RenderNodeQueue& nodes, const RenderNodeRunEntry* entries, uint32_t count,
                           uint32_t shaderChannels, bool batchingAllowed, const InstancingLayout* instancing);
// The buffers of a sprite's render data for the shader's channels: the index
// buffer, the mesh's streams, then a default stream for every channel the
// shader reads and the mesh lacks, and the declaration over all of them.
// False (out cleared) when the data has no vertex format or no vertices.
bool SetupMeshBuffers(const SharedMeshRenderingData* rendering, const SharedMeshData* mesh, uint32_t shaderChannels,
                      MeshBuffers& out);
void CleanupSpriteRenderNode(RenderNodeQueue& nodes, uint32_t nodeIndex);

// Flags of TransformBatchVertices.
enum BatchVertexFlags : uint32_t
{
    kBatchVertexNormal = 1,
    kBatchVertexColor = 2,
    kBatchVertexTwoZeros = 4,
    kBatchVertexTangent = 8,
    kBatchVertexInverseTranspose = 16,
    kBatchVertexSpriteFacing = 32,
    kBatchVertexFlipX = 64,
    kBatchVertexFlipY = 128,
};
// Sentinel offset: the source has no such channel.
inline constexpr uint32_t kBatchVertexNoSource = 0xFFFFFFFFu;

// Writes per vertex: position, then (flags) normal, colour, two zeros, the
// extra bytes in whole words, tangent. Answers the bytes written per vertex.
uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
                                const uint8_t* sourcePositions, uint32_t normalOffset, uint32_t tangentOffset,
                                uint32_t sourceStride, const uint8_t* extra, uint32_t extraStride, uint32_t extraBytes,
                                uint32_t flags, ColorRGBA32 color);

class IAnimationBinding;
// The binding of "m_Sprite" on object-reference curves (custom type 23).
const IAnimationBinding& GetSpriteRendererAnimationBinding();

// The rect transform's sizing to a sprite renderer's sprite.
void InstallSpriteRectTransformHook();

// The "Sprites" service (mass texture reloads and mip-limit changes).
void FlagAllSpritesForRebuild();
void RefreshAllSpriteRenderData();
void RegisterSpriteServices();
void UnregisterSpriteServices();
// Sprite and SpriteRenderer.
void RegisterSpriteClasses();
