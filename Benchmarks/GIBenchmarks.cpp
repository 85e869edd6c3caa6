// The probe walk: 10,000 points along a path through a chain of 200 unit cubes
// of probes, each cube split into six cells, located once from the cell the
// previous point ended in and once from cell 0 every time (the walk then
// crosses the chain). Both check that every point ended inside its cell.
// The solver: one solve of a system of 10,000 input points, each the point
// of one texel of a 100 × 100 RGB9E5 output, against copying the same
// output bytes from a solved copy. Both check a texel of the result.
// The scene merge: appending a scene mapping of 1,000 renderers in 100
// systems onto one of the same size, against copying the same index arrays
// onto the end without fixing them up. Both check the merged size.
// The per-frame update of a running GI module over a scene whose mapping has
// no systems (the sample's case), through its player-loop slot, against an
// empty function in that slot. The update checks that it started no kit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Platform/enlighten/EnlightenGpuTexture.h"
#include "Platform/enlighten/EnlightenSolver.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

namespace
{
// Four engine operations are each timed beside a plainer counterpart, and main passes the pairs on
// by name so that they can be compared. The probe mesh, the two scene mappings and the solver
// system are built on first use, outside the timed loops, and shared by both cases of their pair.
// Each case checks its result after its loop and reports an error instead of a throughput if the
// work was not done. The update case also needs the GI module installed before it reads the
// player-loop slot.
constexpr int kProbeBenchCubes = 200;
// 10,000 points over 200 cubes put 50 points in each cube, 0.02 apart along x.
constexpr int kProbeBenchPoints = 10000;

// The arrays member points into the positions and cells vectors, so neither may grow once it is
// filled in. Moving the struct keeps those pointers valid, since the vectors' storage moves along;
// a copy would still point at the source's storage.
struct ProbeBenchMesh
{
    std::vector<Vector3f> positions;
    std::vector<ProbeTetrahedron> cells;
    std::vector<Vector3f> points;
    LightProbeArrays arrays;
};

// Gives the index of a lattice corner in positions, where z runs fastest, then y, then x: corner
// (3, 1, 0) is (3 * 2 + 1) * 2 + 0 = 14. The loops that push the positions have to keep this
// order.
int ProbeBenchCorner(int x, int y, int z)
{
    return (x * 2 + y) * 2 + z;
}

// The inverse of the edge matrix [P0 - P3, P1 - P3, P2 - P3], column by column.
void ProbeBenchCoefficients(const Vector3f (&p)[4], float (&m)[12])
{
    // Multiplying the inverse by (point - P3) gives the weights of vertices 0 to 2, and the fourth
    // weight is one minus their sum. The division needs a cell with volume; the cells made here
    // have a determinant of 1 or -1.
    const Vector3f a = p[0] - p[3], b = p[1] - p[3], c = p[2] - p[3];
    const float det = a.x * (b.y * c.z - b.z * c.y) - b.x * (a.y * c.z - a.z * c.y) + c.x * (a.y * b.z - a.z * b.y);
    const float inv[3][3] = {
        {(b.y * c.z - b.z * c.y) / det, (b.z * c.x - b.x * c.z) / det, (b.x * c.y - b.y * c.x) / det},
        {(a.z * c.y - a.y * c.z) / det, (a.x * c.z - a.z * c.x) / det, (a.y * c.x - a.x * c.y) / det},
        {(a.y * b.z - a.z * b.y) / det, (a.z * b.x - a.x * b.z) / det, (a.x * b.y - a.y * b.x) / det}};
    // Stored by columns, so inv[0][1] lands in m[3]. Only the first nine floats are written; the
    // last three stay as the caller left them.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m[3 * column + row] = inv[row][column];
}

// Builds the chain once: 201 * 4 = 804 positions and 200 * 6 = 1,200 cells, then the neighbour
// links, then the path. Linking needs the complete cell list, because a cell can border one that
// is added later.
ProbeBenchMesh& ProbeMesh()
{
    static ProbeBenchMesh mesh = []
    {
        ProbeBenchMesh made;
        for (int x = 0; x <= kProbeBenchCubes; ++x)
            for (int y = 0; y < 2; ++y)
                for (int z = 0; z < 2; ++z)
                    made.positions.push_back(Vector3f(float(x), float(y), float(z)));
        // Six cells per cube along the axis orders from corner (0,0,0) to (1,1,1);
        // neighbouring cubes then share their faces' triangles.
        const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int cube = 0; cube < kProbeBenchCubes; ++cube)
        {
            for (const auto& order : orders)
            {
                // Starts at the cube's low corner and raises one axis at a time. Order {1, 0, 2}
                // in cube 0 visits (0,0,0), (0,1,0), (1,1,0) and (1,1,1), which are positions 0,
                // 2, 6 and 7.
                int corner[3] = {0, 0, 0};
                int vertices[4];
                vertices[0] = ProbeBenchCorner(cube, 0, 0);
                for (int k = 0; k < 3; ++k)
                {
                    corner[order[k]] = 1;
                    vertices[k + 1] = ProbeBenchCorner(cube + corner[0], corner[1], corner[2]);
                }
                ProbeTetrahedron cell;
                Vector3f p[4];
                for (int k = 0; k < 4; ++k)
                {
                    cell.indices[k] = vertices[k];
                    p[k] = made.positions[size_t(vertices[k])];
                }
                // The cast views the coefficients as twelve consecutive floats, so their layout in
                // ProbeTetrahedron has to stay that way.
                ProbeBenchCoefficients(p, reinterpret_cast<float(&)[12]>(cell.coefficients));
                made.cells.push_back(cell);
            }
        }
        // Neighbour k shares the face opposite vertex k.
        std::map<std::array<int, 3>, std::vector<int>> faces;
        // First pass: file each cell under its four triangles. A triangle inside the chain ends up
        // with two cells, one on the outside with a single cell.
        for (size_t c = 0; c < made.cells.size(); ++c)
            for (int k = 0; k < 4; ++k)
            {
                std::array<int, 3> face;
                int n = 0;
                for (int v = 0; v < 4; ++v)
                    if (v != k)
                        face[size_t(n++)] = made.cells[c].indices[v];
                // Cells can list the same three corners in different orders; sorting makes the
                // keys equal.
                std::sort(face.begin(), face.end());
                faces[face].push_back(int(c));
            }
        for (size_t c = 0; c < made.cells.size(); ++c)
            for (int k = 0; k < 4; ++k)
            {
                std::array<int, 3> face;
                int n = 0;
                for (int v = 0; v < 4; ++v)
                    if (v != k)
                        face[size_t(n++)] = made.cells[c].indices[v];
                std::sort(face.begin(), face.end());
                // On an outside triangle this cell is the only entry, so the neighbour keeps the
                // value the cell was made with.
                for (int other : faces[face])
                    if (other != int(c))
                        made.cells[c].neighbours[k] = other;
            }
        // The path runs along x from 0.01 to 199.99, while y and z swing between 0.1 and 0.9. It
        // therefore stays inside the chain, and consecutive points are close enough for the
        // previous cell to be a good start.
        for (int i = 0; i < kProbeBenchPoints; ++i)
        {
            const float s = (float(i) + 0.5f) / float(kProbeBenchPoints);
            made.points.push_back(Vector3f(s * float(kProbeBenchCubes), 0.5f + 0.4f * std::sin(float(i) * 0.37f),
                                           0.5f + 0.4f * std::cos(float(i) * 0.23f)));
        }
        // Taken only now that both vectors have their final size; an earlier pointer could be left
        // behind by a reallocation.
        made.arrays.positions = made.positions.data();
        made.arrays.probeCount = uint32_t(made.positions.size());
        made.arrays.tetrahedra = made.cells.data();
        made.arrays.tetrahedronCount = uint32_t(made.cells.size());
        return made;
    }();
    return mesh;
}

// Shared body of both probe cases, which differ only in whether the hint survives from one point
// to the next.
void RunProbeWalk(benchmark::State& state, bool keepHint)
{
    const ProbeBenchMesh& mesh = ProbeMesh();
    int64_t inside = 0;
    for (auto _ : state)
    {
        // Reset for each pass, so the check after the loop judges the last pass alone.
        inside = 0;
        int32_t hint = 0;
        for (const Vector3f& point : mesh.points)
        {
            if (!keepHint)
                hint = 0;
            float weights[4];
            float t = 0.0f;
            FindProbeInTetrahedra(mesh.arrays, point, hint, weights, t);
            // A point lies in a cell when none of its four weights is negative. The small
            // tolerance admits rounding on a shared face: a smallest weight of -0.00005 still
            // counts, -0.001 does not.
            inside += std::min({weights[0], weights[1], weights[2], weights[3]}) >= -1e-4f ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    if (inside != kProbeBenchPoints)
        state.SkipWithError("a point ended outside its cell");
    state.SetItemsProcessed(state.iterations() * kProbeBenchPoints);
}

void BM_FindProbeInTetrahedraPreviousHint(benchmark::State& state)
{
    RunProbeWalk(state, true);
}
BENCHMARK(BM_FindProbeInTetrahedraPreviousHint)->Unit(benchmark::kMicrosecond);

void BM_FindProbeInTetrahedraHintZero(benchmark::State& state)
{
    RunProbeWalk(state, false);
}
BENCHMARK(BM_FindProbeInTetrahedraHintZero)->Unit(benchmark::kMicrosecond);

constexpr int kMergeBenchRenderers = 1000;
constexpr int kMergeBenchSystems = 100;

// Builds 100 systems with ten consecutive renderers each. In system 3 renderer 4 gets the ID
// firstID + 2 * 34, which is 78 for a firstID of 10 and 79 for 11. First IDs of different parity
// thus give two scenes without a common renderer ID.
EnlightenSceneMapping MergeBenchScene(int32_t firstID)
{
    EnlightenSceneMapping mapping;
    const int perSystem = kMergeBenchRenderers / kMergeBenchSystems;
    for (int s = 0; s < kMergeBenchSystems; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(s * perSystem);
        system.rendererSize = uint32_t(perSystem);
        // Ten consecutive systems share an atlas. The entry is added at the first system of each
        // ten, so atlas 3 starts at system 30 and the index matches the entry's place in
        // m_SystemAtlases.
        system.atlasIndex = s / 10;
        system.inputSystemHash.hash1 = uint64_t(firstID + s);
        mapping.m_Systems.PushBack(system);
        for (int r = 0; r < perSystem; ++r)
        {
            EnlightenRendererInformation renderer;
            // Interleaved IDs, so the merged lookup has to sort both scenes together.
            renderer.renderer = firstID + 2 * (s * perSystem + r);
            renderer.systemId = s;
            mapping.m_Renderers.PushBack(renderer);
        }
        if (s % 10 == 0)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.firstSystemId = s;
            mapping.m_SystemAtlases.PushBack(atlas);
        }
    }
    mapping.ResetSceneRanges(1);
    // Comes after the last renderer is added, so that the lookup covers all 1,000.
    mapping.RebuildRendererLookup();
    return mapping;
}

// Even renderer IDs from 10 to 2008 in one scene, odd ones from 11 to 2009 in the other. The cases
// read both and change only their own copies.
struct MergeBenchScenes
{
    EnlightenSceneMapping current = MergeBenchScene(10);
    EnlightenSceneMapping loaded = MergeBenchScene(11);
};

MergeBenchScenes& MergeScenes()
{
    static MergeBenchScenes scenes;
    return scenes;
}

void BM_AppendSceneMapping1000Renderers(benchmark::State& state)
{
    const MergeBenchScenes& scenes = MergeScenes();
    size_t found = 0;
    for (auto _ : state)
    {
        // Appending changes the mapping, so each iteration starts from a new copy. The baseline
        // makes the same copy, which puts that cost on both sides.
        EnlightenSceneMapping merged = scenes.current;
        merged.AppendScene(2, scenes.loaded);
        // ID 11 is the first renderer of the appended scene, so finding it shows that the scene
        // reached the lookup. A miss gives 0 and fails the check below.
        found = merged.FindRenderer(11) != nullptr ? merged.m_RendererLookup.size() : 0;
        benchmark::DoNotOptimize(found);
    }
    if (found != 2u * kMergeBenchRenderers)
        state.SkipWithError("the merged lookup lost renderers");
    // Counts the 1,000 renderers appended, not the 2,000 in the result.
    state.SetItemsProcessed(state.iterations() * kMergeBenchRenderers);
}
BENCHMARK(BM_AppendSceneMapping1000Renderers)->Unit(benchmark::kMicrosecond);

// Pushes the entries unchanged: system and atlas indices keep their old values and the lookup is
// not rebuilt. That is why the check uses the size of m_Renderers and not that of the lookup.
void BM_CopyMappingIndexArrays1000Renderers(benchmark::State& state)
{
    const MergeBenchScenes& scenes = MergeScenes();
    size_t size = 0;
    for (auto _ : state)
    {
        EnlightenSceneMapping merged = scenes.current;
        for (const EnlightenRendererInformation& renderer : scenes.loaded.m_Renderers)
            merged.m_Renderers.PushBack(renderer);
        for (const EnlightenSystemInformation& system : scenes.loaded.m_Systems)
            merged.m_Systems.PushBack(system);
        for (const EnlightenSystemAtlasInformation& atlas : scenes.loaded.m_SystemAtlases)
            merged.m_SystemAtlases.PushBack(atlas);
        size = merged.m_Renderers.size();
        benchmark::DoNotOptimize(size);
    }
    if (size != 2u * kMergeBenchRenderers)
        state.SkipWithError(("the copy lost renderers: " + std::to_string(size)).c_str());
    state.SetItemsProcessed(state.iterations() * kMergeBenchRenderers);
}
BENCHMARK(BM_CopyMappingIndexArrays1000Renderers)->Unit(benchmark::kMicrosecond);
constexpr int kSolveBenchSide = 100;
constexpr int kSolveBenchPoints = kSolveBenchSide * kSolveBenchSide;

// Holds the input of the solve and one finished result, which serves as the reference for the
// solver case and as the source for the copy case.
struct SolveBenchSystem
{
    Enlighten::InputWorkspace* workspace = nullptr;
    Enlighten::RadSystemCore* core = nullptr;
    float averages[6][3] = {{0.2f, 0.3f, 0.4f}, {0.2f, 0.3f, 0.4f}, {1.0f, 0.9f, 0.8f},
                            {0.1f, 0.1f, 0.1f}, {0.2f, 0.3f, 0.4f}, {0.2f, 0.3f, 0.4f}};
    // A sun from above at a slant and a point light over the bowl's middle.
    Enlighten::LightRecord lights[2];
    float falloff[Enlighten::kFalloffTableSize] = {};
    std::vector<uint32_t> solved;

    // The result points at this object's averages and lights, so it must not outlive the object.
    Enlighten::SolveLighting Lighting() const
    {
        Enlighten::SolveLighting lighting;
        lighting.environment = averages;
        lighting.lights = lights;
        lighting.lightCount = 2;
        return lighting;
    }
};

// Fills the bowl, the lights and the falloff table, then solves once to get the reference texels.
// The solve comes last because it reads all of the rest.
SolveBenchSystem& SolveSystemData()
{
    static SolveBenchSystem system = []
    {
        SolveBenchSystem made;
        Enlighten::GeoGuid id;
        made.workspace = Enlighten::CreateInputWorkspace(id, kSolveBenchPoints);
        made.core = Enlighten::CreateRadSystemCore(id, kSolveBenchSide, kSolveBenchSide);
        for (int p = 0; p < kSolveBenchPoints; ++p)
        {
            // A bowl 10 m across, its normals facing in, so every point
            // weighs several faces and gathers from the far side.
            const float a = float(p % kSolveBenchSide) / kSolveBenchSide - 0.5f;
            // The integer division picks the row before the conversion to float. Point 2575 is
            // column 75, row 25, so a = 0.25 and b = -0.25, which places it at (2.5, 0.625, -2.5).
            const float b = float(p / kSolveBenchSide) / kSolveBenchSide - 0.5f;
            const float length = std::sqrt(a * a + b * b + 1.0f);
            made.workspace->positions[p * 3 + 0] = a * 10.0f;
            made.workspace->positions[p * 3 + 1] = (a * a + b * b) * 5.0f;
            made.workspace->positions[p * 3 + 2] = b * 10.0f;
            // The surface rises by a along x and by b along z, so (-a, 1, -b) is perpendicular to
            // it, and dividing by length makes it a unit vector.
            made.workspace->normals[p * 3 + 0] = -a / length;
            made.workspace->normals[p * 3 + 1] = 1.0f / length;
            made.workspace->normals[p * 3 + 2] = -b / length;
            // Texel p takes point p, so a texel's index is also the index of its point.
            made.core->texelPoint[p] = uint32_t(p);
        }
        BuildGIFalloffTable(made.falloff);
        made.lights[0].kind = Enlighten::kLightKindDirectional;
        const float sun[3] = {0.3f, -0.9f, 0.3f};
        std::copy(sun, sun + 3, made.lights[0].direction);
        const float sunColour[4] = {1.0f, 0.95f, 0.9f, 1.0f};
        std::copy(sunColour, sunColour + 4, made.lights[0].colour);
        made.lights[1].kind = Enlighten::kLightKindPoint;
        made.lights[1].position[1] = 3.0f;
        // The farthest corner, at (-5, 2.5, -5), is about 7.1 from the lamp, so the whole bowl is
        // within range.
        made.lights[1].range = 8.0f;
        const float lampColour[4] = {0.5f, 0.4f, 0.2f, 1.0f};
        std::copy(lampColour, lampColour + 4, made.lights[1].colour);
        made.lights[1].falloff = made.falloff;
        made.solved.assign(kSolveBenchPoints, 0);
        // A texel is packed into 32 bits, so a row is 100 * 4 = 400 bytes and a uint32_t vector
        // can hold the output.
        Enlighten::SolveOutput output{reinterpret_cast<uint8_t*>(made.solved.data()), kSolveBenchSide * 4,
                                      Enlighten::kGpuTextureFormatRGB9E5};
        Enlighten::SolveSystem(*made.workspace, *made.core, made.Lighting(), {}, output, {}, nullptr, nullptr, nullptr);
        return made;
    }();
    return system;
}

// Solves into buffers of its own, allocated outside the timed loop, and leaves the shared
// reference untouched.
void BM_SolveSystem10000Points(benchmark::State& state)
{
    SolveBenchSystem& system = SolveSystemData();
    std::vector<uint32_t> texels(kSolveBenchPoints, 0);
    std::vector<float> points(size_t(kSolveBenchPoints) * 3);
    Enlighten::SolveOutput output{reinterpret_cast<uint8_t*>(texels.data()), kSolveBenchSide * 4,
                                  Enlighten::kGpuTextureFormatRGB9E5};
    for (auto _ : state)
    {
        Enlighten::SolveSystem(*system.workspace, *system.core, system.Lighting(), {}, output, {}, nullptr,
                               points.data(), nullptr);
        benchmark::DoNotOptimize(texels.data());
    }
    // Index 5000 is the first texel of row 50. The test for zero is needed beside the comparison,
    // since two black results would also be equal.
    if (texels[kSolveBenchPoints / 2] == 0 || texels[kSolveBenchPoints / 2] != system.solved[kSolveBenchPoints / 2])
        state.SkipWithError("the solve left a lit texel black");
    state.SetItemsProcessed(state.iterations() * kSolveBenchPoints);
}
BENCHMARK(BM_SolveSystem10000Points)->Unit(benchmark::kMicrosecond);

// Moves 40,000 bytes per iteration, the size of one solved output.
void BM_CopySolvedOutput10000Points(benchmark::State& state)
{
    SolveBenchSystem& system = SolveSystemData();
    std::vector<uint32_t> texels(kSolveBenchPoints, 0);
    for (auto _ : state)
    {
        std::memcpy(texels.data(), system.solved.data(), texels.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(texels.data());
    }
    if (texels[kSolveBenchPoints / 2] == 0 || texels[kSolveBenchPoints / 2] != system.solved[kSolveBenchPoints / 2])
        state.SkipWithError("the copy left a lit texel black");
    state.SetItemsProcessed(state.iterations() * kSolveBenchPoints);
}
BENCHMARK(BM_CopySolvedOutput10000Points)->Unit(benchmark::kMicrosecond);

const TestClassRegistration s_GIBenchClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        LightProbes::RegisterClass();
        LightmapSettings::RegisterClass();
    });

// The module started over the scene's light-map settings (real-time light
// maps on, as the sample has them) after a scene load with no systems.
void StartGIModuleOverAnEmptyMapping()
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so the setup has to run only once.
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    EnsureObjectModelForTests();
    // The settings object needs the object model and goes into its manager slot before the module
    // is installed; the mapping update then goes through the installed module.
    SetManagerInTable(kLightmapSettingsSlot, NewTestObject<LightmapSettings>());
    InstallEnlightenModule();
    ModuleRegistry::Enlighten()->UpdateFromSceneMapping(core::string());
}

void BM_GIUpdateSlotEmptyMapping(benchmark::State& state)
{
    StartGIModuleOverAnEmptyMapping();
    // Read after the module has started, because the check below expects the module's own function
    // here. Being volatile, the pointer is loaded again for each call, which keeps the compiler
    // from inlining the target.
    PlayerLoopFunction volatile slot = PlayerLoopSlotTable[kEnlightenUpdateSlot];
    for (auto _ : state)
        slot();
    const EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    // Confirms that the timed calls reached the real update, with a runtime present, and that it
    // created no update manager and counted no update.
    if (slot != &EnlightenRuntimeUpdate || runtime == nullptr || runtime->GetUpdateManager() != nullptr ||
        runtime->GetUpdateCount() != 0)
        state.SkipWithError("the empty mapping's update started the kit");
}
BENCHMARK(BM_GIUpdateSlotEmptyMapping);

void EmptySlot() {}

void BM_EmptySlotFunction(benchmark::State& state)
{
    // Volatile as in the update case, so both sides pay for the same load and indirect call, and
    // the empty body cannot be optimised away.
    PlayerLoopFunction volatile slot = &EmptySlot;
    for (auto _ : state)
        slot();
    if (slot != &EmptySlot)
        state.SkipWithError("the slot changed");
}
BENCHMARK(BM_EmptySlotFunction);
} // namespace

// The thread identity and the main thread's allocators are set up before any case can allocate
// engine objects. Each pair names the engine case first and its baseline second; the strings have
// to match the registered function names, so renaming a case means changing it here too.
int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_FindProbeInTetrahedraPreviousHint", "BM_FindProbeInTetrahedraHintZero"},
                                    {"BM_AppendSceneMapping1000Renderers", "BM_CopyMappingIndexArrays1000Renderers"},
                                    {"BM_SolveSystem10000Points", "BM_CopySolvedOutput10000Points"},
                                    {"BM_GIUpdateSlotEmptyMapping", "BM_EmptySlotFunction"}});
}
