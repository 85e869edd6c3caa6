// Light-probe sampling: occlusion per probe and over a cell, SH lookups,
// the cell search and the stored indices kept inside their arrays.
#include "Runtime/camera/LightProbeSampling.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/camera/DrawBatcher.h"

namespace
{
struct ProbeScene
{
    std::vector<Vector3f> positions{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    std::vector<ProbeTetrahedron> cells{{{0, 1, 2, 3}}, {{0, 1, 2, -1}}};
    std::vector<float> sh = std::vector<float>(4 * kProbeSHFloats, 0.0f);
    std::vector<ProbeOcclusion> occlusion = std::vector<ProbeOcclusion>(4);
    LightProbeArrays arrays;

    ProbeScene()
    {
        for (int p = 0; p < 4; ++p)
            sh[static_cast<size_t>(p * kProbeSHFloats)] = static_cast<float>(p + 1);
        arrays.positions = positions.data();
        arrays.probeCount = 4;
        arrays.tetrahedra = cells.data();
        arrays.tetrahedronCount = 2;
        arrays.bakedSH = sh.data();
        arrays.occlusion = occlusion.data();
        arrays.occlusionCount = 4;
    }
    LightProbeSnapshot Snapshot()
    {
        LightProbeSnapshot snapshot;
        const float ambient[kProbeSHFloats] = {9.0f};
        CaptureLightProbeSnapshot(snapshot, &arrays, ambient, 1.0f);
        return snapshot;
    }
};

TEST(LightProbeSamplingTest, OcclusionPerProbeAndOverACell)
{
    ProbeScene scene;
    scene.occlusion[1].channels[0] = 1;
    scene.occlusion[1].occlusion[0] = 0.5f;
    LightProbeSnapshot snapshot = scene.Snapshot();
    EXPECT_EQ(snapshot.flags, 3);
    float out[4];
    GetProbeOcclusion(snapshot, 0, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, 0})) << "every slot at channel -1";
    ProbeCellRecord record;
    record.tetrahedron = 0;
    record.weights[0] = 0.5f;
    record.weights[1] = 0.5f;
    InterpolateProbeOcclusion(snapshot, record, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 0.25f, 1, 1})) << "untouched channels stay 1";
    scene.arrays.occlusionCount = 0;
    snapshot = scene.Snapshot();
    GetProbeOcclusion(snapshot, 0, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST(LightProbeSamplingTest, StoredChannelsAndIndicesOutsideTheArraysAreIgnored)
{
    ProbeScene scene;
    scene.occlusion[2].channels[0] = 7;
    scene.occlusion[2].occlusion[0] = 3.0f;
    scene.occlusion[2].channels[1] = 2;
    scene.occlusion[2].occlusion[1] = 0.75f;
    scene.cells[0].indices[3] = 40;
    LightProbeSnapshot snapshot = scene.Snapshot();
    float out[4];
    GetProbeOcclusion(snapshot, 2, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0.75f, 0}));
    GetProbeOcclusion(snapshot, 40, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, 0}));
    ProbeCellRecord record;
    record.tetrahedron = 0;
    record.weights[2] = 1.0f;
    record.weights[3] = 1.0f;
    InterpolateProbeOcclusion(snapshot, record, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 0.75f, 1}));
    float sh[kProbeSHFloats];
    InterpolateProbeSH(snapshot, record, sh);
    EXPECT_FLOAT_EQ(sh[0], 3.0f) << "the probe past the array adds nothing";
    EXPECT_FLOAT_EQ(GetSingleProbeLightOcclusion(snapshot, 40, 0), 1.0f);
}

TEST(LightProbeSamplingTest, OuterCellUsesThreeProbesAndUnlitObjectsTakeAmbient)
{
    ProbeScene scene;
    LightProbeSnapshot snapshot = scene.Snapshot();
    ProbeCellRecord record;
    record.tetrahedron = 1;
    for (float& w : record.weights)
        w = 1.0f;
    float sh[kProbeSHFloats];
    InterpolateProbeSH(snapshot, record, sh);
    EXPECT_FLOAT_EQ(sh[0], 1.0f + 2.0f + 3.0f);

    ProbeCellRecord none;
    InterpolateProbeSH(snapshot, none, sh);
    EXPECT_EQ(sh[0], 0.0f);
    GetProbeSH(snapshot, 99, sh);
    EXPECT_EQ(sh[0], 0.0f);
}

TEST(LightProbeSamplingTest, FindProbeCell)
{
    ProbeCellRecord record;
    EXPECT_EQ(FindProbeCell(nullptr, Vector3f(0.1f, 0.1f, 0.1f), 0, record), 0);
    EXPECT_EQ(record.tetrahedron, -1);
    ProbeScene scene;
    EXPECT_EQ(FindProbeCell(&scene.arrays, Vector3f(0.1f, 0.2f, 0.3f), -1, record), 1);
    EXPECT_EQ(record.tetrahedron, 0);
    EXPECT_NEAR(record.weights[0], 0.4f, 1e-5f);
    EXPECT_NEAR(record.weights[3], 0.3f, 1e-5f);
    MakeProbeCellRecord(5, record);
    EXPECT_EQ(record.tetrahedron, 5);
    EXPECT_EQ(record.weights[0], 0.0f);
}
} // namespace
