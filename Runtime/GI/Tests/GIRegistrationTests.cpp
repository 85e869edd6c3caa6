/*
 * Checks the path GI data takes through the runtime manager: files are loaded into the data store,
 * committed, registered with the kit, solved, and written to atlas textures and the scene's probe
 * array. Some tests drive these steps by hand, others go through UpdateFromSceneMapping, which
 * does them all from the scene's mapping. The recorded kit calls are compared as text, so their
 * order counts as well as their number. Atlas texture sets are shared by systems and counted by
 * reference, and several tests follow that count. The solver test and the folder name test stand
 * apart and need no runtime.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenSolver.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Tests/GIFileTestSupport.h"
#include "Runtime/GI/Tests/GIRuntimeTestSupport.h"
#include "Runtime/GI/Tests/GITestDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

namespace
{
// The recording kit over the two-system fixture; systems registered straight
// from the data store.
class GIRegistrationTest : public GIRuntimeTest
{
protected:
    // Runs the three steps in the order registration needs: load from the folder, commit, then
    // register what the store holds. The probe set map is empty, so only systems take part. A
    // failed ASSERT_TRUE leaves this helper but not the calling test, which would then go on with
    // nothing registered.
    void LoadAndRegister(std::initializer_list<Hash128> systems)
    {
        SortedHashSet wanted;
        for (const Hash128& hash : systems)
            wanted.Insert(hash);
        ASSERT_TRUE(m_Runtime->GetDataStore().LoadSystemData(kFolder, wanted));
        m_Runtime->GetDataStore().CommitLoadedData();
        m_Runtime->RegisterLoadedData(ProbeSetMap(), &kRecording);
    }
};

constexpr int32_t kAtlasSize = GIRuntimeTest::kAtlasSize;

// The kit's calls and the log messages name hashes as text. The std::string copies the characters
// before the temporary that owns them is gone, and lets the tests join pieces with +.
std::string GuidText(const Hash128& hash)
{
    return Hash128ToString(hash).c_str();
}
} // namespace

// Follows one atlas through its life: two systems registered, one removed, the same request
// repeated, then everything unregistered and the textures released.
TEST_F(GIRegistrationTest, SystemsOfOneAtlasShareItsTexturesUntilTheLastGoes)
{
    LoadAndRegister({kRadiosity[0], kRadiosity[1]});
    EXPECT_EQ(m_Runtime->GetRegisteredSystems().Size(), 2u);
    ASSERT_EQ(m_Runtime->GetAtlasTextureSets().size(), 1u);
    AtlasTextureSet& atlas = Atlas();
    // Each system accounts for two references: 4 with both registered, 2 once one is removed, 0
    // after UnregisterAll.
    EXPECT_EQ(atlas.referenceCount.load(), 4);
    for (int32_t id : atlas.textureIDs)
        EXPECT_NE(id, 0);
    // Both systems wait for an albedo render as soon as they are registered.
    EXPECT_EQ(m_Runtime->GetPendingAlbedoRender().size(), 2u);

    // The second system's RGB texture is copied to its place at x 4.
    Texture2D* rgb = m_Runtime->GetOutputTexture(kRadiosity[1], 2);
    ASSERT_NE(rgb, nullptr);
    // A texel is four bytes and a row kAtlasSize * 4. Byte 16 is therefore x 4, the second
    // system's first texel, and byte 12 is x 3, the last column of the first system. The third
    // index is the start of row 4, below both 4 × 4 regions, where nothing was copied.
    const uint8_t* texels = rgb->GetStore()->GetLevelData(0, 0);
    EXPECT_EQ(texels[4 * 4], 0x80);
    EXPECT_EQ(texels[3 * 4], 0x80);
    EXPECT_EQ(texels[kAtlasSize * 4 * 4], 0x00);
    EXPECT_EQ(m_Runtime->GetOutputTexture(kRadiosity[0], 0)->GetDataWidth(), kAtlasSize);

    // Removing one system keeps the shared textures for the other and
    // unloads the removed system's data only after a flush.
    const size_t before = Recording().size();
    SortedHashSet wanted;
    wanted.Insert(kRadiosity[0]);
    // The wanted set is the whole target state, not a list of additions: a registered system that
    // is not in it gets removed.
    m_Runtime->ApplySystems(wanted, true);
    EXPECT_EQ(atlas.referenceCount.load(), 2);
    EXPECT_NE(m_Runtime->GetOutputTexture(kRadiosity[0], 0), nullptr);
    EXPECT_EQ(m_Runtime->GetDataStore().FindRadiosityData(kRadiosity[1]), nullptr);
    const std::vector<std::string> recorded = Recording();
    // Keeps just the calls made since the size was noted, so the ones from registration do not get
    // into the comparison.
    const std::vector<std::string> removal(recorded.begin() + long(before), recorded.end());
    // The flush has to come last, because the kit may still be reading the system's data until its
    // queue has drained. Systems are wanted by radiosity hash, but the kit knows them by input
    // hash, hence kInput here.
    EXPECT_EQ(removal, std::vector<std::string>({"ReleaseSolutionSpaces 1", "RemoveSystem " + GuidText(kInput[1]),
                                                 "WorkerCommand -1", "FlushCommand"}));

    // The same wanted set again: no kit call at all.
    m_Runtime->ApplySystems(wanted, true);
    EXPECT_EQ(Recording().size(), recorded.size());

    // Unregistering drops the references but leaves the texture set in place; a separate call
    // releases sets nobody refers to. The count is read between the two, while the reference to
    // the set still has something to refer to.
    m_Runtime->UnregisterAll(true);
    EXPECT_EQ(atlas.referenceCount.load(), 0);
    m_Runtime->ReleaseUnusedAtlasTextureSets();
    EXPECT_TRUE(m_Runtime->GetAtlasTextureSets().empty());
}

// A system that cannot be found does not disturb the one already registered, and it is looked for
// again on the next refresh.
TEST_F(GIRegistrationTest, WantedSystemsWithoutDataAreReportedOncePerRefresh)
{
    LoadAndRegister({kRadiosity[0]});
    SortedHashSet wanted;
    wanted.Insert(kRadiosity[0]);
    wanted.Insert(HashOf(0x33));
    const std::string message =
        "Error adding Enlighten system data: " + GuidText(HashOf(0x33)) + ". RadiosityData is missing.";
    for (int32_t refresh = 1; refresh <= 2; ++refresh)
    {
        // A fresh capture for each pass: one message in both passes shows that the error comes
        // back with every refresh and is not remembered as already reported. The total of one
        // error shows that the registered system adds none.
        ScopedLogCapture log;
        m_Runtime->ApplySystems(wanted, true);
        EXPECT_EQ(log.Count(message), 1u) << refresh;
        EXPECT_EQ(log.Errors().size(), 1u);
    }
    EXPECT_EQ(m_Runtime->GetRegisteredSystems().Size(), 1u);
}

// A probe set gets a pointer into the scene's shared probe array, so a slice that does not fit
// must be turned away at registration, or the solver would write past the end.
TEST_F(GIRegistrationTest, ProbeSetsWriteOnlyTheirSliceOfTheProbeArray)
{
    const Hash128 probes = HashOf(0x44);
    const Hash128 outside = HashOf(0x55);
    ASSERT_TRUE(WriteGIFixtureProbeSet(kFolder, probes));
    ASSERT_TRUE(WriteGIFixtureProbeSet(kFolder, outside));
    SortedHashSet wanted;
    wanted.Insert(probes);
    wanted.Insert(outside);
    ASSERT_TRUE(m_Runtime->GetDataStore().LoadProbeSetData(kFolder, wanted));
    m_Runtime->GetDataStore().CommitLoadedData();
    // The array is sized before registration, since slices are checked against its length and the
    // registered set points into it.
    m_Runtime->ResizeProbeOutput(8);

    // The first set's four probes start at probe 2; the second would start
    // at probe 6 and run past the eight probes the scene has.
    ProbeSetMap map;
    // Each entry maps a set's hash to its slice: hash, first probe, number of probes. Here 2 + 4 =
    // 6 fits into 8, while 6 + 4 = 10 does not.
    map.PushBack({probes, {probes, 2, 4}});
    map.PushBack({outside, {outside, 6, 4}});
    ScopedLogCapture log;
    m_Runtime->RegisterLoadedData(map, &kRecording);
    EXPECT_EQ(m_Runtime->GetRegisteredProbeSets().Size(), 1u);
    EXPECT_NE(m_Runtime->GetRegisteredProbeSets().Find(probes), nullptr);
    EXPECT_EQ(m_Runtime->GetRegisteredProbeSets().Find(outside), nullptr);
    EXPECT_EQ(log.Errors().size(), 1u);

    // The expectations on the set sit in a callback, which would pass unnoticed if it were not
    // run; the flag proves that the kit knew the set.
    bool found = false;
    Enlighten::GeoGuid guid;
    std::memcpy(guid.bytes, &probes, 16);
    m_Runtime->GetUpdateManager()->WithProbeSet(
        guid,
        [&](Enlighten::BaseProbeSet& set)
        {
            found = true;
            EXPECT_EQ(set.GetOutput(), reinterpret_cast<float*>(m_Runtime->GetProbeOutput().data() + 2));
            // Four probes of 27 floats each, 108 bytes a probe, make 432 bytes.
            EXPECT_EQ(set.GetOutputBytes(), 4 * 108);
        });
    EXPECT_TRUE(found);
}

// Too few positions make the whole set do without them: even the two probes that have one get no
// direct light.
TEST_F(GIRegistrationTest, ProbesWithFewerPositionsThanProbesTakeOnlyTheEnvironment)
{
    // Four probes in the core, two positions in the "pos" data.
    const Hash128 probes = HashOf(0x46);
    ASSERT_TRUE(WriteGIFixtureProbeSet(kFolder, probes));
    ProbeSetPositions* two = ProbeSetPositions::Create();
    two->positions.PushBack(Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    two->positions.PushBack(Vector4f(4.0f, 1.0f, 0.0f, 1.0f));
    Geo::MemoryStream stream;
    ASSERT_TRUE(WriteProbeSetPositions(stream, *two));
    ProbeSetPositions::Destroy(two);
    // Written after the fixture's files and under the same hash, so that the load below finds two
    // positions beside a core of four probes.
    ASSERT_TRUE(WriteGIDataFile(kFolder, probes, kGIFileProbeSetPositions, stream.GetWritten()));
    SortedHashSet wanted;
    wanted.Insert(probes);
    ASSERT_TRUE(m_Runtime->GetDataStore().LoadProbeSetData(kFolder, wanted));
    m_Runtime->GetDataStore().CommitLoadedData();
    m_Runtime->ResizeProbeOutput(4);
    ProbeSetMap map;
    map.PushBack({probes, {probes, 0, 4}});
    m_Runtime->RegisterLoadedData(map, &kRecording);
    ASSERT_EQ(m_Runtime->GetRegisteredProbeSets().Size(), 1u);

    // A sun and a grey sky: probes without a position of their own must not
    // read one past the data, so all four see the sky alone.
    HLRTManager& kit = *m_Runtime->GetUpdateManager();
    // Six cube faces of 2 × 2 texels with four floats each, 96 floats in all.
    std::vector<float> environment(size_t(2 * 2 * 6 * 4), 0.25f);
    kit.EnqueueUpdateEnvironment({Enlighten::GeoGuid(), 2, environment.data()});
    Enlighten::LightRecord sun;
    // The sun shines straight down and is pure red, so any share of it would lift the red
    // coefficient checked below above the sky's 0.25.
    sun.kind = Enlighten::kLightKindDirectional;
    sun.direction[1] = -1.0f;
    sun.direction[2] = 0.0f;
    sun.colour[0] = 1.0f;
    kit.EnqueueUpdateLight(sun);
    kit.Update();
    kit.Update();
    const dynamic_array<SphericalHarmonicsL2>& output = m_Runtime->GetProbeOutput();
    EXPECT_NEAR(output[0].Get(0, 0), 0.25f, 1e-3f);
    // Compared exactly and over all 27 coefficients: with the sky as the only source, the four
    // probes go through the same arithmetic.
    for (int32_t p = 1; p < 4; ++p)
        for (int32_t i = 0; i < 27; ++i)
            EXPECT_EQ(output[size_t(p)].m_Coefficients[i], output[0].m_Coefficients[i]) << p << " " << i;
}

// The solve type is fixed when the kit is made, so a new light map mode needs a new kit, and the
// systems have to be added to it from data that is still loaded.
TEST_F(GIRegistrationTest, ALightmapModeChangeRebuildsTheKitAndRegistersEverythingAgain)
{
    LoadAndRegister({kRadiosity[0], kRadiosity[1]});
    EXPECT_FALSE(m_Runtime->ConfigurationChanged());
    const int32_t mode = m_Runtime->GetLightmapsMode();
    // Flips to the other mode whichever one the fixture starts with; the old value is kept for the
    // comparisons after the rebuild.
    m_Settings->SetLightmapsMode(mode == 0 ? 1 : 0);
    m_Settings->GetGISettings().m_BounceScale = 0.5f;
    EXPECT_TRUE(m_Runtime->ConfigurationChanged());

    m_Runtime->RecreateUpdateManager(ProbeSetMap(), &kRecording);
    EXPECT_FALSE(m_Runtime->ConfigurationChanged());
    // The new kit starts with the scene's scale settings, before any frame.
    const Enlighten::UpdateManagerWorkerProperties worker = m_Runtime->GetUpdateManager()->GetWorkerProperties();
    EXPECT_EQ(worker.m_BounceScale, 0.5f);
    EXPECT_EQ(worker.m_Mode, 2);
    EXPECT_NE(m_Runtime->GetLightmapsMode(), mode);
    EXPECT_EQ(m_Runtime->GetUpdateManager()->GetProperties().m_SolveType, mode == 0 ? 1 : 0);
    EXPECT_EQ(m_Runtime->GetRegisteredSystems().Size(), 2u);
    // Still two per system. Had the old registrations kept their references, the count would be 8.
    EXPECT_EQ(Atlas().referenceCount.load(), 4);
    // The new kit saw both systems added (the data stayed loaded).
    const std::vector<std::string> recorded = Recording();
    // The old kit had added both systems too, so a count of one means that the recording holds the
    // new kit's calls alone. Its first entry shows that the worker settings arrive before any
    // system does.
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "AddSystem " + GuidText(kInput[0])), 1);
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "AddSystem " + GuidText(kInput[1])), 1);
    EXPECT_EQ(recorded.front(), "SetWorkerProperties");
}

TEST_F(GIRegistrationTest, TheSolverLightsTheSystemsRegionOfTheIrradianceAtlas)
{
    LoadAndRegister({kRadiosity[0]});
    Texture2D* irradiance = m_Runtime->GetOutputTexture(kRadiosity[0], 0);
    ASSERT_NE(irradiance, nullptr);
    ASSERT_EQ(irradiance->GetTextureFormat(), static_cast<int32_t>(TextureFormat::RGB9e5Float));
    // The pointer is taken before the solve and read again after it, since the kit writes into the
    // texture's own memory. A zero word is black in RGB9e5, so at first every texel counts as
    // zero.
    const uint32_t* texels = reinterpret_cast<const uint32_t*>(irradiance->GetStore()->GetLevelData(0, 0));
    EXPECT_EQ(std::count(texels, texels + kAtlasSize * kAtlasSize, 0u), kAtlasSize * kAtlasSize);

    // A sky of 0.5 all round; the plane faces up.
    std::vector<float> environment(size_t(2 * 2 * 6 * 4), 0.5f);
    HLRTManager& kit = *m_Runtime->GetUpdateManager();
    kit.EnqueueUpdateEnvironment({Enlighten::GeoGuid(), 2, environment.data()});
    kit.Update();
    kit.Update();
    // The solved texels are in main memory at this point; the flag marks them as still to be
    // uploaded to the device.
    EXPECT_TRUE(Atlas().uploadPending[0]);
    EXPECT_TRUE(Atlas().valid[0]);
    for (int32_t y = 0; y < kAtlasSize; ++y)
    {
        for (int32_t x = 0; x < kAtlasSize; ++x)
        {
            float r = 0, g = 0, b = 0;
            Enlighten::UnpackRGB9E5(texels[y * kAtlasSize + x], r, g, b);
            // The system covers the 4 × 4 texels at the atlas origin.
            const bool inside = x < 4 && y < 4;
            EXPECT_NEAR(r, inside ? 0.5f : 0.0f, 1e-3f) << x << "," << y;
            EXPECT_NEAR(b, inside ? 0.5f : 0.0f, 1e-3f) << x << "," << y;
        }
    }
}

// Calls the solver directly on hand-made data, first the colour packing, then one system of three
// points and four texels.
TEST(GISolver, EncodingsAndFacing)
{
    const struct
    {
        float r, g, b;
    } colours[] = {{0, 0, 0}, {0.5f, 0.25f, 1.0f}, {3.0f, 0.001f, 100.0f}, {1e-4f, 2e-4f, 0}};
    for (const auto& c : colours)
    {
        float r = 0, g = 0, b = 0;
        Enlighten::UnpackRGB9E5(Enlighten::PackRGB9E5(c.r, c.g, c.b), r, g, b);
        // The three channels share one exponent, so the error grows with the brightest of them.
        // For {3, 0.001, 100} the step is 0.25 and the green comes back as 0, within the tolerance
        // of 100 / 256, about 0.39. The small constant leaves room when the peak itself is 0.
        const float peak = std::max({c.r, c.g, c.b});
        EXPECT_NEAR(r, c.r, peak / 256.0f + 1e-6f);
        EXPECT_NEAR(g, c.g, peak / 256.0f + 1e-6f);
        EXPECT_NEAR(b, c.b, peak / 256.0f + 1e-6f);
    }

    // Red sky above, blue ground below, green around: an up-facing point
    // sees the sky, a down-facing one the ground, a sideways one the
    // equator; a texel without a point stays black.
    Enlighten::GeoGuid id;
    Enlighten::InputWorkspace* workspace = Enlighten::CreateInputWorkspace(id, 3);
    const float normals[9] = {0, 1, 0, 0, -1, 0, 1, 0, 0};
    std::memcpy(workspace->normals, normals, sizeof(normals));
    Enlighten::RadSystemCore* core = Enlighten::CreateRadSystemCore(id, 4, 1);
    // Texels refer to points by index, and the last one has none.
    const uint32_t texelPoints[4] = {0, 1, 2, Enlighten::kNoPoint};
    std::memcpy(core->texelPoint, texelPoints, sizeof(texelPoints));
    // One average colour for each cube face. Index 2 is the face above and index 3 the one below,
    // as the expected point colours confirm; the other four are the sides.
    const float averages[6][3] = {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    uint8_t rgbm[16] = {};
    // A row is 16 bytes, four texels of four bytes.
    Enlighten::SolveOutput irradiance{rgbm, 16, Enlighten::kGpuTextureFormatRGBA8};
    float points[9] = {};
    Enlighten::SolveLighting lighting;
    lighting.environment = averages;
    Enlighten::SolveSystem(*workspace, *core, lighting, {}, irradiance, {}, nullptr, points, nullptr);
    EXPECT_EQ(std::vector<float>(points, points + 9), std::vector<float>({1, 0, 0, 0, 0, 1, 0, 1, 0}));
    // RGBM with a range of 5: 1.0 is stored as 255 at a multiplier of 0.2.
    EXPECT_EQ(std::vector<uint8_t>(rgbm, rgbm + 4), std::vector<uint8_t>({255, 0, 0, 51}));
    // The texel without a point has a multiplier of 0, while a lit texel that turns out black
    // keeps at least 1, as the next solve shows.
    EXPECT_EQ(std::vector<uint8_t>(rgbm + 12, rgbm + 16), std::vector<uint8_t>({0, 0, 0, 0}));
    // A sky that is not a number leaves lit texels black at the smallest
    // multiplier in RGBM, as RGB9E5 does.
    const float broken[6][3] = {{NAN, NAN, NAN}, {NAN, NAN, NAN}, {NAN, NAN, NAN},
                                {NAN, NAN, NAN}, {NAN, NAN, NAN}, {NAN, NAN, NAN}};
    lighting.environment = broken;
    Enlighten::SolveSystem(*workspace, *core, lighting, {}, irradiance, {}, nullptr, points, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(rgbm, rgbm + 4), std::vector<uint8_t>({0, 0, 0, 1}));
    Enlighten::ReleaseInputWorkspace(workspace);
    Enlighten::ReleaseRadSystemCore(core);
}

TEST(GIDataFolder, IsTheScenesFolderThenGIThenItsName)
{
    EXPECT_STREQ(MakeGIDataFolder("Assets/Level1.x").c_str(), "Assets/GI/Level1");
    // Only the last folder counts as the scene's, the archive prefix stays, and the extension is
    // dropped whatever it is.
    EXPECT_STREQ(MakeGIDataFolder("archive:/Scenes/Sub/Menu.level").c_str(), "archive:/Scenes/Sub/GI/Menu");
}

TEST_F(GIRegistrationTest, ARefreshRegistersTheMappingAndPublishesOneTriplePerAtlas)
{
    ScopedLogCapture log;
    m_Runtime->UpdateFromSceneMapping(kFolder, &kRecording);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(log.Warnings().empty());
    EXPECT_EQ(m_Runtime->GetRegisteredSystems().Size(), 2u);
    EXPECT_EQ(m_Runtime->GetDataStore().GetLoadedSystems().Size(), 2u);
    const SharedLightmapSettingsData& shared = m_Settings->GetSharedData();
    // Two systems but one triple, because both lie in the same atlas. Its textures can therefore
    // be looked up through the first system alone.
    ASSERT_EQ(shared.GetDynamicLightmapTextureCount(), 1);
    const LightmapTextureIDs& triple = shared.GetDynamicLightmapTextures()[0];
    EXPECT_EQ(triple.m_Lightmap, m_Runtime->GetOutputTexture(kRadiosity[0], 0)->GetTextureID());
    EXPECT_EQ(triple.m_DirLightmap, m_Runtime->GetOutputTexture(kRadiosity[0], 1)->GetTextureID());

    // The scene's systems go: an empty mapping publishes no triples and logs
    // nothing.
    m_Settings->GetEnlightenSceneMapping().Clear();
    // The same capture is still running, so the checks below cover both refreshes. The data store
    // is emptied along with the registrations.
    m_Runtime->UpdateFromSceneMapping("", &kRecording);
    EXPECT_EQ(m_Runtime->GetRegisteredSystems().Size(), 0u);
    EXPECT_EQ(m_Runtime->GetDataStore().GetRadiosityDataCount(), 0u);
    EXPECT_EQ(m_Settings->GetSharedData().GetDynamicLightmapTextureCount(), 0);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(log.Warnings().empty());
}

TEST_F(GIRegistrationTest, AMissingIrradianceTextureWarnsOnceAndPublishesBlack)
{
    // The first system's data is not in the folder.
    m_Settings->GetEnlightenSceneMapping().m_Systems[0].radiositySystemHash = HashOf(0x77);
    ScopedLogCapture log;
    m_Runtime->UpdateFromSceneMapping(kFolder, &kRecording);
    const std::string warning =
        "GI output for inputsystem: " + GuidText(kInput[0]) + " (" + GuidText(HashOf(0x77)) + ") is missing.";
    EXPECT_EQ(log.Count(warning), 1u);
    EXPECT_EQ(
        log.Count("Error adding Enlighten system data: " + GuidText(HashOf(0x77)) + ". RadiosityData is missing."), 1u);
    const LightmapTextureIDs& triple = m_Settings->GetSharedData().GetDynamicLightmapTextures()[0];
    // Black is published although the second system of this atlas is registered, so the triple
    // does not fall back on that system's textures.
    EXPECT_EQ(triple.m_Lightmap, GetBuiltinBlackTextureID());
    EXPECT_EQ(triple.m_DirLightmap, GetBuiltinBlackTextureID());
    EXPECT_EQ(m_Runtime->GetRegisteredSystems().Size(), 1u);
}

TEST_F(GIRegistrationTest, ClearAllLeavesNothingRegisteredLoadedOrAllocated)
{
    m_Runtime->UpdateFromSceneMapping(kFolder, &kRecording);
    ASSERT_EQ(m_Runtime->GetAtlasTextureSets().size(), 1u);
    // The ID is kept instead of a pointer, because the texture is destroyed below and can then
    // only be asked for by ID. Finding it first gives the null result at the end its meaning.
    const int32_t irradiance = Atlas().textureIDs[0];
    ASSERT_NE(FindLoadedObject(irradiance), nullptr);

    m_Runtime->ClearAll();
    EXPECT_EQ(m_Runtime->GetRegisteredSystems().Size(), 0u);
    EXPECT_EQ(m_Runtime->GetDataStore().GetRadiosityDataCount(), 0u);
    EXPECT_TRUE(m_Runtime->GetDataStore().GetLoadedSystems().Empty());
    EXPECT_TRUE(m_Runtime->GetAtlasTextureSets().empty());
    EXPECT_TRUE(m_Runtime->GetPendingAlbedoRender().empty());
    // The kit itself outlives ClearAll and is merely left without systems.
    EXPECT_EQ(m_Runtime->GetUpdateManager()->GetSystemCount(), 0u);
    // The atlas textures were destroyed with their set.
    EXPECT_EQ(FindLoadedObject(irradiance), nullptr);
}
