/*
 * Checks the packed form of a mesh by unpacking it into a second mesh and comparing what arrives.
 * Two tests take the whole way through Compress and Decompress, one damages a packed mesh in
 * between and expects a refusal that leaves the target as it was, and one fills the packed vectors
 * by hand to reach input conventions chosen by an empty coordinate table. Weights are compared as
 * multiples of 1/31, while other quantised floats get a small tolerance.
 */
#include "Runtime/graphics/mesh/CompressedMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"

namespace
{
BoneInfluence CmtInfluence(float w0, float w1, float w2, float w3)
{
    BoneInfluence influence;
    const float weights[4] = {w0, w1, w2, w3};
    for (int i = 0; i < 4; ++i)
    {
        influence.weight[i] = weights[i];
        // Indices 10 to 13 tell which slot a restored index came from, and they never equal the 0
        // found in a slot that was not stored.
        influence.boneIndex[i] = 10 + i;
    }
    return influence;
}
} // namespace

TEST_F(MeshTest, SkinWeightsTravelIn31sts)
{
    Mesh* mesh = MakeMeshWithVertices(4, {0, 1, 2});
    dynamic_array<BoneInfluence>& influences = mesh->GetSharedData().m_BoneInfluences;
    influences.PushBack(CmtInfluence(0.5f, 0.25f, 0.25f, 0.0f));
    influences.PushBack(CmtInfluence(0.4f, 0.3f, 0.2f, 0.1f));
    influences.PushBack(CmtInfluence(1.0f, 0.0f, 0.0f, 0.0f));
    influences.PushBack(CmtInfluence(0.0f, 0.0f, 0.0f, 0.0f));

    CompressedMesh packed;
    packed.Compress(*mesh, GetCompressionBitSizes(1));
    std::vector<uint32_t> weights(packed.m_Weights.m_NumItems);
    ASSERT_TRUE(packed.m_Weights.UnpackInts(weights.data()));
    // Weights are cut down to whole 31sts, and the last one used takes what is left: 0.5 and 0.25
    // give 15 and 7, and the third becomes 31 - 22 = 9 although 0.25 alone would give 7. The
    // second vertex stores 12, 9 and 6 and leaves its fourth weight out. A vertex whose first
    // weight is 31 stores nothing more, and the vertex without weights is stored as 31 too.
    EXPECT_EQ(weights, (std::vector<uint32_t>{15, 7, 9, 12, 9, 6, 31, 31}));
    // One bone index is kept for each weight in use, also for a fourth weight that is itself not
    // stored: hence 4 for the second vertex against its three stored weights.
    EXPECT_EQ(packed.m_BoneIndices.m_NumItems, 3u + 4u + 1u + 1u);

    Mesh* restored = MakeMesh();
    ASSERT_TRUE(packed.Decompress(*restored));
    const dynamic_array<BoneInfluence>& out = restored->GetSharedData().m_BoneInfluences;
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FLOAT_EQ(out[0].weight[2], 9.0f / 31.0f);
    EXPECT_EQ(out[0].weight[3], 0.0f);
    EXPECT_FLOAT_EQ(out[1].weight[0], 12.0f / 31.0f);
    // The fourth weight is rebuilt as the remainder, 31 - 12 - 9 - 6 = 4, so 0.1 comes back as
    // about 0.129 and the four weights still add up to 1.
    EXPECT_FLOAT_EQ(out[1].weight[3], 4.0f / 31.0f);
    EXPECT_EQ(out[1].boneIndex[3], 13);
    EXPECT_EQ(out[2].weight[0], 1.0f);
    EXPECT_EQ(out[2].boneIndex[1], 0);
    // The vertex that had no weights comes back bound entirely to its first slot, because it was
    // stored as 31.
    EXPECT_EQ(out[3].weight[0], 1.0f);
}

TEST_F(MeshTest, CompressedGeometryRoundTripsApproximately)
{
    Mesh* mesh = MakeMeshWithVertices(3, {0, 1, 2});
    const Vector3f normals[3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}};
    mesh->SetNormals(normals, 3);
    const ColorRGBA32 colors[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 0}};
    mesh->SetColors32(colors, 3);
    const float uv[9] = {0, 0.5f, 1, 0, 0.25f, 1, 1, 1, 0};
    mesh->SetUV(1, uv, 3, 3);

    CompressedMesh packed;
    packed.Compress(*mesh, GetCompressionBitSizes(2));
    // Only the second coordinate set was given, so the low four bits, those below its entry, stay
    // 0.
    EXPECT_EQ(packed.m_UVInfo, 6u << 4) << "TexCoord1 present, dimension 3";
    Mesh* restored = MakeMesh();
    ASSERT_TRUE(packed.Decompress(*restored));
    const VertexData& data = restored->GetVertexData();
    // Comparing the whole mask also shows that no channel was added, such as a TexCoord0 standing
    // in for the set that was not supplied.
    EXPECT_EQ(data.GetChannelMask(),
              (1u << kChannelPosition) | (1u << kChannelNormal) | (1u << kChannelColor) | (1u << kChannelTexCoord1));
    EXPECT_EQ(data.GetChannel(kChannelColor).format, static_cast<uint8_t>(VertexFormat::kUNorm8));
    Vector3f p;
    std::memcpy(&p, data.GetChannelIterator(kChannelPosition, 2).pointer, sizeof(p));
    EXPECT_NEAR(p.z, 6.0f, 0.001f);
    std::memcpy(&p, data.GetChannelIterator(kChannelNormal, 1).pointer, sizeof(p));
    // Normals 0 and 1 differ only in the sign of z. The packed form keeps that sign apart from x
    // and y, in m_NormalSigns, so a lost sign would show up here as +1.
    EXPECT_NEAR(p.z, -1.0f, 0.01f);
    ColorRGBA32 c[3];
    restored->GetColors32(c);
    EXPECT_EQ(c[1].g, 255);
    EXPECT_EQ(c[2].a, 0);
    EXPECT_EQ(restored->GetSharedData().GetIndexCount(), 3u);
}

TEST_F(MeshTest, CorruptPackedMeshesChangeNothing)
{
    struct Case
    {
        const char* name;
        void (*damage)(CompressedMesh&);
    };
    // Each entry breaks one agreement in an otherwise well-formed packed mesh of three vertices.
    // Seven position items are not a whole number of (x, y, z) triples, five UV values are one
    // short of 3 x 2, and 40 bits are more than the 32-bit integers being packed.
    const Case cases[] = {
        {"SevenVertexItems", [](CompressedMesh& m) { m.m_Vertices.m_NumItems = 7; }},
        {"TooFewUVs", [](CompressedMesh& m) { m.m_UV.m_NumItems = 5; }},
        {"WeightsPastTheVertices",
         [](CompressedMesh& m)
         {
             // Each 31 completes a vertex by itself, so four of them describe four vertices where
             // the mesh has three. The four bone indices below agree with the weights, which
             // leaves the vertex count as the only conflict.
             const uint32_t weights[4] = {31, 31, 31, 31};
             m.m_Weights.PackInts(weights, 4);
             const uint32_t bones[4] = {0, 0, 0, 0};
             m.m_BoneIndices.PackInts(bones, 4);
         }},
        {"WeightsWithoutBoneIndices",
         [](CompressedMesh& m)
         {
             // A single full weight needs one bone index, and the vector that should supply it is
             // emptied.
             const uint32_t weights[1] = {31};
             m.m_Weights.PackInts(weights, 1);
             m.m_BoneIndices = PackedIntVector();
         }},
        {"BitSizeAboveTheLimit", [](CompressedMesh& m) { m.m_Triangles.m_BitSize = 40; }},
        {"ItemsPastTheBytes", [](CompressedMesh& m) { m.m_Triangles.m_NumItems = 1000; }},
    };
    for (const Case& c : cases)
    {
        Mesh* source = MakeMeshWithVertices(3, {0, 1, 2});
        const float uv[6] = {0, 1, 0.5f, 0.5f, 1, 0};
        source->SetUV(0, uv, 2, 3);
        CompressedMesh packed;
        packed.Compress(*source, GetCompressionBitSizes(1));
        c.damage(packed);
        // Two vertices against the source's three, so a target that had been resized before the
        // refusal would no longer report 2.
        Mesh* target = MakeMeshWithVertices(2, {0, 1, 1});
        ScopedLogCapture log;
        EXPECT_FALSE(packed.Decompress(*target)) << c.name;
        EXPECT_EQ(target->GetVertexCount(), 2u) << c.name;
        EXPECT_EQ(target->GetSharedData().GetIndexCount(), 3u) << c.name;
        ASSERT_EQ(log.Errors().size(), 1u) << c.name;
        EXPECT_EQ(log.Errors()[0], "Corrupt compressed mesh");
    }
}

TEST_F(MeshTest, PackedFormsWithoutChannelTablesFollowTheOldConventions)
{
    // Two vertices, a coordinate table of 0 with 4n values, colours reaching
    // below 0 and a normal whose (x, y) lies outside the unit circle.
    CompressedMesh packed;
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    packed.m_Vertices.PackFloats(positions, 3, 12, 2, 16, false);
    // With two vertices, eight values make two sets of two floats. The first four belong to
    // TexCoord0, where vertex 1 is (0.5, 0.75), and the last four to TexCoord1, where vertex 0 is
    // (1, 0.125).
    const float uv[8] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.375f, 0.625f};
    packed.m_UV.PackFloats(uv, 8, 0, 1, 16, false);
    const float colors[8] = {-0.1f, 0.5f, 1.0f, 1.0f, 0.0f, 0.25f, 0.75f, 0.5f};
    packed.m_FloatColors.PackFloats(colors, 4, 16, 2, 16, false);
    // Only x and y are packed, and z follows from the unit length. For (0, 0) that gives z = 1.
    // For (1, 1) the squares add up to 2, so z becomes 0 and x and y are scaled to 1 / sqrt(2),
    // about 0.7071.
    const float normals[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    packed.m_Normals.PackFloats(normals, 2, 8, 2, 16, false);
    const uint32_t signs[2] = {1, 0};
    packed.m_NormalSigns.PackInts(signs, 2);
    // A precondition of the test: the zero table is what selects the layout of the coordinates
    // checked below.
    ASSERT_EQ(packed.m_UVInfo, 0u);

    Mesh* restored = MakeMesh();
    ASSERT_TRUE(packed.Decompress(*restored));
    const VertexData& data = restored->GetVertexData();
    EXPECT_EQ(data.GetChannelMask(), (1u << kChannelPosition) | (1u << kChannelNormal) | (1u << kChannelColor) |
                                         (1u << kChannelTexCoord0) | (1u << kChannelTexCoord1));
    const auto read = [&](int32_t channel, uint32_t vertex, float* out, size_t count)
    { std::memcpy(out, data.GetChannelIterator(channel, vertex).pointer, count * sizeof(float)); };

    float t[2];
    read(kChannelTexCoord0, 1, t, 2);
    EXPECT_NEAR(t[0], 0.5f, 1e-4f) << "TexCoord0 takes the first half";
    read(kChannelTexCoord1, 0, t, 2);
    EXPECT_NEAR(t[0], 1.0f, 1e-4f) << "TexCoord1 takes the second half";
    EXPECT_NEAR(t[1], 0.125f, 1e-4f);

    EXPECT_EQ(data.GetChannel(kChannelColor).format, static_cast<uint8_t>(VertexFormat::kFloat));
    EXPECT_EQ(data.GetChannel(kChannelColor).dimension, 4);
    float c[4];
    read(kChannelColor, 0, c, 4);
    EXPECT_NEAR(c[0], -0.1f, 1e-4f) << "a Float colour keeps values outside 0..1";

    float n[3];
    read(kChannelNormal, 1, n, 3);
    EXPECT_NEAR(n[0], 0.70710678f, 1e-4f);
    EXPECT_NEAR(n[1], 0.70710678f, 1e-4f);
    EXPECT_EQ(n[2], 0.0f);
    // -0.0 compares equal to 0.0, so the equality above cannot see the sign and signbit has to.
    EXPECT_TRUE(std::signbit(n[2])) << "sign 0 negates the zero z";
    read(kChannelNormal, 0, n, 3);
    EXPECT_NEAR(n[2], 1.0f, 1e-4f);
}
