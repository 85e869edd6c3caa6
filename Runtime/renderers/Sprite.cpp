// The sprite asset, its stored form (with the first version's vertex list)
// and the queries renderers and layout code make of it. Stored sprites are
// outside input: after a read the geometry is checked and damage leaves empty
// render data, which the renderers refuse to draw.
#include "Runtime/renderers/Sprite.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/graphics/mesh/MeshTransfer.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/SpriteRenderer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Sprite, "Sprite", "", Sprite::kClassID, kClassFlagsNone)

namespace
{
// A vertex of the first stored form: "pos", and in version 1 "uv".
struct StoredSpriteVertex
{
    Vector3f pos;
    Vector2f uv;
};

template <typename TTransfer>
bool SpriteTransferNeedsSwap(TTransfer& transfer)
{
    // A swapped read is known at compile time to have foreign byte order, while a tolerant read
    // only finds out from its data at run time. Every other transfer works in native order.
    if constexpr (std::is_same_v<TTransfer, SwappedBinaryRead>)
        return true;
    else if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        return transfer.NeedsSwap();
    else
        return false;
}
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(StoredSpriteVertex, "SpriteVertex")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StoredSpriteVertex& value)
{
    // Version 2 of the vertex holds the position alone, so writers and the exact readers see just
    // "pos". Only the tolerant read can meet a version 1 vertex and pick up its coordinates.
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "pos", value.pos);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (transfer.IsVersionAtMost(1))
            TransferField(transfer, "uv", value.uv);
    }
}

namespace
{
// Installs the first version's vertex and index lists as one triangle list.
void AssignLegacySpriteGeometry(SpriteRenderData& data, const std::vector<StoredSpriteVertex>& vertices,
                                const std::vector<uint16_t>& indices)
{
    // Returning here leaves the mesh as the caller emptied it, with no submesh.
    if (vertices.empty() || indices.empty())
        return;
    SharedMeshData& mesh = *data.GetMeshData();
    // The vertex count fits 16-bit indices only; the check after the read
    // refuses indices past it.
    const uint32_t vertexCount = static_cast<uint32_t>(std::min<size_t>(vertices.size(), 65536u));
    ResizeSpriteIndexBuffer(mesh, static_cast<uint32_t>(indices.size()));
    // The buffer holds raw bytes with two per index, so 6 indices copy 12 bytes.
    std::memcpy(mesh.m_IndexBuffer.data(), indices.data(), indices.size() * 2u);
    ResizeSpriteVertexData(mesh, vertexCount);
    // The iterators are taken after the resize, since they point into the storage it sets up.
    const StridedPointer positions = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    const StridedPointer uvs = mesh.m_VertexData.GetChannelIterator(kChannelTexCoord0, 0);
    if (positions.pointer == nullptr || uvs.pointer == nullptr)
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Each channel advances by its own stride, which need not equal the element size. The
        // 64-bit product keeps the byte offset from wrapping for large vertex counts.
        std::memcpy(positions.pointer + uint64_t(v) * positions.stride, &vertices[v].pos, sizeof(Vector3f));
        std::memcpy(uvs.pointer + uint64_t(v) * uvs.stride, &vertices[v].uv, sizeof(Vector2f));
    }
    // One submesh spans the whole mesh: a quad of 4 vertices and 6 indices gives indexCount 6 and
    // vertexCount 4.
    mesh.m_SubMeshes.Clear();
    SubMesh subMesh;
    subMesh.indexCount = static_cast<int32_t>(indices.size());
    subMesh.triangleIndexCount = static_cast<uint32_t>(indices.size());
    subMesh.vertexCount = vertexCount;
    mesh.m_SubMeshes.PushBack(subMesh);
}
} // namespace

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SpriteRenderData& value)
{
    constexpr bool kReads = kTransferReadsValues<TTransfer>;
    constexpr bool kTolerant = std::is_same_v<TTransfer, TolerantBinaryRead>;
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "texture", value.texture);
    TransferField(transfer, "alphaTexture", value.alphaTexture);
    // Remapping only concerns the two texture references. Leaving here keeps it from touching the
    // mesh, which holds no instance IDs.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        return;
    }
    else
    {
        // A read overwrites the mesh in place, so it first needs one that is not shared with other
        // render data. The reference below must be taken after this call, or it could name the
        // mesh that was given up.
        if constexpr (kReads)
            value.UnshareMeshData();
        SharedMeshData& mesh = *value.GetMeshData();
        TransferField(transfer, "m_SubMeshes", mesh.m_SubMeshes);
        bool legacy = false;
        // DidReadLastField answers for "m_SubMeshes" just above, so no other field may be
        // transferred in between. Both conditions are needed: an old version number with submeshes
        // present still takes the current layout.
        if constexpr (kTolerant)
            legacy = transfer.IsVersionAtMost(1) && !transfer.DidReadLastField();
        if (legacy)
        {
            std::vector<StoredSpriteVertex> vertices;
            std::vector<uint16_t> indices;
            TransferField(transfer, "vertices", vertices);
            TransferField(transfer, "indices", indices);
            // The old geometry is emptied first because AssignLegacySpriteGeometry returns early
            // on empty lists, which would otherwise leave the previous mesh in place.
            mesh.m_VertexData.InitEmpty();
            mesh.m_IndexBuffer.Clear();
            mesh.m_SubMeshes.Clear();
            AssignLegacySpriteGeometry(value, vertices, indices);
        }
        else
        {
            TransferField(transfer, "m_IndexBuffer", mesh.m_IndexBuffer);
            TransferAlign(transfer);
            // Vertex data passes through this flat record in both directions: writers fill it from
            // the mesh before the transfer, and readers hand it to AssignStored afterwards.
            StoredVertexData stored;
            if constexpr (!kReads)
            {
                const VertexData& vertices = mesh.m_VertexData;
                stored.currentChannels = vertices.GetChannelMask();
                stored.vertexCount = vertices.GetVertexCount();
                // Channels go out in index order, unused ones included, so a channel's position in
                // the list identifies it.
                for (int32_t c = 0; c < kChannelCount; ++c)
                    stored.channels.PushBack(vertices.GetChannel(c));
                if (vertices.GetData() != nullptr)
                {
                    stored.bytes.ResizeFill(static_cast<size_t>(vertices.GetDataSize()), 0);
                    std::memcpy(stored.bytes.data(), vertices.GetData(), static_cast<size_t>(vertices.GetDataSize()));
                }
            }
            TransferField(transfer, "m_VertexData", stored);
            TransferAlign(transfer);
            if constexpr (kReads)
            {
                bool present = true;
                // A tolerant read may find no "m_VertexData". The record is then still empty, and
                // assigning it would replace the mesh's vertices with nothing.
                if constexpr (kTolerant)
                    present = transfer.DidReadLastField();
                if (present)
                {
                    mesh.m_VertexData.AssignStored(stored.currentChannels, stored.vertexCount, stored.channels.data(),
                                                   static_cast<uint32_t>(stored.channels.size()), stored.bytes.data(),
                                                   stored.bytes.size(), "Sprite");
                    if (SpriteTransferNeedsSwap(transfer))
                    {
                        // The vertex bytes arrive as one untyped block, which the transfer cannot
                        // swap by element. This comes after AssignStored because the channel
                        // layout tells where each element lies.
                        mesh.m_VertexData.SwapBytes();
                        dynamic_array<uint8_t>& buffer = mesh.m_IndexBuffer;
                        // Indices are stored as bytes too, so each pair is exchanged here: 01 00
                        // becomes 00 01. The i + 1 bound leaves an odd last byte alone. The older
                        // layout needs no such step, as its indices are transferred as 16-bit
                        // values.
                        for (size_t i = 0; i + 1 < buffer.size(); i += 2)
                            std::swap(buffer[i], buffer[i + 1]);
                    }
                }
            }
        }
        TransferField(transfer, "textureRect", value.textureRect);
        TransferField(transfer, "textureRectOffset", value.textureRectOffset);
        TransferField(transfer, "atlasRectOffset", value.atlasRectOffset);
        TransferField(transfer, "settingsRaw", value.settingsRaw);
        TransferField(transfer, "uvTransform", value.uvTransform);
    }
}

// The template's body is in this file, so code elsewhere that transfers SpriteRenderData links
// against these instantiations. A new transfer type needs a line here.
template void TransferValue(DirectBinaryWrite&, SpriteRenderData&);
template void TransferValue(DirectBinaryRead&, SpriteRenderData&);
template void TransferValue(SwappedBinaryRead&, SpriteRenderData&);
template void TransferValue(TolerantBinaryRead&, SpriteRenderData&);
template void TransferValue(TypeTreeBuilder&, SpriteRenderData&);
template void TransferValue(IDRemapTransfer&, SpriteRenderData&);

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label)
    , m_RD(kMemSprites)
{
    (void)mode;
}

Sprite::~Sprite()
{
    // The nodes belong to the renderers, so they are detached and not deleted.
    m_Renderers.UnlinkAll();
}

VELTO_IMPLEMENT_TRANSFERS(Sprite)

template <typename TransferFunction>
void Sprite::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // Of the sprite's own fields only m_RD holds references to remap, so the rest are skipped.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_RD", m_RD);
        return;
    }
    else
    {
        TransferField(transfer, "m_Rect", m_Rect);
        TransferField(transfer, "m_Offset", m_Offset);
        TransferField(transfer, "m_Border", m_Border);
        TransferField(transfer, "m_PixelsToUnits", m_PixelsToUnits);
        TransferField(transfer, "m_Pivot", m_Pivot);
        TransferField(transfer, "m_Extrude", m_Extrude);
        TransferField(transfer, "m_IsPolygon", m_IsPolygon);
        // Realigns the stream after the single-byte m_IsPolygon. Reads and writes share this path,
        // so the padding matches.
        TransferAlign(transfer);
        TransferField(transfer, "m_RD", m_RD);
        if constexpr (kTransferReadsValues<TransferFunction>)
        {
            // Runs after the whole of m_RD is in, because indices can only be checked once the
            // vertex count is known.
            m_RD.ValidateGeometry(GetName());
            // The geometry was replaced: coordinates and buffers are rebuilt
            // before the next draw (also when one sprite's state is copied
            // onto another).
            m_RD.SetDirtyFlags();
        }
    }
}

void Sprite::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
}

void Sprite::CleanupBeforeDestroy()
{
    // Each renderer unlinks its own node when it forgets the sprite, which
    // would end a list walk after the first: take the front until none is
    // left.
    while (!m_Renderers.IsEmpty())
    {
        // The owner is read before the node is unlinked, and the unlink happens here even when
        // there is no owner, so each pass shortens the list and the loop ends.
        IntrusiveUserListNode& node = *m_Renderers.Head().next;
        auto* renderer = static_cast<SpriteRenderer*>(node.owner);
        node.Unlink();
        if (renderer != nullptr)
            renderer->ForgetSprite();
    }
    // Render data goes only after the renderers have let go of the sprite.
    m_RD.Release();
    Super::CleanupBeforeDestroy();
}

void Sprite::PrepareRenderData()
{
    // Coordinates come first, since the upload has to send the regenerated ones. IsRenderDataReady
    // reports whether this work is still due.
    m_RD.GenerateUVsIfDirty(false, m_Pivot, m_Rect);
    m_RD.UploadBuffers();
}

bool Sprite::IsRenderDataReady() const
{
    return m_RD.GetRenderingData() != nullptr && !m_RD.IsUVDirty() && !m_RD.IsUploadNeeded();
}

AABB Sprite::ComputeRectBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float p = m_PixelsToUnits;
    const float w = m_Rect.width;
    const float h = m_Rect.height;
    // Works in units around the pivot. A 200 x 100 rect at 100 pixels per unit with m_Offset.x =
    // 50 spans x from -1.5 to 0.5 and y from -0.5 to 0.5.
    float left = -(w / 2.0f) / p - m_Offset.x / p + offset.x;
    float right = (w / 2.0f) / p - m_Offset.x / p + offset.x;
    float bottom = -(h / 2.0f) / p - m_Offset.y / p + offset.y;
    float top = (h / 2.0f) / p - m_Offset.y / p + offset.y;
    if (flipX)
    {
        // Mirrors about the origin, with the offset already included: -1.5 to 0.5 becomes -0.5 to
        // 1.5. Trading the edges as well as negating them keeps left below right, so the extents
        // stay positive.
        const float l = left;
        left = -right;
        right = -l;
    }
    if (flipY)
    {
        const float b = bottom;
        bottom = -top;
        top = -b;
    }
    // Takes centre and half-size: x from -0.5 to 1.5 gives centre 0.5 and extent 1. The 0.1 in z
    // gives the flat sprite some depth, so its box has volume.
    return AABB(Vector3f((left + right) / 2.0f, (bottom + top) / 2.0f, 0.0f),
                Vector3f((right - left) / 2.0f, (top - bottom) / 2.0f, 0.1f));
}

Vector4f Sprite::ComputePadding() const
{
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // Order is left, bottom, right, top: the pixels trimmed from each side of the full rect. A 100
    // x 50 rect with an 80 x 40 textureRect at offset (12, 4) gives (12, 4, 8, 6).
    return Vector4f(o.x, o.y, m_Rect.width - o.x - tr.width, m_Rect.height - o.y - tr.height);
}

Vector4f Sprite::ComputeOuterUV() const
{
    const Texture2D* texture = m_RD.ResolveTexture();
    // Without a texture there is no size to divide by, so the full 0 to 1 range is returned.
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Vector2f t = texture->GetTexelSize();
    const Rectf& r = m_RD.textureRect;
    // Order is min x, min y, max x, max y. In a texture 256 pixels wide, a textureRect at x = 64
    // with width 128 runs from 0.25 to 0.75.
    return Vector4f(t.x * r.x, t.y * r.y, t.x * (r.x + r.width), t.y * (r.y + r.height));
}

Vector4f Sprite::ComputeInnerUV() const
{
    const Texture2D* texture = m_RD.ResolveTexture();
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Vector2f t = texture->GetTexelSize();
    const Rectf& r = m_RD.textureRect;
    const Vector4f pad = ComputePadding();
    // Borders are measured from the full rect but r is the trimmed one, so the padding is taken
    // off first: a left border of 20 with 12 pixels trimmed lies 8 pixels inside r. A border
    // smaller than its padding lands outside r.
    return Vector4f(t.x * (r.x + m_Border.x - pad.x), t.y * (r.y + m_Border.y - pad.y),
                    t.x * (r.x + r.width - (m_Border.z - pad.z)), t.y * (r.y + r.height - (m_Border.w - pad.w)));
}

Vector2f Sprite::GetSizeInUnits() const
{
    // Uses the full rect, so trimming does not change the size: 200 x 100 pixels at 100 per unit
    // is 2 x 1.
    return Vector2f(m_Rect.width / m_PixelsToUnits, m_Rect.height / m_PixelsToUnits);
}
