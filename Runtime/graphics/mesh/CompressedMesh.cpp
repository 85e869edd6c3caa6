/*
 * Packs a mesh's vertex channels, indices and bone weights into quantised bit vectors and unpacks
 * them again. Compress starts from an empty object, so a channel the mesh lacks leaves its vector
 * empty, and Decompress rebuilds the channel set from the vectors that hold items. Normals and
 * tangents keep only x, y and signs, and bone weights are counted in 31sts with a fourth weight
 * left implied, so the two methods must change together. Decompress does its checking first and
 * touches the mesh only afterwards, which keeps a refused mesh unchanged.
 */
#include "Runtime/graphics/mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"

namespace
{
// Reads one channel of a mesh as floats of the given dimension (converted as
// the vertex-data conversions do); empty when the channel is absent.
std::vector<float> CompressedMeshChannelAsFloats(const VertexData& vertices, int32_t channel, uint8_t dimension)
{
    std::vector<float> values;
    const uint32_t count = vertices.GetVertexCount();
    if (!vertices.HasChannel(channel) || count == 0)
        return values;
    values.assign(size_t(count) * dimension, 0.0f);
    VertexData wrapped;
    // The wrapper points at values, so the conversion writes straight into that storage; it must
    // be sized beforehand, and the mask limits the conversion to this one channel.
    wrapped.WrapExternalChannel(values.data(), count, channel, static_cast<uint8_t>(VertexFormat::kFloat), dimension);
    vertices.ConvertChannelsTo(count, 1u << channel, wrapped);
    return values;
}

bool CompressedMeshWeightsFit(const std::vector<uint32_t>& weights, size_t boneIndexCount, uint32_t vertexCount)
{
    // The same walk as the unpacking below, counting instead of writing.
    uint32_t v = 0, s = 0, total = 0;
    size_t b = 0;
    for (uint32_t w : weights)
    {
        // Each weight uses up one bone index. A vertex ends when its total reaches 31 or after its
        // third weight, so weights 31, 16, 15 close two vertices with three bone indices.
        if (v >= vertexCount || b >= boneIndexCount || w > 31)
            return false;
        total += w;
        ++b;
        if (total >= 31)
        {
            ++v, s = 0, total = 0;
        }
        else if (s == 2)
        {
            // Three weights short of 31 imply a fourth, which has a bone index but no stored
            // weight.
            if (b >= boneIndexCount)
                return false;
            ++b;
            ++v, s = 0, total = 0;
        }
        else
        {
            ++s;
        }
    }
    return true;
}
} // namespace

CompressionBitSizes GetCompressionBitSizes(uint32_t level)
{
    switch (level)
    {
    case 1:
        return {20, 8, 16, 8};
    case 2:
        return {16, 8, 10, 6};
    default:
        return {10, 6, 8, 4};
    }
}

// Checks only how counts relate: 100 vertices need 200 normal items with 100 signs, 200 tangent
// items with 200 signs and 400 colour items, or no items of that kind. UV and weight counts are
// left to Decompress.
bool CompressedMesh::IsValid() const
{
    const uint32_t n = GetVertexCount();
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    return m_FloatColors.m_NumItems == 0 || m_FloatColors.m_NumItems == 4 * n;
}

void CompressedMesh::Compress(const Mesh& mesh, const CompressionBitSizes& bits)
{
    const SharedMeshData& data = mesh.GetSharedData();
    const VertexData& vertices = data.m_VertexData;
    const uint32_t n = vertices.GetVertexCount();
    *this = CompressedMesh();

    const std::vector<float> positions = CompressedMeshChannelAsFloats(vertices, kChannelPosition, 3);
    m_Vertices.PackFloats(positions.data(), 3, 12, positions.empty() ? 0 : n, bits.position, false);

    std::vector<uint16_t> indices(data.GetIndexCount());
    if (!indices.empty())
        std::memcpy(indices.data(), data.GetIndices(), indices.size() * 2);
    m_Triangles.PackInts(indices.data(), static_cast<uint32_t>(indices.size()));

    std::vector<float> uv;
    for (int32_t i = 0; i < 4; ++i)
    {
        const int32_t channel = kChannelTexCoord0 + i;
        if (!vertices.HasChannel(channel))
            continue;
        const uint8_t d = vertices.GetChannel(channel).dimension;
        // Four bits per UV set: the low two hold the dimension less one, the third marks the set
        // as present. Set 0 with two components and set 1 with three give 0x65.
        m_UVInfo |= ((uint32_t(d) - 1u) | 4u) << (4 * i);
        const std::vector<float> values = CompressedMeshChannelAsFloats(vertices, channel, d);
        // Sets are laid end to end, not interleaved, and Decompress walks them in the same order.
        uv.insert(uv.end(), values.begin(), values.end());
    }
    if (!uv.empty())
        m_UV.PackFloats(uv.data(), static_cast<uint32_t>(uv.size()), 0, 1, bits.texCoord, true);

    const auto packSigned = [n](const std::vector<float>& values, uint32_t dimension, PackedFloatVector& xy,
                                PackedIntVector& signs, uint32_t bitSize)
    {
        // The stride of a whole vector makes the packer take x and y and step over the rest; z is
        // later derived from unit length, so only its sign is kept.
        xy.PackFloats(values.data(), 2, dimension * 4, n, bitSize, false);
        std::vector<uint32_t> s;
        for (uint32_t v = 0; v < n; ++v)
        {
            s.push_back(values[v * dimension + 2] > 0.0f ? 1u : 0u);
            if (dimension == 4)
                s.push_back(values[v * dimension + 3] > 0.0f ? 1u : 0u);
        }
        signs.PackInts(s.data(), static_cast<uint32_t>(s.size()));
    };
    const std::vector<float> normals = CompressedMeshChannelAsFloats(vertices, kChannelNormal, 3);
    if (!normals.empty())
        packSigned(normals, 3, m_Normals, m_NormalSigns, bits.normal);
    const std::vector<float> tangents = CompressedMeshChannelAsFloats(vertices, kChannelTangent, 4);
    if (!tangents.empty())
        packSigned(tangents, 4, m_Tangents, m_TangentSigns, bits.normal);

    const std::vector<float> colors = CompressedMeshChannelAsFloats(vertices, kChannelColor, 4);
    if (!colors.empty())
        m_FloatColors.PackFloats(colors.data(), 4, 16, n, bits.color, false);

    const dynamic_array<BoneInfluence>& influences = data.m_BoneInfluences;
    if (!influences.empty())
    {
        std::vector<uint32_t> weights;
        std::vector<uint32_t> bones;
        for (const BoneInfluence& influence : influences)
        {
            // k is one past the last non-zero slot, so zeros between used slots are still written:
            // 0.5, 0, 0.5, 0 gives k = 3. With no weight at all k stays 1, and slot 0 ends up with
            // the full 31.
            int32_t k = 1;
            for (int32_t j = 0; j < 4; ++j)
            {
                if (influence.weight[j] != 0.0f)
                    k = j + 1;
            }
            uint32_t total = 0;
            int32_t written = 0;
            while (written < 3 && written < k && total <= 30)
            {
                const uint32_t w = static_cast<uint32_t>(std::clamp(influence.weight[written], 0.0f, 1.0f) * 31.0f);
                weights.push_back(w);
                bones.push_back(static_cast<uint32_t>(influence.boneIndex[written]));
                total += w;
                ++written;
            }
            // Truncation can leave the sum short of 31, where the reader ends a vertex. With all
            // four slots used, only the fourth bone is stored and its weight is the rest: 0.4,
            // 0.3, 0.2, 0.1 pack as 12, 9, 6 and leave 4. With fewer, the last weight takes the
            // rest, so 0.5 and 0.5 become 15 and 16; otherwise the reader would run on into the
            // next vertex's weights.
            if (k == 4 && total <= 30)
                bones.push_back(static_cast<uint32_t>(influence.boneIndex[3]));
            else if (k < 4 && total <= 30)
                weights.back() += 31 - total;
        }
        m_Weights.PackInts(weights.data(), static_cast<uint32_t>(weights.size()));
        m_BoneIndices.PackInts(bones.data(), static_cast<uint32_t>(bones.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    const uint32_t n = GetVertexCount();
    const auto corrupt = [&mesh]()
    {
        EngineLog("Corrupt compressed mesh", 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID());
        return false;
    };
    const PackedFloatVector* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    const PackedIntVector* ints[] = {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles};
    if (!IsValid() || n > kCompressedMeshMaxVertices || m_Triangles.m_NumItems > kCompressedMeshMaxIndices)
        return corrupt();
    for (const PackedFloatVector* v : floats)
    {
        if (!v->IsConsistent())
            return corrupt();
    }
    for (const PackedIntVector* v : ints)
    {
        if (!v->IsConsistent())
            return corrupt();
    }

    // The channel set, and the item counts it needs.
    VertexChannelsFormats formats = kDefaultChannelFormats;
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= 1u << kChannelPosition;
    if (m_Normals.m_NumItems != 0)
        channels |= 1u << kChannelNormal;
    uint64_t uvItems = 0;
    if (m_UVInfo != 0)
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            const uint32_t group = (m_UVInfo >> (4 * i)) & 0xFu;
            if ((group & 4u) == 0)
                continue;
            const uint8_t d = static_cast<uint8_t>((group & 3u) + 1u);
            channels |= 1u << (kChannelTexCoord0 + i);
            formats.channels[kChannelTexCoord0 + i] = {static_cast<uint8_t>(VertexFormat::kFloat), d};
            uvItems += uint64_t(n) * d;
        }
    }
    else if (m_UV.m_NumItems != 0)
    {
        // Without m_UVInfo the item count decides: 100 vertices with 200 items have one
        // two-component set, with 400 items two.
        channels |= 1u << kChannelTexCoord0;
        uvItems = uint64_t(n) * 2;
        if (m_UV.m_NumItems == 4 * n)
        {
            channels |= 1u << kChannelTexCoord1;
            uvItems *= 2;
        }
    }
    // Fewer items than the sets need would make the unpacking below read past the packed items;
    // surplus items are ignored.
    if (uvItems > m_UV.m_NumItems)
        return corrupt();
    if (m_Tangents.m_NumItems != 0)
        channels |= 1u << kChannelTangent;
    // Colours whose start and range stay inside 0 to 1 fit four normalised bytes; a wider range
    // needs floats to keep its values.
    const bool byteColors = m_FloatColors.m_Start >= 0.0f && m_FloatColors.m_Start + m_FloatColors.m_Range <= 1.0f;
    if (m_FloatColors.m_NumItems != 0)
    {
        channels |= 1u << kChannelColor;
        formats.channels[kChannelColor] = byteColors ? ChannelFormat{static_cast<uint8_t>(VertexFormat::kUNorm8), 4}
                                                     : ChannelFormat{static_cast<uint8_t>(VertexFormat::kFloat), 4};
    }
    std::vector<uint32_t> weights;
    std::vector<uint32_t> bones;
    if (m_Weights.m_NumItems != 0)
    {
        // A rough cap that limits the two resizes; the exact test is the walk over the unpacked
        // weights, which must pass before the mesh is touched.
        if (m_Weights.m_NumItems > 4u * n || m_BoneIndices.m_NumItems > 4u * n)
            return corrupt();
        weights.resize(m_Weights.m_NumItems);
        bones.resize(m_BoneIndices.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        if (!CompressedMeshWeightsFit(weights, bones.size(), n))
            return corrupt();
    }

    // From here on the mesh is written. The data reference is taken after unsharing, so that it
    // refers to this mesh's own data.
    mesh.UnshareMeshData();
    SharedMeshData& data = mesh.GetSharedData();
    data.m_IndexBuffer.Clear();
    data.m_IndexBuffer.ResizeFill(size_t(m_Triangles.m_NumItems) * 2u, 0);
    m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(data.m_IndexBuffer.data()));

    mesh.ResizeVertices(n, channels, channels, formats, mesh.GetStreamsLayout());
    // The colours below are written in their stored component order, so the flag is cleared first;
    // byte colours are reordered after the last one is written.
    mesh.SetChangeFlag(kMeshColorsInDeviceOrder, false);
    const VertexData& vertices = data.m_VertexData;
    if (n == 0)
        return true;

    const StridedPointer positions = vertices.GetChannelIterator(kChannelPosition, 0);
    if (positions.pointer != nullptr)
        m_Vertices.UnpackFloats(reinterpret_cast<float*>(positions.pointer), 3, positions.stride, 0,
                                static_cast<int32_t>(n));

    // uvItem is where the next set starts in the packed run: with 100 vertices and a two-component
    // set 0, set 1 starts at item 200.
    uint32_t uvItem = 0;
    for (int32_t c = kChannelTexCoord0; c <= kChannelTexCoord3; ++c)
    {
        const StridedPointer it = vertices.GetChannelIterator(c, 0);
        if (it.pointer == nullptr)
            continue;
        const uint32_t d = vertices.GetChannel(c).dimension;
        m_UV.UnpackFloats(reinterpret_cast<float*>(it.pointer), d, it.stride, uvItem, static_cast<int32_t>(n));
        uvItem += n * d;
    }

    const auto unpackSigned = [n](const PackedFloatVector& xy, const PackedIntVector& signs, uint32_t signsPerVertex,
                                  const StridedPointer& it, bool tangent)
    {
        std::vector<float> pairs(size_t(n) * 2);
        std::vector<uint32_t> s(signs.m_NumItems);
        xy.UnpackFloats(pairs.data(), 2, 8, 0, static_cast<int32_t>(n));
        signs.UnpackInts(s.data());
        for (uint32_t v = 0; v < n; ++v)
        {
            float x = pairs[2 * v], y = pairs[2 * v + 1], z;
            // x = 0.6, y = 0 gives z = 0.8. Quantising can push x and y outside the unit circle:
            // 0.8 and 0.61 give -0.0121, which has no real root, so x and y are scaled back to
            // length 1 and z becomes 0.
            const float z2 = 1.0f - x * x - y * y;
            if (z2 >= 0.0f)
            {
                z = std::sqrt(z2);
            }
            else
            {
                const float length = std::sqrt(x * x + y * y);
                x /= length, y /= length, z = 0.0f;
            }
            // Tangents have two signs per vertex, z's then w's; normals have only z's.
            if (s[v * signsPerVertex] == 0)
                z = -z;
            float out[4] = {x, y, z, 0.0f};
            if (tangent)
                out[3] = s[v * signsPerVertex + 1] != 0 ? 1.0f : -1.0f;
            std::memcpy(it.pointer + uint64_t(v) * it.stride, out, tangent ? 16 : 12);
        }
    };
    const StridedPointer normals = vertices.GetChannelIterator(kChannelNormal, 0);
    if (normals.pointer != nullptr)
        unpackSigned(m_Normals, m_NormalSigns, 1, normals, false);
    const StridedPointer tangents = vertices.GetChannelIterator(kChannelTangent, 0);
    if (tangents.pointer != nullptr)
        unpackSigned(m_Tangents, m_TangentSigns, 2, tangents, true);

    const StridedPointer colors = vertices.GetChannelIterator(kChannelColor, 0);
    if (colors.pointer != nullptr)
    {
        std::vector<float> values(size_t(n) * 4);
        m_FloatColors.UnpackFloats(values.data(), 4, 16, 0, static_cast<int32_t>(n));
        for (uint32_t v = 0; v < n; ++v)
        {
            uint8_t* out = colors.pointer + uint64_t(v) * colors.stride;
            if (byteColors)
            {
                for (int32_t k = 0; k < 4; ++k)
                    out[k] = static_cast<uint8_t>(std::clamp(values[4 * v + k], 0.0f, 1.0f) * 255.0f + 0.5f);
            }
            else
            {
                std::memcpy(out, &values[4 * v], 16);
            }
        }
        if (byteColors)
            mesh.ApplyDeviceColorOrder(true);
    }

    if (!weights.empty())
    {
        dynamic_array<BoneInfluence>& influences = data.m_BoneInfluences;
        influences.Clear();
        influences.ResizeFill(n, BoneInfluence());
        uint32_t v = 0, s = 0, total = 0;
        size_t b = 0;
        for (uint32_t w : weights)
        {
            // This walk takes the same steps as CompressedMeshWeightsFit, which is what keeps v
            // and b in range here without further tests.
            BoneInfluence& influence = influences[v];
            influence.weight[s] = static_cast<float>(static_cast<double>(w) / 31.0);
            influence.boneIndex[s] = static_cast<int32_t>(bones[b++]);
            total += w;
            if (total >= 31)
            {
                for (uint32_t j = s + 1; j < 4; ++j)
                    influence.weight[j] = 0.0f, influence.boneIndex[j] = 0;
                ++v, s = 0, total = 0;
            }
            else if (s == 2)
            {
                // The implied fourth weight: 10, 8 and 7 add up to 25 and leave 6/31.
                influence.weight[3] = static_cast<float>(static_cast<double>(31 - total) / 31.0);
                influence.boneIndex[3] = static_cast<int32_t>(bones[b++]);
                ++v, s = 0, total = 0;
            }
            else
            {
                ++s;
            }
        }
    }
    return true;
}
