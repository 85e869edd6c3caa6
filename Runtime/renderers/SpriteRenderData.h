#pragma once
// SpriteRenderData: the geometry of one sprite (positions and texture
// coordinates in a SharedMeshData, 16-bit indices, one submesh) and the
// device buffers made from it (a SharedMeshRenderingData), plus the texture
// rectangle and packing settings the texture coordinates are computed from.
//
// Both blocks are reference counted: render nodes, jobs and the render thread
// hold their own references while they read, and writers first make a block
// private (a copy of the mesh block, a fresh rendering block). Texture
// coordinates are generated and buffers uploaded on the main thread only; the
// two dirty flags are read by preparation jobs only through
// Sprite::IsRenderDataReady.
#include <cstdint>

#include "Runtime/graphics/Texture2D.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/serialize/TransferField.h"

class SharedMeshData;
class SharedMeshRenderingData;
struct StridedPointer;

// Packing settings (settingsRaw): bit 0 packed, bit 1 rectangle packing, bits
// 2-5 the packing rotation (0 none, 1 flip horizontal, 2 flip vertical, 3
// rotate 180, 4 rotate 90).
inline uint32_t SpritePackingRotation(uint32_t settingsRaw)
{
    return (settingsRaw >> 2) & 0xFu;
}

class SpriteRenderData
{
public:
    explicit SpriteRenderData(MemoryLabel label = kMemSprites);
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    // Recomputes the texture coordinates from the positions when they are
    // dirty (or force); nothing while the texture does not resolve.
    void GenerateUVsIfDirty(bool force, const Vector2f& pivot, const Rectf& rect);
    // Rebuilds the device buffers when the upload-needed flag is set.
    void UploadBuffers();
    // A fresh rendering block without buffers; both flags set.
    void MarkDirty();
    // The mesh block with one added reference the caller releases.
    SharedMeshData* AcquireMeshData();
    SharedMeshData* AcquireUniqueMeshData();
    void UnshareMeshData();
    void UnshareRenderingData();
    Texture2D* ResolveTexture() const;
    // The GPU buffers, then both blocks; the data is unusable afterwards.
    void Release();

    SharedMeshData* GetMeshData() const { return m_Mesh; }
    SharedMeshRenderingData* GetRenderingData() const { return m_Rendering; }
    bool IsUVDirty() const { return m_UVDirty; }
    bool IsUploadNeeded() const { return m_UploadNeeded; }
    void SetDirtyFlags()
    {
        m_UVDirty = true;
        m_UploadNeeded = true;
    }
    // The stored geometry is outside input: indices below the vertex count,
    // submesh ranges inside the index buffer, an even index byte count.
    // Damage logs one error naming the owner and empties the geometry.
    bool ValidateGeometry(const char* ownerName);
    void ClearGeometry();

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset{-1.0f, -1.0f};
    uint32_t settingsRaw = 0;
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};

private:
    MemoryLabel m_Label;
    SharedMeshData* m_Mesh = nullptr;
    SharedMeshRenderingData* m_Rendering = nullptr;
    bool m_UVDirty = true;
    bool m_UploadNeeded = true;
};

// The stored form ("SpriteRenderData", version 2), for every back end; the
// tolerant reader also takes the first version's vertex and index lists. The
// caller checks the geometry after a read (ValidateGeometry).
VELTO_STRUCT_SERIALIZE_TRAITS(SpriteRenderData, "SpriteRenderData")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, SpriteRenderData& value);

// Writes texture coordinates for [uvBegin, uvEnd) from the positions; nothing
// for a rotation above 4.
void GenerateSpriteUVs(StridedPointer uvs, uint32_t count, StridedPointer positions, const Texture& texture,
                       const Vector2f& pivot, const Rectf& spriteRect, const Vector4f& uvTransform,
                       const Rectf& textureRect, const Vector2f& textureRectOffset, uint32_t rotation);
// n vertices with exactly a position (Float x3) and uv0 (Float x2) channel.
void ResizeSpriteVertexData(SharedMeshData& mesh, uint32_t n);
void ResizeSpriteIndexBuffer(SharedMeshData& mesh, uint32_t n);
// The colour as 4 bytes, decoded from sRGB first when the project renders in
// linear space.
ColorRGBA32 ColorToDeviceColor32(const ColorRGBAf& color);
