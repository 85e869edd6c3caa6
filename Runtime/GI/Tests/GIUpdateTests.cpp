// The GI runtime as a module and its per-frame update, over the recording
// kit in immediate mode: one fixture system in an 8 × 8 atlas, the scene's
// light-map and render settings, and lights on game objects of their own.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/EnlightenSolver.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/GIServices.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Tests/GIProbeTestSupport.h"
#include "Runtime/GI/Tests/GIRuntimeTestSupport.h"
#include "Runtime/GI/Tests/GITestDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// The two-system fixture with the scene's render settings and lights on
// game objects of their own; the runtime builds its kit in recording mode.
class GIUpdateTest : public GIRuntimeTest
{
protected:
    void SetUp() override
    {
        GIRuntimeTest::SetUp();
        EnsureTransformTestEnvironment();
        m_RenderSettings = NewTestObject<RenderSettings>();
        SetManagerInTable(kRenderSettingsSlot, m_RenderSettings);
        m_Runtime->SetUpdateManagerOptions(kRecording);
    }
    void TearDown() override
    {
        SetGISystemAlbedoRenderer(nullptr);
        m_Runtime.reset();
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
        SetManagerInTable(kRenderSettingsSlot, nullptr);
        DestroyObject(m_RenderSettings);
        GIRuntimeTest::TearDown();
    }
    Light& AddLight(int32_t type, float bounce = 1.0f)
    {
        GameObject* gameObject = NewTransformObject("light");
        m_Objects.push_back(gameObject);
        auto* light = NewTestObject<Light>();
        light->EditData().type = type;
        light->EditData().bounceIntensity = bounce;
        gameObject->AddComponentInternal(light);
        light->OnLoaded(0);
        return *light;
    }
    // The kit calls of one update.
    std::vector<std::string> UpdateOnce()
    {
        const size_t before = Recording().size();
        m_Runtime->Update();
        const std::vector<std::string> all = Recording();
        return std::vector<std::string>(all.begin() + long(before), all.end());
    }
    static size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix)
    {
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }

    RenderSettings* m_RenderSettings = nullptr;
    std::vector<GameObject*> m_Objects;
};

// The albedo render the tests install: every texel one grey, and a hook
// that runs inside it.
uint8_t s_AlbedoGrey = 0;
std::function<void(const Enlighten::GeoGuid&)> s_InsideRender;
bool GreyAlbedo(const Enlighten::GeoGuid& guid, bool, int32_t width, int32_t height, uint8_t* output)
{
    std::fill(output, output + size_t(width) * size_t(height) * 4, s_AlbedoGrey);
    if (s_InsideRender)
        s_InsideRender(guid);
    return true;
}

Enlighten::GeoGuid GuidOf(const Hash128& hash)
{
    Enlighten::GeoGuid guid;
    std::memcpy(guid.bytes, &hash, 16);
    return guid;
}
} // namespace

TEST(GILightConversion, ColoursAnglesAndFalloff)
{
    // Gamma intensities: intensity × channel through the sRGB curve, so a
    // channel of exactly 1 stays 1 and 2 becomes 2^2.2; alpha is scaled only.
    SharedLightData light(kMemDefault);
    light.color = ColorRGBAf(1.0f, 2.0f, 0.02f, 0.5f);
    light.intensity = 1.0f;
    light.bounceIntensity = 1.0f;
    const ColorRGBAf gamma = GetLightColor(light);
    EXPECT_FLOAT_EQ(gamma.r, 1.0f);
    EXPECT_FLOAT_EQ(gamma.g, std::pow(2.0f, 2.2f));
    EXPECT_FLOAT_EQ(gamma.b, 0.02f / 12.92f);
    EXPECT_FLOAT_EQ(gamma.a, 0.5f);
    light.bounceIntensity = 2.0f;
    EXPECT_FLOAT_EQ(GetLightColor(light).r, std::pow(2.0f, 2.2f));
    EXPECT_FLOAT_EQ(GetSpotInnerAngle(60.0f), 2.0f * std::atan(0.71875f * std::tan(kPi / 6.0f)));

    float table[Enlighten::kFalloffTableSize];
    BuildGIFalloffTable(table);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[1], 0.0f);
    EXPECT_FLOAT_EQ(table[2], LightAttenuationCurve(0.68138516f * 0.68138516f));
    EXPECT_FLOAT_EQ(table[8], LightAttenuationCurve(0.25f * 0.25f));
    EXPECT_FLOAT_EQ(table[14], LightAttenuationCurve(0.07142857f * 0.07142857f));
    EXPECT_EQ(table[15], 1.0f);
}

TEST_F(GIUpdateTest, LightsAreSentWhenTheirGIStateChangesAndOnlyThen)
{
    m_Runtime->UpdateFromSceneMapping(kFolder);
    Light& spot = AddLight(kLightSpot);
    spot.EditData().spotAngle = 60.0f;
    AddLight(kLightDirectional);
    Light& unbounced = AddLight(kLightPoint, 0.0f);

    std::vector<std::string> calls = UpdateOnce();
    EXPECT_EQ(CountStarting(calls, "UpdateLight "), 2u);
    EXPECT_EQ(CountStarting(calls, "RemoveLight "), 0u);
    std::vector<Enlighten::LightRecord> lights = m_Runtime->GetUpdateManager()->GetLights();
    ASSERT_EQ(lights.size(), 2u);
    const auto spotRecord =
        std::find_if(lights.begin(), lights.end(),
                     [](const Enlighten::LightRecord& l) { return l.kind == Enlighten::kLightKindSpot; });
    ASSERT_NE(spotRecord, lights.end());
    EXPECT_FLOAT_EQ(spotRecord->outerAngle, kPi / 3.0f);
    EXPECT_FLOAT_EQ(spotRecord->innerAngle, 2.0f * std::atan(0.71875f * std::tan(kPi / 6.0f)));
    EXPECT_EQ(spotRecord->falloff, m_Runtime->GetFalloffTable());
    // The light set holds the unbounced light too, so it is not sent again
    // every frame.
    EXPECT_EQ(m_Runtime->GetLightSet().size(), 3u);

    calls = UpdateOnce();
    EXPECT_EQ(CountStarting(calls, "UpdateLight "), 0u);
    EXPECT_EQ(CountStarting(calls, "RemoveLight "), 0u);

    // Bounce on: its old key goes and the light is sent under the new one.
    unbounced.EditData().bounceIntensity = 1.0f;
    calls = UpdateOnce();
    EXPECT_EQ(CountStarting(calls, "RemoveLight "), 1u);
    EXPECT_EQ(CountStarting(calls, "UpdateLight 1 "), 1u);
    EXPECT_EQ(m_Runtime->GetUpdateManager()->GetLights().size(), 3u);

    // An area light never reaches the kit.
    AddLight(kLightArea);
    calls = UpdateOnce();
    EXPECT_EQ(CountStarting(calls, "UpdateLight "), 0u);
}

TEST_F(GIUpdateTest, RealtimeLightmapsOffStopsAllWorkUntilEnabledAgain)
{
    m_Runtime->UpdateFromSceneMapping(kFolder);
    std::vector<std::string> calls = UpdateOnce();
    // The refresh asked for the environment again; it goes once.
    EXPECT_EQ(CountStarting(calls, "UpdateEnvironment ") + CountStarting(calls, "ClearEnvironment "), 1u);
    EXPECT_EQ(CountStarting(UpdateOnce(), "UpdateEnvironment "), 0u);
    EXPECT_EQ(m_Runtime->GetUpdateCount(), 2u);
    // The new atlas textures went up in the first frame, the first solve's
    // output in the second.
    EXPECT_EQ(m_Runtime->GetOutputTextureUpdateCount(), 2u);

    // A solve leaves the atlas waiting for upload; with real-time light maps
    // off nothing happens, not even the upload.
    m_Runtime->GetUpdateManager()->Update();
    ASSERT_TRUE(Atlas().uploadPending[0]);
    m_Settings->GetGISettings().m_EnableRealtimeLightmaps = false;
    EXPECT_TRUE(UpdateOnce().empty());
    EXPECT_TRUE(Atlas().uploadPending[0]);
    EXPECT_EQ(m_Runtime->GetUpdateCount(), 2u);

    m_Settings->GetGISettings().m_EnableRealtimeLightmaps = true;
    UpdateOnce();
    EXPECT_FALSE(Atlas().uploadPending[0]);
    EXPECT_EQ(m_Runtime->GetOutputTextureUpdateCount(), 3u);
}

TEST_F(GIUpdateTest, AlbedoIsRenderedAndIssuedAndAnIssueForUnloadedDataIsReported)
{
    m_Runtime->UpdateFromSceneMapping(kFolder);
    ASSERT_EQ(m_Runtime->GetPendingAlbedoRender().size(), 2u);
    // Without a renderer no albedo can be made: nothing goes to the kit.
    UpdateOnce();
    EXPECT_TRUE(m_Runtime->GetPendingAlbedoRender().empty());
    EXPECT_EQ(m_Runtime->GetAlbedoUpdateCount(), 0u);

    SetGISystemAlbedoRenderer(&GreyAlbedo);
    s_AlbedoGrey = 51;
    m_Runtime->MarkAllSystemsAlbedoDirty();
    UpdateOnce();
    EXPECT_EQ(m_Runtime->GetAlbedoUpdateCount(), 1u);
    RadiosityData* data = m_Runtime->GetDataStore().FindRadiosityData(kRadiosity[0]);
    ASSERT_NE(data, nullptr);
    const float* albedo = Enlighten::GetBufferValues(data->albedoBuffer);
    EXPECT_FLOAT_EQ(albedo[0], 0.2f);
    // The kit keeps its own copy for its solves, so the buffer can be
    // rendered again at once.
    bool held = false;
    m_Runtime->GetUpdateManager()->WithSystem(GuidOf(kInput[0]),
                                              [&](Enlighten::BaseSystem& system)
                                              {
                                                  held = true;
                                                  ASSERT_EQ(system.GetAlbedo().size(),
                                                            size_t(kGIFixturePointCount) * 4);
                                                  EXPECT_FLOAT_EQ(system.GetAlbedo()[0], 0.2f);
                                              });
    EXPECT_TRUE(held);

    // While the second system renders the scene drops the first one's
    // data: the render of the second finds its data gone after the call,
    // and the first's issue fails with its message.
    m_Runtime->MarkAllSystemsAlbedoDirty();
    const Enlighten::GeoGuid second = GuidOf(kInput[1]);
    s_InsideRender = [&](const Enlighten::GeoGuid& guid)
    {
        if (!(guid == second))
            return;
        s_InsideRender = nullptr;
        m_Settings->GetEnlightenSceneMapping().Clear();
        m_Runtime->UpdateFromSceneMapping(core::string());
    };
    ScopedLogCapture log;
    UpdateOnce();
    s_InsideRender = nullptr;
    EXPECT_EQ(log.Count("Failed to issue albedo update."), 1u);
    EXPECT_EQ(m_Runtime->GetAlbedoUpdateCount(), 2u);
    EXPECT_TRUE(m_Runtime->GetPendingAlbedoUpload().empty());
}

TEST_F(GIUpdateTest, AnAnimatedEmissionReachesOnlyItsRenderersPointsWithoutARender)
{
    // One renderer over each chart of the first system, named in its
    // material data by their instance hashes; the second system's material
    // data names no materials.
    Enlighten::ClusterAlbedoWorkspaceMaterialData* unnamed =
        Enlighten::CreateClusterAlbedoWorkspaceMaterialData(GuidOf(kInput[1]), kGIFixturePointCount);
    Geo::MemoryStream stream;
    ASSERT_TRUE(Enlighten::WriteClusterAlbedoWorkspaceMaterialData(stream, *unnamed));
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(unnamed);
    ASSERT_TRUE(WriteGIDataFile(kFolder, kRadiosity[1], kGIFileClusterAlbedoWorkspace, stream.GetWritten()));
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    TestMeshRenderer* renderers[3];
    for (int32_t r = 0; r < 3; ++r)
    {
        renderers[r] = NewTestObject<TestMeshRenderer>();
        EnlightenRendererInformation record;
        record.renderer = renderers[r]->GetInstanceID();
        record.systemId = r < 2 ? 0 : 1;
        record.instanceHash = GIFixtureChartMaterial(kInput[record.systemId], r % 2);
        mapping.m_Renderers.PushBack(record);
    }
    mapping.m_Systems[0].rendererSize = 2;
    mapping.m_Systems[1].rendererIndex = 2;
    mapping.m_Systems[1].rendererSize = 1;
    mapping.RebuildRendererLookup();
    SetGISystemAlbedoRenderer(&GreyAlbedo);
    s_AlbedoGrey = 0;
    m_Runtime->UpdateFromSceneMapping(kFolder);
    UpdateOnce();
    int32_t renders = 0;
    s_InsideRender = [&](const Enlighten::GeoGuid&) { ++renders; };
    auto emission = [&](uint32_t point)
    {
        std::array<float, 3> rgb{};
        m_Runtime->GetUpdateManager()->WithSystem(GuidOf(kInput[0]),
                                                  [&](Enlighten::BaseSystem& system)
                                                  {
                                                      if (system.GetEmission().size() >= size_t(point + 1) * 4)
                                                          std::copy_n(system.GetEmission().data() + point * 4, 3,
                                                                      rgb.begin());
                                                  });
        return rgb;
    };
    const uint32_t updates = m_Runtime->GetAlbedoUpdateCount();

    // The right renderer's colour (gamma) reaches its points (1 and 3) in
    // linear, and the next update issues it without rendering anything.
    ASSERT_TRUE(m_Runtime->SetRendererEmission(renderers[1], ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(m_Runtime->GetPendingAlbedoRender().empty());
    UpdateOnce();
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(m_Runtime->GetAlbedoUpdateCount(), updates + 1);
    const std::array<float, 3> orange{GammaToLinearChannel(0.5f), 1.0f, 0.0f};
    const std::array<float, 3> black{0.0f, 0.0f, 0.0f};
    EXPECT_EQ(emission(1), orange);
    EXPECT_EQ(emission(3), orange);
    EXPECT_EQ(emission(0), black);
    EXPECT_EQ(emission(2), black);

    // The left renderer's colour leaves the right's; a full render of the
    // system keeps both colours over the rendered (black) emission.
    ASSERT_TRUE(m_Runtime->SetRendererEmission(renderers[0], ColorRGBAf(0.0f, 0.0f, 2.0f, 1.0f)));
    m_Runtime->MarkAllSystemsAlbedoDirty();
    UpdateOnce();
    EXPECT_GT(renders, 0);
    const std::array<float, 3> blue{0.0f, 0.0f, std::pow(2.0f, 2.2f)};
    EXPECT_EQ(emission(0), blue);
    EXPECT_EQ(emission(1), orange);

    // Data that names no materials has the system rendered again instead;
    // a renderer the mapping does not hold changes nothing.
    EXPECT_TRUE(m_Runtime->SetRendererEmission(renderers[2], ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)));
    ASSERT_EQ(m_Runtime->GetPendingAlbedoRender().size(), 1u);
    EXPECT_TRUE(m_Runtime->GetPendingAlbedoRender()[0] == GuidOf(kInput[1]));
    auto* unmapped = NewTestObject<TestMeshRenderer>();
    EXPECT_FALSE(m_Runtime->SetRendererEmission(unmapped, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)));
    s_InsideRender = nullptr;
    DestroyObject(unmapped);
    for (TestMeshRenderer* renderer : renderers)
        DestroyObject(renderer);
}

TEST_F(GIUpdateTest, AnEmptyMappingStartsNoKitAndLogsNothing)
{
    m_Settings->GetEnlightenSceneMapping().Clear();
    ScopedLogCapture log;
    m_Runtime->UpdateFromSceneMapping(kFolder);
    m_Runtime->Update();
    EXPECT_EQ(m_Runtime->GetUpdateManager(), nullptr);
    EXPECT_EQ(m_Runtime->GetUpdateCount(), 0u);
    EXPECT_EQ(m_Settings->GetSharedData().GetDynamicLightmapTextureCount(), 0);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(log.Warnings().empty());
    EXPECT_TRUE(m_Runtime->IsGIReady());
    EXPECT_FALSE(m_Runtime->SetRendererEmission(nullptr, ColorRGBAf(1, 0, 0, 1)));
    EXPECT_FALSE(m_Runtime->MarkRendererAlbedoDirty(0));
}

TEST_F(GIUpdateTest, GIIsReadyOnceEverySystemsOutputIsUploaded)
{
    m_Runtime->UpdateFromSceneMapping(kFolder);
    EXPECT_FALSE(m_Runtime->IsGIReady());
    // The first update queues the solve, the second commits and uploads it.
    UpdateOnce();
    UpdateOnce();
    EXPECT_TRUE(m_Runtime->IsGIReady());
}

TEST_F(GIUpdateTest, TheModuleIsTheRegistrysGIInterfaceWithItsSlotWhileItRuns)
{
    ASSERT_EQ(ModuleRegistry::Enlighten(), nullptr);
    InstallEnlightenModule();
    EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(ModuleRegistry::Enlighten(), runtime);
    EXPECT_EQ(GetPlayerLoopSlot(kEnlightenUpdateSlot), &EnlightenRuntimeUpdate);
    // Reflection probes ask it whether GI converged: not while the scene's
    // systems have no solved output yet.
    ASSERT_TRUE(RealtimeGIReadyServiceSlot().IsPresent());
    runtime->SetUpdateManagerOptions(kRecording);
    ModuleRegistry::Enlighten()->UpdateFromSceneMapping(kFolder);
    EXPECT_EQ(runtime->GetRegisteredSystems().Size(), 2u);
    EXPECT_FALSE(RealtimeGIReadyServiceSlot().Get().IsRealtimeGIReady());
    PlayerLoopSlotTable[kEnlightenUpdateSlot]();
    PlayerLoopSlotTable[kEnlightenUpdateSlot]();
    EXPECT_EQ(runtime->GetUpdateCount(), 2u);
    EXPECT_TRUE(RealtimeGIReadyServiceSlot().Get().IsRealtimeGIReady());
    // Renderers read its RGB9e5 light maps as they are, RGBM ones (and any
    // without a runtime) with the range of 5.
    ASSERT_TRUE(runtime->IsOutputFormat22());
    EXPECT_EQ(GetDynamicLightmapDecodeValues().x, 1.0f);

    UninstallEnlightenModule();
    EXPECT_EQ(GetDynamicLightmapDecodeValues().x, 5.0f);
    EXPECT_EQ(GetEnlightenRuntime(), nullptr);
    EXPECT_EQ(ModuleRegistry::Enlighten(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlot(kEnlightenUpdateSlot), nullptr);
    EXPECT_FALSE(RealtimeGIReadyServiceSlot().IsPresent());
    UninstallEnlightenModule();
}

TEST_F(GIUpdateTest, AScenesGIDataIsReadFromTheGIFolderBesideIt)
{
    // A scene outside the build list: its own path names the folder.
    for (int32_t s = 0; s < 2; ++s)
        ASSERT_TRUE(WriteGIFixtureSystem("gi:/Assets/GI/Level1", kRadiosity[s], kInput[s]));
    auto* scene = new VeltoScene(kMemSceneManager, "gi:/Assets/Level1.x", "", -1);
    ScopedLogCapture log;
    m_Runtime->LoadSceneGIData(*scene);
    scene->UnrefAndDelete();
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(m_Runtime->GetRegisteredSystems().Size(), 2u);
}

TEST_F(GIUpdateTest, ALightsColourReachesTheLightMapAndTheProbesAndGoesWithTheLight)
{
    // The scene's probes: six, of which the fixture set owns the last four.
    const Hash128 probeSetHash = HashOf(0x44);
    ASSERT_TRUE(WriteGIFixtureProbeSet(kFolder, probeSetHash));
    m_Settings->GetEnlightenSceneMapping().m_Probesets.PushBack(probeSetHash);
    auto* probes = NewTestObject<LightProbes>();
    ASSERT_TRUE(
        FillGITestLightProbes(*probes, 6, {ProbeSetIndex{HashOf(0x45), 0, 2}, ProbeSetIndex{probeSetHash, 2, 4}}));
    m_Settings->SetLightProbesInstanceID(probes->GetInstanceID());
    RegisterGIServices();
    m_Runtime->UpdateFromSceneMapping(kFolder);
    EXPECT_EQ(m_Runtime->GetRegisteredProbeSets().Size(), 1u);
    ASSERT_EQ(probes->GetRealtimeProbeData(), m_Runtime->GetProbeOutput().data());

    // A solve is queued by one update and reaches the textures and probes
    // in the next.
    auto settle = [&]
    {
        UpdateOnce();
        UpdateOnce();
    };
    Texture2D* irradiance = m_Runtime->GetOutputTexture(kRadiosity[0], 0);
    ASSERT_NE(irradiance, nullptr);
    auto texel = [&](int32_t x, int32_t y)
    {
        const uint32_t packed =
            reinterpret_cast<const uint32_t*>(irradiance->GetStore()->GetLevelData(0, 0))[y * 8 + x];
        std::array<float, 3> rgb{};
        Enlighten::UnpackRGB9E5(packed, rgb[0], rgb[1], rgb[2]);
        return rgb;
    };
    const float up[3] = {0.0f, 1.0f, 0.0f};
    auto probeUp = [&](int32_t probe, int32_t channel)
    { return Enlighten::EvaluateProbe(&m_Runtime->GetProbeOutput()[size_t(probe)].Get(channel, 0), up); };
    settle();
    const std::array<float, 3> sky = texel(1, 1);
    const float skyProbe = probeUp(3, 0);
    const float skyProbeBlue = probeUp(3, 2);

    // A sun straight down onto the up-facing plane, red and half green.
    Light& sun = AddLight(kLightDirectional);
    Transform* transform = sun.GetGameObject()->GetTransform();
    transform->SetRotation(QuaternionFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f)));
    sun.EditData().color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    sun.EditData().UpdateMatrices(*transform);
    settle();
    const float half = GammaToLinearChannel(0.5f);
    EXPECT_NEAR(texel(1, 1)[0], sky[0] + 1.0f, 0.01f);
    EXPECT_NEAR(texel(1, 1)[1], sky[1] + half, 0.01f);
    EXPECT_NEAR(texel(5, 2)[0], sky[0] + 1.0f, 0.01f) << "the second system";
    EXPECT_EQ(texel(7, 7), (std::array<float, 3>{0, 0, 0})) << "outside both systems";
    for (int32_t p = 2; p < 6; ++p)
        EXPECT_NEAR(probeUp(p, 0), skyProbe + 1.0f, 0.02f) << "probe " << p;
    // The probes before the set's slice are not the set's.
    for (int32_t p = 0; p < 2; ++p)
        for (float value : m_Runtime->GetProbeOutput()[size_t(p)].m_Coefficients)
            ASSERT_EQ(value, 0.0f) << "probe " << p;

    // A new colour changes the output.
    sun.EditData().color = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
    settle();
    EXPECT_NEAR(texel(1, 1)[0], sky[0], 0.01f);
    EXPECT_NEAR(texel(1, 1)[2], sky[2] + 1.0f, 0.01f);
    // The lit plane below adds a little to the probes' upper side.
    EXPECT_NEAR(probeUp(4, 2), skyProbeBlue + 1.0f, 0.02f);

    // Switched off, the light leaves the environment (and its bounce) only.
    sun.SetEnabled(false);
    settle();
    EXPECT_EQ(texel(1, 1), sky);
    EXPECT_FLOAT_EQ(probeUp(3, 0), skyProbe);
    m_Runtime.reset();
    UnregisterGIServices();
    m_Settings->SetLightProbesInstanceID(0);
    DestroyObject(probes);
}
