/*
 * Keeps a sprite's geometry and its device buffers in step: texture coordinates are computed from
 * the positions, then vertices and indices are copied into buffers. Two flags drive this.
 * GenerateUVsIfDirty clears the first and sets the second, which UploadBuffers clears, so
 * coordinates have to be generated before the upload. Writers first take a private block through
 * the unshare methods, because render nodes may still hold the current one. The free functions at
 * the end do the coordinate arithmetic, the resizing and the colour conversion.
 */
#include "Runtime/renderers/SpriteRenderData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"

namespace
{
constexpr uint32_t kSpriteChannels = (1u << kChannelPosition) | (1u << kChannelTexCoord0);

// Piecewise sRGB curve: linear near zero, a 2.4 power below 1 and a plain 2.2 power above it. An
// input of 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
float SpriteDecodeSRGB(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

uint8_t SpriteColorByte(float c)
{
    return static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

SpriteRenderData::SpriteRenderData(MemoryLabel label)
    : m_Label(label)
    , m_Mesh(new SharedMeshData(kMemVertexData))
    , m_Rendering(new SharedMeshRenderingData(label))
{
}

SpriteRenderData::~SpriteRenderData()
{
    Release();
}

void SpriteRenderData::Release()
{
    // The null tests let Release run twice, as when the destructor follows an explicit call.
    if (m_Rendering != nullptr)
    {
        // Device deletions are ordered after the draws already issued, so a
        // node still holding the block draws before the buffers go.
        m_Rendering->ReleaseBuffers();
        m_Rendering->UnrefAndDelete();
        m_Rendering = nullptr;
    }
    if (m_Mesh != nullptr)
    {
        m_Mesh->UnrefAndDelete();
        m_Mesh = nullptr;
    }
}

void SpriteRenderData::UnshareMeshData()
{
    if (m_Mesh == nullptr)
        m_Mesh = new SharedMeshData(kMemVertexData);
    // A count above one means someone else still reads the block, so the write must go to a copy.
    // Pointers taken from the old block have to be fetched again afterwards.
    if (m_Mesh->GetRefCount() > 1)
    {
        // The copy is made before the reference is dropped, since dropping it could free the
        // source.
        SharedMeshData* copy = new SharedMeshData(*m_Mesh);
        m_Mesh->UnrefAndDelete();
        m_Mesh = copy;
    }
}

SharedMeshData* SpriteRenderData::AcquireMeshData()
{
    if (m_Mesh == nullptr)
        return nullptr;
    m_Mesh->AddRef();
    return m_Mesh;
}

SharedMeshData* SpriteRenderData::AcquireUniqueMeshData()
{
    // Unsharing comes before the added reference; in the other order the count would exceed one
    // and force a copy each time.
    UnshareMeshData();
    return AcquireMeshData();
}

Texture2D* SpriteRenderData::ResolveTexture() const
{
    return ObjectCast<Texture2D>(ResolveInstanceID(texture.GetInstanceID()));
}

void SpriteRenderData::UnshareRenderingData()
{
    if (m_Rendering == nullptr)
    {
        m_Rendering = new SharedMeshRenderingData(m_Label);
        return;
    }
    if (m_Rendering->GetRefCount() == 1)
        return;
    // The private block takes the buffers over, so releasing them later
    // deletes them once (holders of the old block only read it).
    auto* copy = new SharedMeshRenderingData(m_Label);
    copy->m_IndexBuffer = m_Rendering->m_IndexBuffer;
    std::copy(std::begin(m_Rendering->m_Streams), std::end(m_Rendering->m_Streams), copy->m_Streams);
    copy->m_VertexFormat = m_Rendering->m_VertexFormat;
    m_Rendering->UnrefAndDelete();
    m_Rendering = copy;
}

void SpriteRenderData::MarkDirty()
{
    // Unsharing first makes ReleaseBuffers act on a private block instead of one that nodes hold.
    UnshareRenderingData();
    m_Rendering->ReleaseBuffers();
    SetDirtyFlags();
}

void SpriteRenderData::GenerateUVsIfDirty(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!m_UVDirty && !force)
        return;
    // While no texture resolves, the dirty flag stays set and a later call tries again.
    Texture2D* tex = ResolveTexture();
    if (tex == nullptr)
        return;
    // The channel iterators below point into the mesh block, so the block must be private before
    // they are taken.
    UnshareMeshData();
    VertexData& vertices = m_Mesh->m_VertexData;
    GenerateSpriteUVs(vertices.GetChannelIterator(kChannelTexCoord0, 0), vertices.GetVertexCount(),
                      vertices.GetChannelIterator(kChannelPosition, 0), *tex, pivot, rect, uvTransform, textureRect,
                      textureRectOffset, SpritePackingRotation(settingsRaw));
    m_UVDirty = false;
    // New coordinates make the uploaded vertex buffer stale.
    m_UploadNeeded = true;
}

void SpriteRenderData::UploadBuffers()
{
    if (!m_UploadNeeded)
        return;
    // Without a device the flag stays set, so the upload is only postponed.
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    UnshareRenderingData();
    m_Rendering->ReleaseBuffers();
    // The device may read the bytes after this returns (a threaded device):
    // the reference taken here is handed to it and dropped once consumed.
    SharedMeshData* mesh = AcquireMeshData();
    const VertexData& vertices = mesh->m_VertexData;
    for (int32_t s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = vertices.GetStream(s);
        if (vertices.GetVertexCount() != 0 && stream.channelMask != 0 && vertices.GetData() != nullptr)
        {
            GfxBufferDesc desc;
            // Four vertices with a 20-byte stride give 80 bytes; the 64-bit product cannot wrap.
            desc.size = uint64_t(vertices.GetVertexCount()) * stream.stride;
            desc.kind = kGfxBufferVertex;
            VertexStream& entry = m_Rendering->m_Streams[s];
            entry.buffer = device->CreateBuffer(desc, vertices.GetData() + stream.offset, 1u);
            if (entry.buffer != nullptr)
                device->SetBufferName(entry.buffer, "Sprite-Mesh-VB");
            entry.stride = stream.stride;
        }
        else
        {
            m_Rendering->ReleaseStream(s);
        }
    }
    m_Rendering->m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(vertices.GetChannels());
    const size_t indexBytes = mesh->m_IndexBuffer.size();
    // Fewer than two bytes cannot hold one 16-bit index.
    if (indexBytes < 2)
    {
        m_Rendering->ReleaseIndexBuffer();
    }
    else
    {
        GfxBufferDesc desc;
        // Rounds down to whole indices: 7 bytes upload as 6.
        desc.size = 2u * uint64_t(indexBytes / 2);
        desc.kind = kGfxBufferIndex;
        m_Rendering->SetIndexData(desc, mesh->m_IndexBuffer.data(), true);
        if (m_Rendering->m_IndexBuffer != nullptr)
            device->SetBufferName(m_Rendering->m_IndexBuffer, "Sprite-Mesh-IB");
    }
    // Hands over the reference taken above; neither mesh nor vertices may be touched after this.
    device->ReleaseSharedObject(mesh);
    m_UploadNeeded = false;
}

bool SpriteRenderData::ValidateGeometry(const char* ownerName)
{
    if (m_Mesh == nullptr)
        return true;
    const SharedMeshData& data = *m_Mesh;
    const uint32_t vertexCount = data.GetVertexCount();
    const char* problem =
        FindStoredIndexProblem(data,
                               [vertexCount](const SubMesh& subMesh)
                               {
                                   // The sum is taken in 64 bits: a first vertex of 4294967295
                                   // plus 2 would wrap to 1 in 32 bits and pass.
                                   return uint64_t(subMesh.firstVertex) + subMesh.vertexCount > vertexCount
                                              ? "a submesh refers past the vertices"
                                              : nullptr;
                               });
    // Positions are later read as three raw floats per vertex, so any other format or a smaller
    // dimension is refused. An empty mesh needs no channels.
    if (problem == nullptr && vertexCount != 0 &&
        (!data.m_VertexData.HasChannel(kChannelPosition) ||
         data.m_VertexData.GetChannel(kChannelPosition).format != static_cast<uint8_t>(VertexFormat::kFloat) ||
         data.m_VertexData.GetChannel(kChannelPosition).dimension < 3))
        problem = "the vertices have no float position channel";
    if (problem == nullptr && vertexCount != 0 &&
        (!data.m_VertexData.HasChannel(kChannelTexCoord0) ||
         data.m_VertexData.GetChannel(kChannelTexCoord0).format != static_cast<uint8_t>(VertexFormat::kFloat) ||
         data.m_VertexData.GetChannel(kChannelTexCoord0).dimension < 2))
        problem = "the vertices have no float texture-coordinate channel";
    if (problem == nullptr)
        return true;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Sprite '%s' has damaged stored geometry: %s", ownerName,
                    problem);
    // Emptying also removes the submeshes, and PrepareSpriteNode draws nothing unless there is
    // exactly one.
    ClearGeometry();
    return false;
}

void SpriteRenderData::ClearGeometry()
{
    // Nodes that hold the old block keep its geometry.
    UnshareMeshData();
    m_Mesh->m_VertexData.InitEmpty();
    m_Mesh->m_IndexBuffer.Clear();
    m_Mesh->m_SubMeshes.Clear();
}

void GenerateSpriteUVs(StridedPointer uvs, uint32_t count, StridedPointer positions, const Texture& texture,
                       const Vector2f& pivot, const Rectf& spriteRect, const Vector4f& uvTransform,
                       const Rectf& textureRect, const Vector2f& textureRectOffset, uint32_t rotation)
{
    if (rotation > 4 || uvs.pointer == nullptr || positions.pointer == nullptr)
        return;
    const float w = static_cast<float>(texture.GetDataWidth());
    const float h = static_cast<float>(texture.GetDataHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;
    // Right and top edges of the texture rectangle in texture pixels, used as the mirror reference
    // below. With offset 0, width 100, uvTransform.y 50, sprite width 100 and pivot 0.5, right is
    // 0 + 100 + 50 - 50 = 100.
    const float right = textureRectOffset.x + textureRect.width + uvTransform.y - spriteRect.width * pivot.x;
    const float top = textureRectOffset.y + textureRect.height + uvTransform.w - spriteRect.height * pivot.y;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* p = reinterpret_cast<const float*>(positions.pointer + uint64_t(i) * positions.stride);
        float x = p[0];
        float y = p[1];
        // Swapped before scaling, so the horizontal scale and offset apply to the vertex's y.
        if (rotation == 4)
            std::swap(x, y);
        // Scale, then offset in pixels, then division by the texture size: x = 0.25 with scale
        // 100, offset 50 and width 200 gives 75 / 200 = 0.375.
        float u = (x * uvTransform.x + uvTransform.y) / w;
        float v = (y * uvTransform.z + uvTransform.w) / h;
        // Mirrors about the middle of the rectangle: with right 100 and width 100 in a 200-pixel
        // texture, 0.375 becomes 0 + (0.5 - 0.375) = 0.125, or pixel 75 becomes 25.
        if (rotation == 1 || rotation == 3)
            u = (right - textureRect.width) / w + (right / w - u);
        if (rotation == 2 || rotation == 3)
            v = (top - textureRect.height) / h + (top / h - v);
        float* out = reinterpret_cast<float*>(uvs.pointer + uint64_t(i) * uvs.stride);
        out[0] = u;
        out[1] = v;
    }
}

void ResizeSpriteVertexData(SharedMeshData& mesh, uint32_t n)
{
    // Other channels already present are named for removal, which leaves exactly the sprite pair.
    const uint32_t present = mesh.m_VertexData.GetChannelMask();
    mesh.m_VertexData.Resize(n, kSpriteChannels, present & ~kSpriteChannels, kDefaultStreamLayout,
                             kDefaultChannelFormats);
}

void ResizeSpriteIndexBuffer(SharedMeshData& mesh, uint32_t n)
{
    mesh.m_IndexBuffer.ResizeFill(size_t(n) * 2u, 0);
}

ColorRGBA32 ColorToDeviceColor32(const ColorRGBAf& color)
{
    // Alpha skips the decoding because it is coverage, not light: in linear space 0.5 becomes byte
    // 55 in red but 128 in alpha.
    float r = color.r, g = color.g, b = color.b;
    if (QueryActiveColorSpace() == 1)
    {
        r = SpriteDecodeSRGB(r);
        g = SpriteDecodeSRGB(g);
        b = SpriteDecodeSRGB(b);
    }
    return ColorRGBA32(SpriteColorByte(r), SpriteColorByte(g), SpriteColorByte(b), SpriteColorByte(color.a));
}
