#include "Runtime/graphics/mesh/CompressedMesh.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(weights, (std::vector<uint32_t>{15, 7, 9, 12, 9, 6, 31, 31}));
    EXPECT_EQ(packed.m_BoneIndices.m_NumItems, 3u + 4u + 1u + 1u);

    Mesh* restored = MakeMesh();
    ASSERT_TRUE(packed.Decompress(*restored));
    const dynamic_array<BoneInfluence>& out = restored->GetSharedData().m_BoneInfluences;
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FLOAT_EQ(out[0].weight[2], 9.0f / 31.0f);
    EXPECT_EQ(out[0].weight[3], 0.0f);
    EXPECT_FLOAT_EQ(out[1].weight[0], 12.0f / 31.0f);
    EXPECT_FLOAT_EQ(out[1].weight[3], 4.0f / 31.0f);
    EXPECT_EQ(out[1].boneIndex[3], 13);
    EXPECT_EQ(out[2].weight[0], 1.0f);
    EXPECT_EQ(out[2].boneIndex[1], 0);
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
    EXPECT_EQ(packed.m_UVInfo, 6u << 4) << "TexCoord1 present, dimension 3";
    Mesh* restored = MakeMesh();
    ASSERT_TRUE(packed.Decompress(*restored));
    const VertexData& data = restored->GetVertexData();
    EXPECT_EQ(data.GetChannelMask(),
              (1u << kChannelPosition) | (1u << kChannelNormal) | (1u << kChannelColor) | (1u << kChannelTexCoord1));
    EXPECT_EQ(data.GetChannel(kChannelColor).format, static_cast<uint8_t>(VertexFormat::kUNorm8));
    Vector3f p;
    std::memcpy(&p, data.GetChannelIterator(kChannelPosition, 2).pointer, sizeof(p));
    EXPECT_NEAR(p.z, 6.0f, 0.001f);
    std::memcpy(&p, data.GetChannelIterator(kChannelNormal, 1).pointer, sizeof(p));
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
    const Case cases[] = {
        {"SevenVertexItems", [](CompressedMesh& m) { m.m_Vertices.m_NumItems = 7; }},
        {"TooFewUVs", [](CompressedMesh& m) { m.m_UV.m_NumItems = 5; }},
        {"WeightsPastTheVertices",
         [](CompressedMesh& m)
         {
             const uint32_t weights[4] = {31, 31, 31, 31};
             m.m_Weights.PackInts(weights, 4);
             const uint32_t bones[4] = {0, 0, 0, 0};
             m.m_BoneIndices.PackInts(bones, 4);
         }},
        {"WeightsWithoutBoneIndices",
         [](CompressedMesh& m)
         {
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
        Mesh* target = MakeMeshWithVertices(2, {0, 1, 1});
        ScopedLogCapture log;
        EXPECT_FALSE(packed.Decompress(*target)) << c.name;
        EXPECT_EQ(target->GetVertexCount(), 2u) << c.name;
        EXPECT_EQ(target->GetSharedData().GetIndexCount(), 3u) << c.name;
        ASSERT_EQ(log.Errors().size(), 1u) << c.name;
        EXPECT_EQ(log.Errors()[0], "Corrupt compressed mesh");
    }
}
