// Light-probe sampling: occlusion per probe and over a cell, SH lookups,
// the cell search and the stored indices kept inside their arrays.
#include "Runtime/camera/LightProbeSampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "Runtime/camera/DrawBatcher.h"

namespace
{
// Owns the vectors that the raw pointers in arrays refer to. A test that resizes a vector must set
// the pointer again, and a copied scene would still point into the one it came from.
struct ProbeScene
{
    std::vector<Vector3f> positions{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    // Cell 0: the tetrahedron over the four probes, its weights from
    // (p - probe 3) through the inverse of the edge matrix (w0 = -x - y - z,
    // w1 = x, w2 = y). Cell 1: the face (0, 1, 2) extruded straight down, its
    // extrusion t = -p.z (the linear case).
    std::vector<ProbeTetrahedron> cells{{{0, 1, 2, 3}, {1, 1, 1, 1}, {-1, 1, 0, -1, 0, 1, -1, 0, 0}},
                                        {{0, 1, 2, -2}, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}}};
    // Probes 0 to 2, the corners of the extruded face, have rays straight down, matching the outer
    // cell's direction. Probe 3 is not on that face and has a zero ray.
    std::vector<Vector3f> rays{Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, 0)};
    std::vector<float> sh = std::vector<float>(4 * kProbeSHFloats, 0.0f);
    std::vector<ProbeOcclusion> occlusion = std::vector<ProbeOcclusion>(4);
    LightProbeArrays arrays;

    ProbeScene()
    {
        // Probe p gets p + 1 as its first coefficient and zeros elsewhere, so with unit weights a
        // sum tells which probes took part: 6 means probes 0, 1 and 2.
        for (int p = 0; p < 4; ++p)
            sh[static_cast<size_t>(p * kProbeSHFloats)] = static_cast<float>(p + 1);
        arrays.positions = positions.data();
        arrays.probeCount = 4;
        arrays.tetrahedra = cells.data();
        arrays.tetrahedronCount = 2;
        arrays.bakedSH = sh.data();
        arrays.occlusion = occlusion.data();
        arrays.occlusionCount = 4;
        arrays.hullRays = rays.data();
    }
    LightProbeSnapshot Snapshot()
    {
        LightProbeSnapshot snapshot;
        // Only the first ambient coefficient is set. It is nonzero, so ambient light leaking into
        // a lookup that should give zero would be noticed.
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
    // Channel 1 is 0.5 * 0 from probe 0 plus 0.5 * 0.5 from probe 1, which is 0.25. A channel that
    // no probe of the cell uses stays at 1, unlike the single-probe lookup above, which gives 0
    // for it.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 0.25f, 1, 1})) << "untouched channels stay 1";
    // With no occlusion data at all the lookup returns 1 in each channel, not the 0 of a probe
    // whose slots are unused.
    scene.arrays.occlusionCount = 0;
    snapshot = scene.Snapshot();
    GetProbeOcclusion(snapshot, 0, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST(LightProbeSamplingTest, StoredChannelsAndIndicesOutsideTheArraysAreIgnored)
{
    ProbeScene scene;
    // Channel 7 lies outside the four outputs, so its 3.0 must be dropped, while the valid second
    // slot of the same probe still counts.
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
    // Probe 2 gives 0.75 to channel 2. The cell's fourth corner names probe 40, which is past the
    // array, so its weight of 1 changes nothing.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 0.75f, 1}));
    float sh[kProbeSHFloats];
    InterpolateProbeSH(snapshot, record, sh);
    EXPECT_FLOAT_EQ(sh[0], 3.0f) << "the probe past the array adds nothing";
    // This lookup falls back to 1 for a bad probe index, where GetProbeOcclusion above gives
    // zeros.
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
    // The fourth index of an outer cell is a negative kind, not a probe, so its weight of 1 must
    // be left out: 1 + 2 + 3.
    EXPECT_FLOAT_EQ(sh[0], 1.0f + 2.0f + 3.0f);

    // A record that was never filled in names no cell, and its lookup gives zero.
    ProbeCellRecord none;
    InterpolateProbeSH(snapshot, none, sh);
    EXPECT_EQ(sh[0], 0.0f);
    GetProbeSH(snapshot, 99, sh);
    EXPECT_EQ(sh[0], 0.0f);
}

TEST(LightProbeSamplingTest, FindProbeCell)
{
    ProbeCellRecord record;
    // Without probe arrays the search returns 0 and sets the record to cell -1.
    EXPECT_EQ(FindProbeCell(nullptr, Vector3f(0.1f, 0.1f, 0.1f), 0, record), 0);
    EXPECT_EQ(record.tetrahedron, -1);
    ProbeScene scene;
    EXPECT_EQ(FindProbeCell(&scene.arrays, Vector3f(0.1f, 0.2f, 0.3f), -1, record), 1);
    EXPECT_EQ(record.tetrahedron, 0);
    // From the cell's matrix, p - probe 3 is (0.1, 0.2, -0.7), so w0 = -0.1 - 0.2 + 0.7 = 0.4. The
    // fourth weight is what is left of 1: 1 - 0.4 - 0.1 - 0.2 = 0.3.
    EXPECT_NEAR(record.weights[0], 0.4f, 1e-5f);
    EXPECT_NEAR(record.weights[3], 0.3f, 1e-5f);
    // Below the hull: the outer cell under the face, which the walk reaches
    // from the inner cell.
    EXPECT_EQ(FindProbeCell(&scene.arrays, Vector3f(0.2f, 0.3f, -2.0f), 0, record), 1);
    EXPECT_EQ(record.tetrahedron, 1);
    // At t = 2 the face has moved down to the point's height. Its corners keep their x and y, so
    // the weights are 1 - 0.2 - 0.3, 0.2 and 0.3, and the unused fourth is 0.
    EXPECT_NEAR(record.weights[0], 0.5f, 1e-5f);
    EXPECT_NEAR(record.weights[1], 0.2f, 1e-5f);
    EXPECT_NEAR(record.weights[2], 0.3f, 1e-5f);
    EXPECT_EQ(record.weights[3], 0.0f);
    // The record still holds the weights of the search above; making it anew for a cell must clear
    // them.
    MakeProbeCellRecord(5, record);
    EXPECT_EQ(record.tetrahedron, 5);
    EXPECT_EQ(record.weights[0], 0.0f);
}

TEST(LightProbeSamplingTest, WalkStartsInsideTheCellsAndSolvesTheOuterCells)
{
    ProbeScene scene;
    float w[4];
    float t = -1.0f;
    // The hint is both the start cell and the result. Neither -5 nor 7 names one of the two cells,
    // yet the walk must still find the right one and write it back.
    int32_t hint = -5;
    EXPECT_EQ(FindProbeInTetrahedra(scene.arrays, Vector3f(0.1f, 0.2f, 0.3f), hint, w, t), 0);
    EXPECT_EQ(hint, 0);
    hint = 7;
    EXPECT_EQ(FindProbeInTetrahedra(scene.arrays, Vector3f(0.2f, 0.3f, -2.0f), hint, w, t), 1);
    EXPECT_EQ(hint, 1);
    EXPECT_NEAR(t, 2.0f, 1e-5f);

    // The extrusion of the outer cell by kind: (i3, k2, k1, k0) -> t.
    struct OuterCase
    {
        int32_t kind;
        float k2, k1, k0;
        float t;
    };
    // Kind -2 solves k2*t^2 + k1*t + k0 = 0: 2t - 4 and t^2 - 4 both give 2, and with no t term
    // the answer is 0. In the -3 case -t^2 - 4 has no real root, and 0 is expected. Kind -1 puts
    // t^3 in front: t^3 - 8 gives 2, and of the roots 1, 2 and 3 the expected one is 1.
    for (const OuterCase& c : {OuterCase{-2, 0.0f, 2.0f, -4.0f, 2.0f}, OuterCase{-2, 1.0f, 0.0f, -4.0f, 2.0f},
                               OuterCase{-2, 0.0f, 0.0f, 3.0f, 0.0f}, OuterCase{-3, -1.0f, 0.0f, -4.0f, 0.0f},
                               OuterCase{-1, 0.0f, 0.0f, -8.0f, 2.0f}, OuterCase{-1, -6.0f, 11.0f, -6.0f, 1.0f},
                               OuterCase{-1, 6.0f, 11.0f, 6.0f, -1.0f}})
    {
        ProbeTetrahedron& outer = scene.cells[1];
        outer.indices[3] = c.kind;
        // Clears the terms that depend on the position, leaving the three constants set below. The
        // cell's original z term would otherwise add the point's -1 to k0.
        std::fill(std::begin(outer.coefficients), std::end(outer.coefficients), 0.0f);
        outer.coefficients[9] = c.k2;
        outer.coefficients[10] = c.k1;
        outer.coefficients[11] = c.k0;
        hint = 1;
        EXPECT_EQ(FindProbeInTetrahedra(scene.arrays, Vector3f(0.2f, 0.3f, -1.0f), hint, w, t), 1);
        EXPECT_NEAR(t, c.t, 1e-4f) << c.kind << " " << c.k2 << " " << c.k1 << " " << c.k0;
    }
}

TEST(LightProbeSamplingTest, WalkStopsOnOscillationAndOnNeighboursTheDataLacks)
{
    ProbeScene scene;
    // Cells 0 and 1 send a point below the hull to each other; nine more cells
    // make the walk's step limit odd, so only the revisit test stops it at 0.
    scene.cells[1] = scene.cells[0];
    for (int32_t& neighbour : scene.cells[1].neighbours)
        neighbour = 0;
    const ProbeTetrahedron filler = scene.cells[0];
    scene.cells.resize(11, filler);
    // Growing the vector may move its storage, so the pointer is taken again.
    scene.arrays.tetrahedra = scene.cells.data();
    scene.arrays.tetrahedronCount = 11;
    float w[4];
    float t = 0.0f;
    int32_t hint = 0;
    EXPECT_EQ(FindProbeInTetrahedra(scene.arrays, Vector3f(0.2f, 0.3f, -2.0f), hint, w, t), 0);
    EXPECT_EQ(hint, 0);
    // The walk gave up in a cell that does not contain the point, and the negative weight tells
    // the caller so.
    EXPECT_LT(w[3], 0.0f);

    // A stored neighbour past the cells ends the walk with the current weights.
    ProbeScene corrupted;
    // The point leaves cell 0 through the face opposite probe 3, whose weight is -2, so this is
    // the neighbour the walk reads. Both 57 and the negative -4 below must end it in cell 0.
    corrupted.cells[0].neighbours[3] = 57;
    hint = 0;
    EXPECT_EQ(FindProbeInTetrahedra(corrupted.arrays, Vector3f(0.2f, 0.3f, -2.0f), hint, w, t), 0);
    EXPECT_EQ(hint, 0);
    EXPECT_NEAR(w[3], -2.0f, 1e-5f);
    corrupted.cells[0].neighbours[3] = -4;
    EXPECT_EQ(FindProbeInTetrahedra(corrupted.arrays, Vector3f(0.2f, 0.3f, -2.0f), hint, w, t), 0);

    // No cells: -1.
    corrupted.arrays.tetrahedronCount = 0;
    EXPECT_EQ(FindProbeInTetrahedra(corrupted.arrays, Vector3f(0, 0, 0), hint, w, t), -1);
}
} // namespace
