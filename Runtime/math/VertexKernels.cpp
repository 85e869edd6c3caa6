/*
 * Transforms and skins packed vertex arrays through templates that fix the vertex layout at
 * compile time. A caller picks an instantiation once, through the exported table, the switch on
 * the stream kind or the skinning table, and that instantiation then loops over the whole run.
 * Inside the loops, small helpers load floats into vectors, combine matrix columns and write back
 * just the bytes that belong to the vertex. The kernels keep no state between calls; the tables
 * are constant.
 */
#include "Runtime/math/VertexKernels.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/math/Matrix4x4.h"

// Written with the compiler's generic 4-wide vector type, which becomes SSE on
// x86 and NEON on ARM: a matrix column is one vector, a transform one multiply
// and three multiply-adds, and a blended skinning matrix four multiply-adds per
// bone column. Results are single precision, with no promise of a particular
// order of fused and separate multiply-adds.

namespace
{
typedef float Float4 __attribute__((vector_size(16)));

struct Columns
{
    Float4 c[4];
};

// Copies through memcpy because the source may lie at any address, while dereferencing a Float4
// pointer would require 16-byte alignment.
inline Float4 Load4(const void* source)
{
    Float4 value;
    std::memcpy(&value, source, sizeof(value));
    return value;
}

// Column c starts at float 4 * c of m_Data. The columns are copied into a local value, so writes
// to the output cannot alter the matrix halfway through a run.
inline Columns LoadColumns(const Matrix4x4f& m)
{
    Columns columns;
    for (int c = 0; c < 4; ++c)
        columns.c[c] = Load4(m.m_Data + size_t(4 * c));
    return columns;
}

// Reads exactly 12 bytes, so a position at the very end of a buffer does not cause a read past it.
// The fourth lane is filled with 0 and the transforms below do not use it.
inline Float4 ReadPoint(const unsigned char* source)
{
    float xyz[3];
    std::memcpy(xyz, source, sizeof(xyz));
    return Float4{xyz[0], xyz[1], xyz[2], 0.0f};
}

// x, y, z only: exactly 12 bytes, nothing past them.
inline void Write3(unsigned char* target, const Float4& value)
{
    std::memcpy(target, &value, 12);
}

// Adding c[3] unscaled treats the point as having w = 1. The fourth lane of the result is computed
// too, but Write3 drops it and there is no division by w.
inline Float4 TransformPoint(const Columns& m, const Float4& p)
{
    return m.c[0] * p[0] + m.c[1] * p[1] + m.c[2] * p[2] + m.c[3];
}

// Leaves out c[3], so the matrix's translation does not shift normals and tangents.
inline Float4 TransformDirection(const Columns& m, const Float4& d)
{
    return m.c[0] * d[0] + m.c[1] * d[1] + m.c[2] * d[2];
}

// Tangent: direction x, y, z transformed, w copied.
inline void TransformTangent(const Columns& m, const unsigned char* source, unsigned char* target)
{
    Write3(target, TransformDirection(m, ReadPoint(source)));
    std::memcpy(target + 12, source + 12, 4);
}

// Group chooses which of normal and tangent are transformed, and ExtraBytes how much is copied
// between them. The output is packed whatever the input stride: <2, 8> writes 12 + 12 + 8 + 16 =
// 48 bytes per vertex. extraSource is read only when ExtraBytes is above 0, and tangentSource only
// for group 2.
template <int Group, int ExtraBytes>
void TransformVerticesNeon(const void* inputBegin, const void* inputEnd, const void* extraSource,
                           const Matrix4x4f& matrix, void* output, size_t inputStride, const void* tangentSource)
{
    const Columns m = LoadColumns(matrix);
    const unsigned char* begin = static_cast<const unsigned char*>(inputBegin);
    // inputStride must not be 0. The division rounds down, so a trailing part of a vertex is
    // ignored: 100 bytes at stride 32 make 3 vertices.
    const size_t count = size_t(static_cast<const unsigned char*>(inputEnd) - begin) / inputStride;
    unsigned char* out = static_cast<unsigned char*>(output);

    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char* in = begin + i * inputStride;
        Write3(out, TransformPoint(m, ReadPoint(in)));
        out += 12;
        if constexpr (Group >= 1)
        {
            Write3(out, TransformDirection(m, ReadPoint(in + 12)));
            out += 12;
        }
        if constexpr (ExtraBytes > 0)
        {
            // The extra bytes advance by the same stride as the positions, so extraSource normally
            // points into the same interleaved vertex.
            std::memcpy(out, static_cast<const unsigned char*>(extraSource) + i * inputStride, ExtraBytes);
            out += ExtraBytes;
        }
        if constexpr (Group == 2)
        {
            TransformTangent(m, static_cast<const unsigned char*>(tangentSource) + i * inputStride, out);
            out += 16;
        }
    }
}

// Kind matches the values of VertexStreamKind. Each step up adds output, a normal for 1 and a
// tangent as well for 2, while the input stays at 20 bytes.
template <int Kind>
void TransformVertexStreamKernel(const void* inputBegin, const void* inputEnd, const Matrix4x4f& matrix, void* output,
                                 uint32_t packedColor)
{
    const size_t kInputSize = 20;
    const Columns m = LoadColumns(matrix);
    // This is what TransformDirection would give for (0, 0, -1), as the tangent's x, y, z are for
    // (1, 0, 0). Both are the same for every vertex, so they are worked out before the loop.
    const Float4 normal = -m.c[2];
    // Built lane by lane because the last lane must be -1, not the column's own fourth value.
    const Float4 tangent = {m.c[0][0], m.c[0][1], m.c[0][2], -1.0f};

    const unsigned char* begin = static_cast<const unsigned char*>(inputBegin);
    const size_t count = size_t(static_cast<const unsigned char*>(inputEnd) - begin) / kInputSize;
    unsigned char* out = static_cast<unsigned char*>(output);
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char* in = begin + i * kInputSize;
        Write3(out, TransformPoint(m, ReadPoint(in)));
        out += 12;
        if constexpr (Kind >= 1)
        {
            Write3(out, normal);
            out += 12;
        }
        // Colour goes first with 4 bytes, then the 8 bytes of UV, which follow the 12-byte
        // position in the input; together they make the 12 bytes added to out.
        std::memcpy(out, &packedColor, 4);
        std::memcpy(out + 4, in + 12, 8);
        out += 12;
        if constexpr (Kind == 2)
        {
            std::memcpy(out, &tangent, 16);
            out += 16;
        }
    }
}

// Blend matrix of one influence record, as columns; returns the record size.
template <int Influences>
inline size_t BlendBones(const Matrix4x4f* bones, const unsigned char* record, Columns& blended)
{
    if constexpr (Influences == 1)
    {
        uint32_t index;
        std::memcpy(&index, record, 4);
        // With a single bone the matrix is taken whole, with no weight applied.
        blended = LoadColumns(bones[index]);
        return 4;
    }
    else
    {
        float weights[Influences];
        uint32_t indices[Influences];
        // Weights come before indices in the record. Both are copied out because the record need
        // not be aligned. The indices are used as they are, so each must lie within bones.
        std::memcpy(weights, record, sizeof(weights));
        std::memcpy(indices, record + sizeof(weights), sizeof(indices));
        const float* first = bones[indices[0]].m_Data;
#pragma GCC unroll 4
        // The first bone assigns instead of adding, because the caller passes blended
        // uninitialised.
        for (int c = 0; c < 4; ++c)
            blended.c[c] = Load4(first + size_t(4 * c)) * weights[0];
#pragma GCC unroll 4
        for (int b = 1; b < Influences; ++b)
        {
            const float* bone = bones[indices[b]].m_Data;
#pragma GCC unroll 4
            // With weights 0.75 and 0.25 each column ends as 0.75 * first + 0.25 * second. Weights
            // that do not add up to 1 scale the result, translation included.
            for (int c = 0; c < 4; ++c)
                blended.c[c] += Load4(bone + size_t(4 * c)) * weights[b];
        }
        // 8 + 8 = 16 bytes for two influences and 16 + 16 = 32 for four, which is how far the
        // caller moves to reach the next record.
        return sizeof(weights) + sizeof(indices);
    }
}

// Walks three cursors in step: input and output advance by the shared vertex size, the influence
// records by whatever BlendBones reports. influences must therefore hold one record for every
// vertex.
template <int Influences, int Layout>
void SkinKernel(const Matrix4x4f* bones, const void* inputBegin, const void* inputEnd, const void* influences,
                void* output)
{
    const size_t kVertexSize = Layout == 0 ? 12 : (Layout == 1 ? 24 : 40);
    const unsigned char* in = static_cast<const unsigned char*>(inputBegin);
    const size_t count = size_t(static_cast<const unsigned char*>(inputEnd) - in) / kVertexSize;
    const unsigned char* record = static_cast<const unsigned char*>(influences);
    unsigned char* out = static_cast<unsigned char*>(output);

    for (size_t i = 0; i < count; ++i, in += kVertexSize, out += kVertexSize)
    {
        Columns m;
        record += BlendBones<Influences>(bones, record, m);
        Write3(out, TransformPoint(m, ReadPoint(in)));
        if constexpr (Layout >= 1)
            Write3(out + 12, TransformDirection(m, ReadPoint(in + 12)));
        if constexpr (Layout == 2)
            TransformTangent(m, in + 24, out + 24);
    }
}

using SkinKernelFunc = void (*)(const Matrix4x4f*, const void*, const void*, const void*, void*);

// Rows stand for 1, 2 and 4 influences, columns for the SkinLayout values. Reordering either the
// enum or the rows means changing this table with it.
const SkinKernelFunc kSkinKernels[3][3] = {
    {&SkinKernel<1, 0>, &SkinKernel<1, 1>, &SkinKernel<1, 2>},
    {&SkinKernel<2, 0>, &SkinKernel<2, 1>, &SkinKernel<2, 2>},
    {&SkinKernel<4, 0>, &SkinKernel<4, 1>, &SkinKernel<4, 2>},
};
} // namespace

// The order must follow the index group * 6 + E / 4. Group 1 with 8 extra bytes gives 6 + 2 = 8,
// which is <1, 8>.
const TransformVerticesFunc TransformVerticesNeonTable[18] = {
    &TransformVerticesNeon<0, 0>,  &TransformVerticesNeon<0, 4>,  &TransformVerticesNeon<0, 8>,
    &TransformVerticesNeon<0, 12>, &TransformVerticesNeon<0, 16>, &TransformVerticesNeon<0, 20>,
    &TransformVerticesNeon<1, 0>,  &TransformVerticesNeon<1, 4>,  &TransformVerticesNeon<1, 8>,
    &TransformVerticesNeon<1, 12>, &TransformVerticesNeon<1, 16>, &TransformVerticesNeon<1, 20>,
    &TransformVerticesNeon<2, 0>,  &TransformVerticesNeon<2, 4>,  &TransformVerticesNeon<2, 8>,
    &TransformVerticesNeon<2, 12>, &TransformVerticesNeon<2, 16>, &TransformVerticesNeon<2, 20>,
};

void TransformVertexStreamNeon(VertexStreamKind kind, const void* inputBegin, const void* inputEnd,
                               const Matrix4x4f& matrix, void* output, uint32_t packedColor)
{
    switch (kind)
    {
    case VertexStreamKind::kPlain:
        TransformVertexStreamKernel<0>(inputBegin, inputEnd, matrix, output, packedColor);
        break;
    case VertexStreamKind::kNormal:
        TransformVertexStreamKernel<1>(inputBegin, inputEnd, matrix, output, packedColor);
        break;
    case VertexStreamKind::kNormalTangent:
        TransformVertexStreamKernel<2>(inputBegin, inputEnd, matrix, output, packedColor);
        break;
    }
}

// Maps the influence count to a table row and refuses other counts before any vertex is touched.
// layout goes into the index unchecked, so it must be one of the three enumerators.
bool SkinVerticesNeon(int influenceCount, SkinLayout layout, const Matrix4x4f* bones, const void* inputBegin,
                      const void* inputEnd, const void* influences, void* output)
{
    int row;
    switch (influenceCount)
    {
    case 1:
        row = 0;
        break;
    case 2:
        row = 1;
        break;
    case 4:
        row = 2;
        break;
    default:
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "SkinVerticesNeon(): unsupported influence count %d (1, 2 or 4)", influenceCount);
        return false;
    }
    kSkinKernels[row][int(layout)](bones, inputBegin, inputEnd, influences, output);
    return true;
}
