/*
 * Runs the vertex transform, sprite stream and skinning kernels on small buffers and compares each
 * output vertex with the same result from scalar matrix calls. Inputs are laid out by byte offset,
 * so the tests also fix the stream layouts: which attributes are present, their order and their
 * size. Output buffers sized exactly for the expected vertices, followed by guard bytes, reveal a
 * kernel that stores past its last vertex. Transformed attributes are compared with a tolerance,
 * while copied bytes must match exactly.
 */
#include "Runtime/math/VertexKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Tests/MathTestHelpers.h"

namespace
{
const unsigned char kGuard = 0xCD;

// Combines translation, rotation and a different scale per axis, so a kernel that drops a part or
// mixes up rows and columns gives a visibly different result.
Matrix4x4f TestMatrix()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, -2.0f, 0.5f), Normalize(Quaternionf(0.2f, 0.3f, -0.1f, 0.9f)), Vector3f(2.0f, 1.0f, 3.0f));
    return m;
}

// Copies 12 bytes instead of casting the pointer, as the byte buffers hold no Vector3f objects.
// Needs Vector3f to be three packed floats.
Vector3f ReadVector(const unsigned char* p)
{
    Vector3f v;
    std::memcpy(&v, p, 12);
    return v;
}

// Writes four bytes per value, packed; the caller must provide room for the whole list.
void WriteFloats(unsigned char* p, std::initializer_list<float> values)
{
    for (float v : values)
    {
        std::memcpy(p, &v, 4);
        p += 4;
    }
}

// Output buffer with a guard tail that must survive the kernel.
struct GuardedOutput
{
    // The buffer is sized from the parameter and not from m_Size, which is declared later and so
    // is still uninitialised when bytes is built.
    explicit GuardedOutput(size_t size)
        : bytes(size + 32, kGuard)
        , m_Size(size)
    {
    }
    // Looks at the 32 bytes after the expected output. Call it after the kernel has run, since it
    // reports what the buffer holds at that moment.
    bool TailIntact() const
    {
        for (size_t i = m_Size; i < bytes.size(); ++i)
            if (bytes[i] != kGuard)
                return false;
        return true;
    }
    std::vector<unsigned char> bytes;

private:
    size_t m_Size;
};
} // namespace

TEST(VertexKernelsTest, TransformVerticesEveryTableEntry)
{
    // Stride-48 vertices: position, normal, 8 other bytes, tangent at 32. The
    // extra bytes are taken from offset 24 and may run into the tangent.
    const size_t kStride = 48, kCount = 3;
    std::vector<unsigned char> input(kStride * kCount);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<unsigned char>(i * 7 + 3);
    for (size_t v = 0; v < kCount; ++v)
    {
        const float f = float(v) + 1.0f;
        WriteFloats(&input[v * kStride], {f, -2.0f * f, 0.5f, 0.0f, 1.0f, f, 1.0f, 0.0f, 0.0f});
        // Tangent x, y, z and then w, which the kernels must pass through unchanged. It starts at
        // byte 32, so an extra block of 20 bytes from offset 24 ends at byte 44 and includes the
        // tangent's x, y and z.
        WriteFloats(&input[v * kStride + 32], {0.0f, f, 1.0f, -1.0f});
    }
    const Matrix4x4f m = TestMatrix();

    for (int group = 0; group < 3; ++group)
    {
        for (int extra = 0; extra <= 20; extra += 4)
        {
            // Group 0 writes the position, group 1 adds a 12-byte normal and group 2 also a
            // 16-byte tangent. With 20 extra bytes, group 2 therefore makes 24 + 20 + 16 = 60
            // bytes per vertex.
            const size_t vertexSize = 12 * (group >= 1 ? 2 : 1) + extra + (group == 2 ? 16 : 0);
            GuardedOutput out(vertexSize * kCount);
            const unsigned char* extraSource = extra > 0 ? &input[24] : nullptr;
            // The table holds six extra sizes per group, so group 2 with 20 extra bytes is entry 2
            // * 6 + 5 = 17. Input, extra and tangent pointers all refer to the first vertex and
            // advance by the same stride, while the output is packed.
            TransformVerticesNeonTable[group * 6 + extra / 4](input.data(), input.data() + input.size(), extraSource, m,
                                                              out.bytes.data(), kStride, &input[32]);

            SCOPED_TRACE(testing::Message() << "group " << group << " extra " << extra);
            for (size_t v = 0; v < kCount; ++v)
            {
                const unsigned char* in = &input[v * kStride];
                const unsigned char* o = &out.bytes[v * vertexSize];
                EXPECT_TRUE(VectorNear(ReadVector(o), m.MultiplyPoint3(ReadVector(in)), 1e-5f));
                size_t offset = 12;
                if (group >= 1)
                {
                    // Normals go through the same matrix as directions, without translation and
                    // without being normalised again, so the matrix scale remains in the result.
                    EXPECT_TRUE(VectorNear(ReadVector(o + offset), m.MultiplyVector3(ReadVector(in + 12)), 1e-5f));
                    offset += 12;
                }
                EXPECT_EQ(std::memcmp(o + offset, in + 24, extra), 0);
                // The extra bytes sit between the normal and the tangent in the output, not at the
                // end.
                offset += extra;
                if (group == 2)
                {
                    EXPECT_TRUE(VectorNear(ReadVector(o + offset), m.MultiplyVector3(ReadVector(in + 32)), 1e-5f));
                    EXPECT_EQ(std::memcmp(o + offset + 12, in + 44, 4), 0);
                }
            }
            EXPECT_TRUE(out.TailIntact());
        }
    }
}

TEST(VertexKernelsTest, PositionAndUvRepackedWithIdentity)
{
    // Stride 32: position, 12 other bytes, 8 UV bytes given as the extra source.
    float input[2][8] = {{1, 2, 3, 9, 9, 9, 0.25f, 0.75f}, {-4, 5, -6, 9, 9, 9, 1.0f, 0.0f}};
    float output[2][5];
    // Entry 2 is position plus 8 extra bytes. The two-vertex input ends at input + 2 because each
    // row is one 32-byte vertex, and the output shrinks to 20 bytes per vertex.
    TransformVerticesNeonTable[0 * 6 + 2](input, input + 2, &input[0][6], Identity4x4(), output, 32, nullptr);
    for (int v = 0; v < 2; ++v)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(output[v][i], input[v][i]);
        EXPECT_EQ(output[v][3], input[v][6]);
        EXPECT_EQ(output[v][4], input[v][7]);
    }
}

TEST(VertexKernelsTest, NormalsScaleButIgnoreTranslation)
{
    Matrix4x4f m;
    m.MakeScale(Vector3f(2, 2, 2));
    // Element 12 is the x translation. The position (1, 2, 3) becomes (2 + 10, 4, 6), while a
    // normal that wrongly picked it up would have x = 10 instead of 0.
    m.m_Data[12] = 10.0f;
    const float input[6] = {1, 2, 3, 0, 1, 0};
    float output[6];
    TransformVerticesNeonTable[1 * 6](input, input + 6, nullptr, m, output, 24, nullptr);
    EXPECT_TRUE(VectorNear(ReadVector(reinterpret_cast<unsigned char*>(output)), Vector3f(12, 4, 6), 0.0f));
    EXPECT_TRUE(VectorNear(ReadVector(reinterpret_cast<unsigned char*>(output + 3)), Vector3f(0, 2, 0), 0.0f));
}

TEST(VertexKernelsTest, SpriteStreamVariants)
{
    const float input[2][5] = {{1, 2, 3, 0.25f, 0.5f}, {-1, 0, 4, 1.0f, 0.0f}};
    const uint32_t color = 0x11223344u;
    const Matrix4x4f m = TestMatrix();

    struct Variant
    {
        VertexStreamKind kind;
        size_t size;
    };
    // Position, colour and UV take 12 + 4 + 8 = 24 bytes; a normal adds 12, and a tangent adds 16
    // more for 52.
    for (const Variant variant : {Variant{VertexStreamKind::kPlain, 24}, Variant{VertexStreamKind::kNormal, 36},
                                  Variant{VertexStreamKind::kNormalTangent, 52}})
    {
        for (const Matrix4x4f& matrix : {Identity4x4(), m})
        {
            GuardedOutput out(variant.size * 2);
            TransformVertexStreamNeon(variant.kind, input, input + 2, matrix, out.bytes.data(), color);
            // The input has no normals or tangents: every vertex gets the same ones, taken from
            // the matrix. The normal is the negated Z axis, and the tangent is the first matrix
            // column with w = -1.
            const Vector3f normal = -matrix.GetAxisZ();
            const float tangent[4] = {matrix.m_Data[0], matrix.m_Data[1], matrix.m_Data[2], -1.0f};
            for (int v = 0; v < 2; ++v)
            {
                const unsigned char* o = &out.bytes[v * variant.size];
                const unsigned char* in = reinterpret_cast<const unsigned char*>(input[v]);
                EXPECT_TRUE(VectorNear(ReadVector(o), matrix.MultiplyPoint3(ReadVector(in)), 1e-5f));
                size_t offset = 12;
                if (variant.kind != VertexStreamKind::kPlain)
                {
                    EXPECT_EQ(ReadVector(o + offset), normal);
                    offset += 12;
                }
                // The colour follows the normal when there is one and otherwise the position; the
                // UVs come next and the tangent is last.
                EXPECT_EQ(std::memcmp(o + offset, &color, 4), 0);
                EXPECT_EQ(std::memcmp(o + offset + 4, in + 12, 8), 0);
                if (variant.kind == VertexStreamKind::kNormalTangent)
                {
                    EXPECT_EQ(std::memcmp(o + offset + 12, tangent, 16), 0);
                }
            }
            EXPECT_TRUE(out.TailIntact());
        }
    }

    // With the identity the constants are the normal (0, 0, -1) and tangent (1, 0, 0, -1).
    float out[13];
    TransformVertexStreamNeon(VertexStreamKind::kNormalTangent, input, input + 1, Identity4x4(), out, color);
    // Compared as floats because negating the Z axis may give -0.0, which equals 0.0 but has
    // different bits. Indices 3 to 5 are the normal, 6 the colour, 7 and 8 the UVs, and 9 to 12
    // the tangent.
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(out[5], -1.0f);
    EXPECT_EQ(out[9], 1.0f);
    EXPECT_EQ(out[10], 0.0f);
    EXPECT_EQ(out[11], 0.0f);
    EXPECT_EQ(out[12], -1.0f);
}

TEST(VertexKernelsTest, TwoBoneSkinningBlendsMatrices)
{
    Matrix4x4f bones[2];
    bones[0].MakeTranslation(Vector3f(4, 0, 0));
    bones[1].MakeTranslation(Vector3f(0, 4, 0));
    // A two-bone record is two float weights followed by two 32-bit bone indices, 16 bytes in all.
    unsigned char record[16];
    WriteFloats(record, {0.25f, 0.75f});
    const uint32_t indices[2] = {0, 1};
    std::memcpy(record + 8, indices, 8);

    const float position[3] = {0, 0, 0};
    float out[3];
    ASSERT_TRUE(SkinVerticesNeon(2, SkinLayout::kPosition, bones, position, position + 3, record, out));
    // The bones move the origin to (4, 0, 0) and (0, 4, 0), so the blend is 0.25 * 4 = 1 in x and
    // 0.75 * 4 = 3 in y.
    EXPECT_TRUE(VectorNear(Vector3f(out[0], out[1], out[2]), Vector3f(1, 3, 0), 1e-6f));
}

TEST(VertexKernelsTest, SkinningEveryInfluenceCountAndLayout)
{
    Matrix4x4f bones[4];
    for (int b = 0; b < 4; ++b)
        bones[b].SetTRS(Vector3f(float(b), 1.0f, -float(b)), Normalize(Quaternionf(0.1f * b, 0.2f, 0.3f, 1.0f)),
                        Vector3f(1.0f + b, 1.0f, 2.0f));

    const size_t kCount = 3;
    const float vertices[kCount][10] = {
        {1, 2, 3, 0, 1, 0, 1, 0, 0, -1}, {-1, 0.5f, 2, 1, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 1, 0, 1, 0, -1}};
    // The weights used need not add up to 1: with two influences the first vertex uses 0.1 and
    // 0.2, and with four the last one sums to 1.25. A kernel that normalised them would fail. The
    // last vertex also names bone 1 twice, so both weights must count.
    const float weights[kCount][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.25f, 0.0f}};
    const uint32_t indices[kCount][4] = {{3, 1, 0, 2}, {2, 0, 1, 3}, {1, 1, 3, 0}};

    for (int influences : {1, 2, 4})
    {
        // Records packed as the kernels read them; weights in 1-bone records
        // are absent, so a wrong weight could not be applied.
        std::vector<unsigned char> records;
        for (size_t v = 0; v < kCount; ++v)
        {
            // Record sizes are 4 bytes for one influence (the index alone), 16 for two and 32 for
            // four. All weights come before all indices.
            if (influences > 1)
            {
                const unsigned char* w = reinterpret_cast<const unsigned char*>(weights[v]);
                records.insert(records.end(), w, w + 4 * influences);
            }
            const unsigned char* i = reinterpret_cast<const unsigned char*>(indices[v]);
            records.insert(records.end(), i, i + 4 * influences);
        }

        for (SkinLayout layout :
             {SkinLayout::kPosition, SkinLayout::kPositionNormal, SkinLayout::kPositionNormalTangent})
        {
            const size_t floats =
                layout == SkinLayout::kPosition ? 3 : (layout == SkinLayout::kPositionNormal ? 6 : 10);
            std::vector<float> input;
            for (size_t v = 0; v < kCount; ++v)
                input.insert(input.end(), vertices[v], vertices[v] + floats);
            GuardedOutput out(floats * 4 * kCount);
            ASSERT_TRUE(SkinVerticesNeon(influences, layout, bones, input.data(), input.data() + input.size(),
                                         records.data(), out.bytes.data()));

            SCOPED_TRACE(testing::Message() << influences << " influences, " << floats << " floats");
            for (size_t v = 0; v < kCount; ++v)
            {
                // Skinning is linear: the weighted sum of each bone's transform.
                Vector3f point, normal, tangent;
                for (int b = 0; b < influences; ++b)
                {
                    const float w = influences == 1 ? 1.0f : weights[v][b];
                    const Matrix4x4f& bone = bones[indices[v][b]];
                    // The sums start from default-constructed vectors, which must be zero. For the
                    // first vertex with two influences this adds bone 3 at 0.1 and bone 1 at 0.2.
                    point += bone.MultiplyPoint3(Vector3f(vertices[v][0], vertices[v][1], vertices[v][2])) * w;
                    normal += bone.MultiplyVector3(Vector3f(vertices[v][3], vertices[v][4], vertices[v][5])) * w;
                    tangent += bone.MultiplyVector3(Vector3f(vertices[v][6], vertices[v][7], vertices[v][8])) * w;
                }
                const unsigned char* o = &out.bytes[v * floats * 4];
                EXPECT_TRUE(VectorNear(ReadVector(o), point, 1e-4f));
                if (floats >= 6)
                {
                    EXPECT_TRUE(VectorNear(ReadVector(o + 12), normal, 1e-4f));
                }
                if (floats == 10)
                {
                    EXPECT_TRUE(VectorNear(ReadVector(o + 24), tangent, 1e-4f));
                    float w;
                    std::memcpy(&w, o + 36, 4);
                    // The tangent's w is a sign, so it is copied from the input and not blended;
                    // hence the exact comparison.
                    EXPECT_EQ(w, vertices[v][9]);
                }
            }
            EXPECT_TRUE(out.TailIntact());
        }
    }
}

TEST(VertexKernelsTest, UnsupportedInfluenceCountIsRefused)
{
    Matrix4x4f bone = Identity4x4();
    const float position[3] = {1, 2, 3};
    // Large enough for three weights and three indices, and the zero indices refer to the single
    // bone, so the influence count is the reason for refusal.
    const uint32_t record[6] = {};
    float out[3] = {7, 7, 7};
    // Must be constructed before the call so that the error is captured.
    ScopedLogCapture capture;
    EXPECT_FALSE(SkinVerticesNeon(3, SkinLayout::kPosition, &bone, position, position + 3, record, out));
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"SkinVerticesNeon(): unsupported influence count 3 (1, 2 or 4)"});
    // The refusal has to come before any output is written, so the preset 7 survives.
    EXPECT_EQ(out[0], 7.0f);
}
