// The deferred paths' frames on the recording device: which objects draw in
// the G-buffer or pre-pass passes and which the forward loop gets, the
// targets they bind, the stencil codes, the fake light buffer and the final
// pass. Nodes log their draws ("name/submesh").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/DeferredReflections.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/Tests/DeferredTestLights.h"
#include "Runtime/camera/Tests/FakeShadowsService.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/culling/ShadowCullingData.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
// The recording device, keeping each clear's flags and colour.
class ClearRecordingDevice : public ShaderTestDevice
{
public:
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        ShaderTestDevice::Clear(flags, color, depth, stencil);
        m_Clears.push_back({flags, color});
    }
    std::vector<std::pair<uint32_t, ColorRGBAf>> m_Clears;
};

// The camera events in the order the paths run them.
class RecordingCameraEvents final : public ICameraEventsService
{
public:
    void Execute(Camera&, int32_t event, RenderNodeQueue*) override { events.push_back(event); }
    std::vector<int32_t> events;
};

// The ambient lighting of the null object, with a fog switch whose changes
// join the draw log and an ambient probe of the test's choice.
class FogSwitchLighting final : public IAmbientLightingService
{
public:
    IAmbientLightingService& null = AmbientLightingServiceSlot().NullObject();
    bool fog = true;
    float ambient[kProbeSHFloats] = {};
    std::vector<ProbeVolumeData> volumes;
    int32_t volumeIndex = -1;
    bool probeLit = false;

    void AmbientProbe(float out[kProbeSHFloats]) override { std::copy(ambient, ambient + kProbeSHFloats, out); }
    const LightProbeArrays* LightProbes() override { return null.LightProbes(); }
    bool ProbeLit(const RenderNode&, const LightProbeSnapshot&) override { return probeLit; }
    void NodeProbeCell(const RenderNode& node, const LightProbeSnapshot& s, ProbeCellRecord& cell) override
    {
        null.NodeProbeCell(node, s, cell);
    }
    void SetupDeviceAmbient(GfxDevice& device) override { null.SetupDeviceAmbient(device); }
    const SharedLightmapSettingsData* AcquireLightmaps() override { return null.AcquireLightmaps(); }
    void ReleaseLightmaps(const SharedLightmapSettingsData* l) override { null.ReleaseLightmaps(l); }
    void SetupLightmaps(const SharedLightmapSettingsData* l, const RenderNode& n, KeywordBitSet& k,
                        GfxDevice& d) override
    {
        null.SetupLightmaps(l, n, k, d);
    }
    void SetupLightShadowMask(const SharedLightmapSettingsData* l, const RenderNode& n, const void* light, bool mixing,
                              KeywordBitSet& k, GfxDevice& d) override
    {
        null.SetupLightShadowMask(l, n, light, mixing, k, d);
    }
    void NodeReflectionProbes(const RenderNode& n, ReflectionProbeData& o) override { null.NodeReflectionProbes(n, o); }
    void CopyProbeVolumeList(std::vector<ProbeVolumeData>& out) override { out = volumes; }
    int32_t GetRendererProbeVolumeIndex(const RenderNode&) override { return volumeIndex; }
    void ReflectionSources(DeferredReflectionDefault& d, std::vector<DeferredReflectionProbe>& p) override
    {
        null.ReflectionSources(d, p);
    }
    bool SetFogEnabled(bool enabled) override
    {
        const bool was = fog;
        fog = enabled;
        RenderLoopDrawLog().push_back(enabled ? "fog on" : "fog off");
        return was;
    }
};

class DeferredPathTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        // Shader loading keeps DEFERRED passes only where deferred shading is
        // supported.
        GetGraphicsCaps().deferredShadingSupported = true;
        GetGraphicsCaps().deferredLightingSupported = true;
        m_Camera = &NewCamera("camera");
        m_Target = AddRenderTexture(64, 32);
        CameraTestTextures().textures[m_Target].depthFormat = 2;
        m_Camera->SetCurrentTarget(m_Target);
        m_Camera->SetClearFlags(Camera::kClearSolidColor);
        m_Camera->SetHDR(false);
        m_ClearDevice.SetRenderer(kGfxRendererOpenGLES3x);
        SetCurrentGfxDevice(&m_ClearDevice);
    }
    void TearDown() override
    {
        ForgetDeferredMaterials();
        RenderLoopFixture::TearDown();
    }

    // The shader of the built-in setting, two plain passes.
    void GiveDeferredShader() { Settings().m_Deferred.m_Shader = NewShader("Hidden/Deferred", {{"", ""}}); }

    // Lists the opaque records of the queue's nodes and runs the path.
    dynamic_array<RenderObjectRecord> Run(int32_t path)
    {
        RenderLoopContext& context = Context(m_Camera);
        BuildRenderObjectLists(context);
        dynamic_array<RenderObjectRecord> leftovers(kMemTempJobAlloc);
        DeferredPathOutput out;
        m_ClearDevice.ClearCalls();
        if (path == 3)
            RunDeferredShadingPath(context, context.opaqueList, leftovers, out);
        else
            RunLightPrePassPath(context, context.opaqueList, leftovers, out);
        m_Output = out;
        return leftovers;
    }

    static std::vector<std::string> Names(const dynamic_array<RenderObjectRecord>& list,
                                          const std::deque<std::string>& names)
    {
        std::vector<std::string> out;
        for (const RenderObjectRecord& r : list)
            out.push_back(names[r.nodeIndex]);
        return out;
    }

    // The last binding of all four G-buffer targets (empty: none).
    static std::vector<int32_t> GBufferBinding()
    {
        const auto& bindings = CameraTestTextures().targetBindings;
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
            if (it->size() == 4)
                return *it;
        return {};
    }

    std::vector<std::string> StencilReferences() const
    {
        std::vector<std::string> refs;
        for (const RecordedGfxCall& call : m_ClearDevice.CallsOf(20))
            refs.push_back(call.arguments.back());
        return refs;
    }

    Camera* m_Camera = nullptr;
    int32_t m_Target = 0;
    DeferredPathOutput m_Output;
    ClearRecordingDevice m_ClearDevice;
};

TEST_F(DeferredPathTest, WithoutTheDeferredShaderEveryObjectIsDrawnForward)
{
    // Leaving the list empty would drop every opaque object of the frame.
    Shader* deferred = NewShader("Velto/Deferred", {{"DEFERRED"}});
    AddNode("a", {NewMaterial(deferred)});
    AddNode("b", {NewMaterial(deferred)});
    const dynamic_array<RenderObjectRecord> leftovers = Run(3);
    EXPECT_EQ(Names(leftovers, m_Names), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(RenderLoopDrawLog().empty());
    // The camera's clear still happens, as the forward path would do it.
    EXPECT_GE(m_ClearDevice.CountOf(8), 1u);
}

TEST_F(DeferredPathTest, GBufferDrawsDeferredObjectsWithTheirStencilCodes)
{
    GiveDeferredShader();
    Shader* deferred = NewShader("Velto/Deferred", {{"DEFERRED"}});
    Shader* forwardOnly = NewShader("Velto/Forward", {{"FORWARDBASE"}});
    RenderNode& lit = AddNode("lit", {NewMaterial(deferred)});
    lit.settings.lightmapIndex = 0;
    AddNode("plain", {NewMaterial(deferred)});
    AddNode("forward", {NewMaterial(forwardOnly)});
    const dynamic_array<RenderObjectRecord> leftovers = Run(3);

    EXPECT_EQ(Names(leftovers, m_Names), (std::vector<std::string>{"forward"}));
    std::vector<std::string> drawn = RenderLoopDrawLog();
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string>{"lit/0", "plain/0"}));
    // 128 for both; the unbaked one adds 64; without a shadow cull both lie
    // beyond the shadow distance (32).
    std::vector<std::string> refs = StencilReferences();
    EXPECT_NE(std::find(refs.begin(), refs.end(), "160"), refs.end());
    EXPECT_NE(std::find(refs.begin(), refs.end(), "224"), refs.end());

    // Four targets at the camera texture's size, the last one the LDR light
    // buffer; the camera's depth under them; the depth source is target 0.
    const FakeRenderTextures& textures = CameraTestTextures();
    const std::vector<int32_t> gbuffer = GBufferBinding();
    ASSERT_EQ(gbuffer.size(), 4u);
    EXPECT_EQ(textures.activeDepth, m_Target);
    EXPECT_NE(gbuffer[3], m_Target);
    EXPECT_EQ(m_Output.depthSource, gbuffer[0]);
    for (const RenderTextureDesc& desc : textures.requests)
    {
        EXPECT_EQ(desc.width, 64);
        EXPECT_EQ(desc.height, 32);
    }
    // The final pass leaves the camera's own target active.
    EXPECT_EQ(textures.active, m_Target);
}

TEST_F(DeferredPathTest, BothPathsSetTheFlatAmbientAndShadingLeavesNoMirroringSignBehind)
{
    GiveDeferredShader();
    RenderNode& mirrored =
        AddNode("mirrored", {NewMaterial(NewShader("Velto/Deferred", {{"DEFERRED", "PREPASSBASE", "PREPASSFINAL"}}))});
    mirrored.transformType = kTransformTypeOddNegativeScale;
    BuiltinShaderState& state = m_ClearDevice.GetBuiltinState();
    int32_t sky = 0, ambient = 0, params = 0;
    ASSERT_TRUE(FindBuiltinVector("velto_AmbientSky", sky));
    ASSERT_TRUE(FindBuiltinVector("velto_Ambient", ambient));
    ASSERT_TRUE(FindBuiltinVector("velto_WorldTransformParams", params));
    for (const int32_t path : {3, 2})
    {
        SCOPED_TRACE("path " + std::to_string(path));
        state.vectors[sky] = BuiltinVector4{0.25f, 0.5f, 0.75f, 1.0f};
        state.vectors[ambient] = BuiltinVector4{};
        RenderLoopDrawLog().clear();
        Run(path);
        // The pre-pass path draws the object in its base and final passes.
        EXPECT_EQ(RenderLoopDrawLog().size(), path == 3 ? 1u : 2u);
        EXPECT_EQ(state.vectors[ambient].x, 0.25f);
        EXPECT_EQ(state.vectors[ambient].y, 0.5f);
        EXPECT_EQ(state.vectors[ambient].z, 0.75f);
        EXPECT_EQ(state.vectors[ambient].w, 1.0f);
        if (path == 3)
        {
            EXPECT_EQ(state.vectors[params].w, 1.0f) << "the mirrored object's sign is not left for what follows";
        }
    }
}

// The G-buffer writes each object's ambient: an object lit by no probes
// takes the ambient probe's SH, which the draw's SH vectors carry; one that a
// proxy volume lights draws with that volume's box.
TEST_F(DeferredPathTest, GBufferAndPrePassFinalObjectsDrawWithTheirAmbientAndProbeVolume)
{
    GiveDeferredShader();
    AddNode("plain", {NewMaterial(NewShader("Velto/Deferred", {{"DEFERRED", "PREPASSBASE", "PREPASSFINAL"}}))});
    FogSwitchLighting lighting;
    lighting.ambient[0] = 0.5f; // the red constant term
    ScopedOwnerService<IAmbientLightingService> installed(AmbientLightingServiceSlot(), &lighting);
    BuiltinShaderState& state = m_ClearDevice.GetBuiltinState();
    int32_t shr = 0, volumeParams = 0;
    ASSERT_TRUE(FindBuiltinVector("velto_SHAr", shr));
    ASSERT_TRUE(FindBuiltinVector("velto_ProbeVolumeParams", volumeParams));
    SphericalHarmonicsL2 coefficients;
    std::memcpy(&coefficients, lighting.ambient, sizeof(lighting.ambient));
    Vector4f constants[7];
    coefficients.GetShaderConstants(constants);
    ASSERT_NE(constants[0].w, 0.0f);
    // On the pre-pass path the final pass, drawn last, is the one that
    // reads the ambient.
    for (const int32_t path : {3, 2})
        for (const bool volume : {false, true})
        {
            SCOPED_TRACE("path " + std::to_string(path) + (volume ? ", proxy volume" : ", ambient"));
            lighting.volumes.assign(volume ? 1 : 0, ProbeVolumeData());
            lighting.volumeIndex = volume ? 0 : -1;
            state.vectors[shr] = BuiltinVector4{};
            state.vectors[volumeParams] = BuiltinVector4{};
            RenderLoopDrawLog().clear();
            Run(path);
            EXPECT_EQ(RenderLoopDrawLog().size(), path == 3 ? 1u : 2u);
            EXPECT_FLOAT_EQ(state.vectors[shr].w, constants[0].w);
            EXPECT_EQ(state.vectors[volumeParams].x, volume ? 1.0f : 0.0f) << "the volume's flag";
        }
}

// The reflections pass reads the scene's ambient SH, not the last G-buffer
// object's (here a probe-lit object without probes, whose SH is zero).
TEST_F(DeferredPathTest, DeferredReflectionsDrawWithTheAmbientSH)
{
    GiveDeferredShader();
    Settings().m_DeferredReflections.m_Shader = NewShader("Hidden/Reflections", {{"", ""}});
    Settings().m_DeferredReflections.m_Mode = 1;
    AddNode("probed", {NewMaterial(NewShader("Velto/Deferred", {{"DEFERRED"}}))});
    FogSwitchLighting lighting;
    lighting.ambient[0] = 0.5f;
    lighting.probeLit = true;
    ScopedOwnerService<IAmbientLightingService> installed(AmbientLightingServiceSlot(), &lighting);
    BuiltinShaderState& state = m_ClearDevice.GetBuiltinState();
    int32_t shr = 0;
    ASSERT_TRUE(FindBuiltinVector("velto_SHAr", shr));
    state.vectors[shr] = BuiltinVector4{};
    ASSERT_NE(GetDeferredReflectionsMaterial(), nullptr);
    Run(3);
    EXPECT_GT(state.vectors[shr].w, 0.0f);
    ForgetDeferredReflectionsMaterial();
}

TEST_F(DeferredPathTest, CameraEventsRunInOrderWithAndWithoutTheFinalPass)
{
    // G-buffer 4 and 5, lighting 6 and 7, final pass 8 and 9: HDR has no final
    // pass but runs its events all the same.
    GiveDeferredShader();
    AddNode("a", {NewMaterial(NewShader("Velto/Deferred", {{"DEFERRED"}}))});
    for (const bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        m_Camera->SetHDR(hdr);
        CameraTestTextures().textures[m_Target].colorFormat = hdr ? 2 : 7;
        m_Camera->SetupRender(m_Camera->GetCameraMatrices(), 0);
        RecordingCameraEvents events;
        ScopedOwnerService<ICameraEventsService> scoped(CameraEventsServiceSlot(), &events);
        m_ClearDevice.m_Clears.clear();
        Run(3);
        EXPECT_EQ(events.events, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
        // LDR's final pass clears the camera's colour once more after the
        // G-buffer's clears; HDR clears the camera target before them instead.
        EXPECT_EQ(m_ClearDevice.m_Clears.size(), hdr ? 2u : 3u);
    }
}

TEST_F(DeferredPathTest, HdrLightsIntoTheCameraTarget)
{
    GiveDeferredShader();
    // The camera renders HDR into a half-float target.
    m_Camera->SetHDR(true);
    CameraTestTextures().textures[m_Target].colorFormat = 2;
    m_Camera->SetupRender(m_Camera->GetCameraMatrices(), 0);
    ASSERT_TRUE(m_Camera->GetRendersHDR());
    AddNode("a", {NewMaterial(NewShader("Velto/Deferred", {{"DEFERRED"}}))});
    const size_t requestsBefore = CameraTestTextures().requests.size();
    Run(3);
    const FakeRenderTextures& textures = CameraTestTextures();
    const std::vector<int32_t> gbuffer = GBufferBinding();
    ASSERT_EQ(gbuffer.size(), 4u);
    EXPECT_EQ(gbuffer[3], m_Target);
    // Three colour temporaries only: no LDR light buffer (the depth copy
    // for the light pass aside).
    const auto colourRequests =
        std::count_if(textures.requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore), textures.requests.end(),
                      [](const RenderTextureDesc& desc) { return desc.colorFormat != 1; });
    EXPECT_EQ(colourRequests, 3);
    EXPECT_EQ(RenderLoopDrawLog(), (std::vector<std::string>{"a/0"}));
}

TEST_F(DeferredPathTest, PrePassDrawsTwiceAndSendsTheRestForward)
{
    Shader* prePass = NewShader("Velto/PrePass", {{"PREPASSBASE", "PREPASSFINAL"}});
    Shader* forwardOnly = NewShader("Velto/Forward", {{"FORWARDBASE"}});
    AddNode("pp", {NewMaterial(prePass)});
    AddNode("forward", {NewMaterial(forwardOnly)});
    const dynamic_array<RenderObjectRecord> leftovers = Run(2);
    EXPECT_EQ(Names(leftovers, m_Names), (std::vector<std::string>{"forward"}));
    // The base pass and the final pass.
    EXPECT_EQ(RenderLoopDrawLog(), (std::vector<std::string>{"pp/0", "pp/0"}));
    // Only the base pass writes a stencil code (the passes' own states set 0).
    std::vector<std::string> refs = StencilReferences();
    refs.erase(std::remove(refs.begin(), refs.end(), "0"), refs.end());
    EXPECT_EQ(refs, (std::vector<std::string>{"224"}));

    // The driver's tail draws the leftover forward; after deferred shading
    // without the fog, which comes back on only when it was on.
    FogSwitchLighting lighting;
    ScopedOwnerService<IAmbientLightingService> installed(AmbientLightingServiceSlot(), &lighting);
    const struct
    {
        int32_t path;
        bool fog;
        std::vector<std::string> log;
    } cases[] = {
        {2, true, {"forward/0"}},
        {3, true, {"fog off", "forward/0", "fog on"}},
        {3, false, {"fog off", "forward/0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("path " + std::to_string(c.path) + (c.fog ? " with fog" : " without fog"));
        lighting.fog = c.fog;
        RenderLoopDrawLog().clear();
        RenderForwardLeftovers(Context(m_Camera), leftovers, c.path);
        EXPECT_EQ(RenderLoopDrawLog(), c.log);
        EXPECT_EQ(lighting.fog, c.fog);
    }
}

TEST_F(DeferredPathTest, WithoutLightsTheFakeLightBufferIsClearedForTheFinalPass)
{
    AddNode("pp", {NewMaterial(NewShader("Velto/PrePass", {{"PREPASSBASE", "PREPASSFINAL"}}))});
    for (const bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        m_Camera->SetHDR(hdr);
        CameraTestTextures().textures[m_Target].colorFormat = hdr ? 2 : 7;
        m_Camera->SetupRender(m_Camera->GetCameraMatrices(), 0);
        CameraTestTextures().requests.clear();
        Run(2);
        const FakeRenderTextures& textures = CameraTestTextures();
        const auto fake = std::find_if(textures.requests.begin(), textures.requests.end(),
                                       [](const RenderTextureDesc& d) { return d.width == 16 && d.height == 16; });
        ASSERT_NE(fake, textures.requests.end());
        // A clear of colour only to 1 (LDR: no light multiplies by 1) or 0
        // (HDR: no light adds 0).
        bool found = false;
        const float v = hdr ? 0.0f : 1.0f;
        for (const auto& clear : m_ClearDevice.m_Clears)
            found = found || (clear.first == 1u && clear.second.r == v && clear.second.g == v && clear.second.b == v &&
                              clear.second.a == v);
        EXPECT_TRUE(found);
        m_ClearDevice.m_Clears.clear();
    }
}

// The screen-space passes read the G-buffer, the normals and the fake light
// buffer one texel for one: every one of them is point filtered.
TEST_F(DeferredPathTest, TheDeferredTargetsArePointFiltered)
{
    GiveDeferredShader();
    AddNode("deferred", {NewMaterial(NewShader("Velto/Deferred", {{"DEFERRED"}}))});
    AddNode("pp", {NewMaterial(NewShader("Velto/PrePass", {{"PREPASSBASE", "PREPASSFINAL"}}))});
    const FakeRenderTextures& textures = CameraTestTextures();
    for (const int32_t path : {3, 2})
    {
        SCOPED_TRACE("path " + std::to_string(path));
        const int32_t first = textures.nextTemporary;
        CameraTestTextures().filterModes.clear();
        CameraTestTextures().targetBindings.clear();
        Run(path);
        std::vector<int32_t> made;
        if (path == 3)
            made = GBufferBinding();
        else
            for (int32_t id = first; id < textures.nextTemporary; ++id)
                made.push_back(id);
        ASSERT_GE(made.size(), path == 3 ? 4u : 2u);
        for (const int32_t id : made)
        {
            const auto mode = textures.filterModes.find(id);
            ASSERT_NE(mode, textures.filterModes.end()) << id;
            EXPECT_EQ(mode->second, 0) << id;
        }
    }
}

// With a light and the pre-pass light shader, the lights go into a light
// buffer of the camera's size, cleared like the fake one, and no fake buffer
// is made; without the shader the final pass falls back to the fake buffer.
TEST_F(DeferredPathTest, LightsDrawIntoAFullSizeLightBufferOnlyWithThePrePassShader)
{
    DeferredTestLights testLights;
    DeferredLightEntry light;
    light.type = kDeferredLightDirectional;
    testLights.lights.push_back(light);
    ScopedOwnerService<ILightsService> scoped(LightsServiceSlot(), &testLights);
    AddNode("pp", {NewMaterial(NewShader("Velto/PrePass", {{"PREPASSBASE", "PREPASSFINAL"}}))});
    RenderTextureInfo target;
    ASSERT_TRUE(CameraRenderTextures().GetInfo(m_Target, target));
    for (const bool withShader : {true, false})
    {
        SCOPED_TRACE(withShader ? "with the pre-pass shader" : "without it");
        ForgetPrePassMaterial();
        Settings().m_LegacyDeferred.m_Shader = withShader ? NewShader("Hidden/PrePassLights", {{"", "", ""}}) : nullptr;
        CameraTestTextures().requests.clear();
        Run(2);
        const FakeRenderTextures& textures = CameraTestTextures();
        const auto fake = std::count_if(textures.requests.begin(), textures.requests.end(),
                                        [](const RenderTextureDesc& d) { return d.width == 16 && d.height == 16; });
        // The normals target and, with the shader, the light buffer.
        const auto fullSize =
            std::count_if(textures.requests.begin(), textures.requests.end(),
                          [&](const RenderTextureDesc& d) { return d.width == target.width && d.colorFormat != 1; });
        EXPECT_EQ(fake, withShader ? 0 : 1);
        EXPECT_EQ(fullSize, withShader ? 2 : 1);
        bool clearedToOne = false;
        for (const auto& clear : m_ClearDevice.m_Clears)
            clearedToOne = clearedToOne || (clear.first == 1u && clear.second.r == 1.0f && clear.second.a == 1.0f);
        EXPECT_TRUE(clearedToOne);
    }
    ForgetPrePassMaterial();
}
// A shadowed spot light's map is rendered in the light pass from the job
// prepared for it. The camera's shadow cache keeps it when forward-drawn
// objects receive shadows too, so the forward loop after the path (and a
// second deferred render in the same camera render) takes it without a new
// job; without forward receivers it goes back to the pool after the light.
TEST_F(DeferredPathTest, AShadowMapIsKeptForTheForwardReceiversElseGivenBackAfterTheLight)
{
    GiveDeferredShader();
    FakeShadowsService shadows;
    ScopedOwnerService<IShadowsService> shadowsInstalled(ShadowsServiceSlot(), &shadows);
    FakeShadowLight spot;
    spot.info.instanceID = 7;
    spot.info.type = kShadowLightSpot;
    spot.info.hasShadows = true;
    spot.info.rendersShadows = true;
    spot.info.shadowType = 1;
    DeferredTestLights testLights;
    DeferredLightEntry light;
    light.type = kDeferredLightSpot;
    light.crossesNearPlane = light.crossesFarPlane = true;
    light.light = &spot;
    testLights.lights.push_back(light);
    ScopedOwnerService<ILightsService> lightsInstalled(LightsServiceSlot(), &testLights);
    ShadowCullingData shadowCulling;
    shadowCulling.shadowDistance = 100.0f;
    CameraCullingOutput output;
    output.shadowCulling = &shadowCulling;
    Context(m_Camera).cullingOutput = &output;

    Shader* deferred = NewShader("Velto/Deferred", {{"DEFERRED"}});
    Shader* forwardOnly = NewShader("Velto/Forward", {{"FORWARDBASE"}});
    AddNode("deferred", {NewMaterial(deferred)}).settings.flags |= kRendererReceiveShadows;
    RenderNode& forward = AddNode("forward", {NewMaterial(forwardOnly)});
    for (const bool forwardReceives : {false, true})
    {
        SCOPED_TRACE(forwardReceives ? "a forward receiver" : "no forward receiver");
        if (forwardReceives)
            forward.settings.flags |= kRendererReceiveShadows;
        shadows.jobLights.clear();
        shadows.mapsRendered = 0;
        CameraTestTextures().released.clear();
        Run(3);
        ASSERT_EQ(shadows.jobLights.size(), 1u);
        EXPECT_EQ(shadows.jobLights[0], &spot);
        EXPECT_EQ(shadows.mapsRendered, 1);
        const CachedShadowResults* cached = m_Camera->GetShadowCache().Find(7);
        const std::vector<int32_t>& released = CameraTestTextures().released;
        if (!forwardReceives)
        {
            EXPECT_EQ(cached, nullptr);
            EXPECT_EQ(std::count(released.begin(), released.end(), shadows.lastMap), 1)
                << "the map went back to the pool";
            continue;
        }
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->shadowMap, shadows.lastMap);
        EXPECT_EQ(std::count(released.begin(), released.end(), shadows.lastMap), 0);
        // Within the same camera render the cached map serves again.
        Run(3);
        EXPECT_EQ(shadows.jobLights.size(), 1u) << "no second job";
        EXPECT_EQ(shadows.mapsRendered, 1);
    }
    m_Camera->GetShadowCache().Clear();
    Context(m_Camera).cullingOutput = nullptr;
}
// Before the depth is copied for the light pass, the forward-drawn objects
// join it through the depth pass: the shadow receivers among them when the
// main light casts shadows (the screen-space mask reads that depth), every
// one when the camera asks for the depth texture, none otherwise.
TEST_F(DeferredPathTest, ForwardObjectsJoinTheFrameDepthForTheMaskAndTheDepthTexture)
{
    GiveDeferredShader();
    const bool savedDepthTextures = GetGraphicsCaps().depthTexturesSupported;
    GetGraphicsCaps().depthTexturesSupported = true;
    FakeShadowsService shadows;
    ScopedOwnerService<IShadowsService> shadowsInstalled(ShadowsServiceSlot(), &shadows);
    CameraCullingOutput output;
    auto* scene = new SharedRendererScene(output);
    RenderLoopContext& context = Context(m_Camera);
    context.nodes = &scene->nodes;
    context.scene = scene;
    context.cullingOutput = &output;
    Shader* deferred = NewShader("Velto/Deferred", {{"DEFERRED", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER"}});
    Shader* forward = NewShader("Velto/Forward", {{"FORWARDBASE", "SHADOWCASTER"}});
    AddNodeTo(scene->nodes, "deferred", {NewMaterial(deferred)}, Vector3f(0, 0, 5));
    AddNodeTo(scene->nodes, "receiver", {NewMaterial(forward)}, Vector3f(0, 0, 6)).settings.flags |=
        kRendererReceiveShadows;
    AddNodeTo(scene->nodes, "plain", {NewMaterial(forward)}, Vector3f(0, 0, 7));
    const struct
    {
        int32_t depthTextureMode;
        bool mainLightShadows;
        std::vector<std::string> depthDraws;
    } cases[] = {
        {0, false, {}},
        {0, true, {"receiver/0"}},
        {1, false, {"plain/0", "receiver/0"}},
    };
    for (const int32_t path : {3, 2})
        for (const auto& c : cases)
        {
            SCOPED_TRACE("path " + std::to_string(path) + ", depth texture mode " + std::to_string(c.depthTextureMode) +
                         (c.mainLightShadows ? ", shadowed main light" : ""));
            m_Camera->SetDepthTextureMode(c.depthTextureMode);
            shadows.mainLightShadows = c.mainLightShadows;
            RenderLoopDrawLog().clear();
            const dynamic_array<RenderObjectRecord> leftovers = Run(path);
            EXPECT_EQ(Names(leftovers, m_Names).size(), 2u);
            std::vector<std::string> log = RenderLoopDrawLog();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front(), "deferred/0") << "the G-buffer or base pass first";
            // The pre-pass path's final pass draws the object once more.
            log.erase(std::remove(log.begin(), log.end(), "deferred/0"), log.end());
            std::sort(log.begin(), log.end());
            EXPECT_EQ(log, c.depthDraws);
        }
    m_Camera->SetDepthTextureMode(0);
    for (uint32_t i = 0; i < scene->nodes.GetNodeCount(); ++i)
        ReleaseRenderNode(scene->nodes.GetNode(i));
    context.nodes = &m_Queue;
    context.scene = nullptr;
    context.cullingOutput = nullptr;
    scene->UnrefAndDelete();
    GetGraphicsCaps().depthTexturesSupported = savedDepthTextures;
}
// A light whose baked shadows come through the shadow mask gives the
// G-buffer a fifth target cleared to 1 where the device has five render
// targets; with fewer, every object with a static light map is drawn
// forward instead and the G-buffer keeps four.
TEST_F(DeferredPathTest, TheShadowMaskGetsAFifthTargetOrSendsLightmappedObjectsForward)
{
    GiveDeferredShader();
    const int32_t savedTargets = GetGraphicsCaps().maxRenderTargets;
    Shader* deferred = NewShader("Velto/Deferred", {{"DEFERRED"}});
    AddNode("lightmapped", {NewMaterial(deferred)}).settings.lightmapIndex = 0;
    AddNode("plain", {NewMaterial(deferred)});
    DeferredTestLights testLights;
    ScopedOwnerService<ILightsService> lightsInstalled(LightsServiceSlot(), &testLights);
    const struct
    {
        bool usesShadowMask;
        int32_t maxRenderTargets;
        size_t gbufferTargets;
        std::vector<std::string> forward;
    } cases[] = {
        {false, 8, 4, {}},
        {true, 8, 5, {}},
        {true, 4, 4, {"lightmapped"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.usesShadowMask ? "shadow mask" : "no shadow mask") + ", " +
                     std::to_string(c.maxRenderTargets) + " targets");
        DeferredLightEntry light;
        light.type = kDeferredLightDirectional;
        light.usesShadowMask = c.usesShadowMask;
        testLights.lights = {light};
        GetGraphicsCaps().maxRenderTargets = c.maxRenderTargets;
        CameraTestTextures().targetBindings.clear();
        m_ClearDevice.m_Clears.clear();
        const dynamic_array<RenderObjectRecord> leftovers = Run(3);
        EXPECT_EQ(Names(leftovers, m_Names), c.forward);
        size_t widest = 0;
        for (const std::vector<int32_t>& binding : CameraTestTextures().targetBindings)
            widest = std::max(widest, binding.size());
        EXPECT_EQ(widest, c.gbufferTargets);
        const bool clearedToOne = std::any_of(
            m_ClearDevice.m_Clears.begin(), m_ClearDevice.m_Clears.end(),
            [](const auto& clear) { return clear.first == 7u && clear.second.r == 1.0f && clear.second.a == 1.0f; });
        EXPECT_EQ(clearedToOne, c.gbufferTargets == 5);
    }
    GetGraphicsCaps().maxRenderTargets = savedTargets;
}
// A deferred camera asking for depth-normals gets "Camera DepthNormals"
// combined from the G-buffer (cleared to a normal facing the camera at the
// far plane); the forward-drawn leftovers then join it through the graphics
// settings' depth-normals shader, matched by "RenderType".
TEST_F(DeferredPathTest, DepthNormalsComeFromTheGBufferAndTheLeftoversJoinThem)
{
    GiveDeferredShader();
    auto* mapper = static_cast<ScriptMapper*>(
        Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kScriptMapperSlot, mapper);
    mapper->AddShader(NewShader("Hidden/Internal-CombineDepthNormals", {{""}}), "Hidden/Internal-CombineDepthNormals");
    const auto tagged = [&](const char* name, const char* mode)
    {
        SerializedSubShader sub = MakeSubShader({MakePass(mode)});
        sub.m_Tags.tags[ShaderTagRegistry::Intern("RenderType")] = ShaderTagRegistry::Intern("Opaque");
        return ShaderOf(name, {sub});
    };
    Settings().m_DepthNormals.m_Mode = 1;
    Settings().m_DepthNormals.m_Shader = tagged("Hidden/DepthNormals", "");
    CameraCullingOutput output;
    auto* scene = new SharedRendererScene(output);
    RenderLoopContext& context = Context(m_Camera);
    context.nodes = &scene->nodes;
    context.scene = scene;
    AddNodeTo(scene->nodes, "deferred", {NewMaterial(NewShader("Velto/Deferred", {{"DEFERRED"}}))}, Vector3f(0, 0, 5));
    AddNodeTo(scene->nodes, "forward", {NewMaterial(tagged("Velto/Forward", "FORWARDBASE"))}, Vector3f(0, 0, 6));
    for (const int32_t mode : {0, 2})
    {
        SCOPED_TRACE("depth texture mode " + std::to_string(mode));
        m_Camera->SetDepthTextureMode(mode);
        m_ClearDevice.m_Clears.clear();
        const dynamic_array<RenderObjectRecord> leftovers = Run(3);
        const bool wanted = mode == 2;
        EXPECT_EQ(m_Output.depthNormals != 0, wanted);
        const bool cleared =
            std::any_of(m_ClearDevice.m_Clears.begin(), m_ClearDevice.m_Clears.end(),
                        [](const auto& clear) { return clear.second.r == 0.5f && clear.second.b == 1.0f; });
        EXPECT_EQ(cleared, wanted);
        RenderLoopDrawLog().clear();
        RenderForwardLeftovers(context, leftovers, 3, m_Output);
        // The forward draw, then (with the texture) the replacement draw.
        const std::vector<std::string> expected =
            wanted ? std::vector<std::string>{"forward/0", "forward/0"} : std::vector<std::string>{"forward/0"};
        EXPECT_EQ(RenderLoopDrawLog(), expected);
    }
    m_Camera->SetDepthTextureMode(0);
    for (uint32_t i = 0; i < scene->nodes.GetNodeCount(); ++i)
        ReleaseRenderNode(scene->nodes.GetNode(i));
    context.nodes = &m_Queue;
    context.scene = nullptr;
    scene->UnrefAndDelete();
    SetManagerInTable(kScriptMapperSlot, nullptr);
    DestroyObject(mapper);
}

// The light pre-pass camera's own depth-normals pass is skipped too: the
// texture is combined from the base pass's normals when asked for.
TEST_F(DeferredPathTest, APrePassCameraGetsItsDepthNormalsFromTheBasePass)
{
    auto* mapper = static_cast<ScriptMapper*>(
        Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kScriptMapperSlot, mapper);
    mapper->AddShader(NewShader("Hidden/Internal-CombineDepthNormals", {{""}}), "Hidden/Internal-CombineDepthNormals");
    AddNode("pp", {NewMaterial(NewShader("Velto/PrePass", {{"PREPASSBASE", "PREPASSFINAL"}}))});
    for (const int32_t mode : {0, 2})
    {
        SCOPED_TRACE("depth texture mode " + std::to_string(mode));
        m_Camera->SetDepthTextureMode(mode);
        m_ClearDevice.m_Clears.clear();
        Run(2);
        const bool wanted = mode == 2;
        EXPECT_EQ(m_Output.depthNormals != 0, wanted);
        const bool cleared =
            std::any_of(m_ClearDevice.m_Clears.begin(), m_ClearDevice.m_Clears.end(),
                        [](const auto& clear) { return clear.second.r == 0.5f && clear.second.b == 1.0f; });
        EXPECT_EQ(cleared, wanted);
        EXPECT_EQ(CameraTestTextures().active, m_Target);
    }
    m_Camera->SetDepthTextureMode(0);
    SetManagerInTable(kScriptMapperSlot, nullptr);
    DestroyObject(mapper);
}
} // namespace

TEST(DeferredDrawJobsTest, ChunksFollowTheJobCountAndTheMinimumPerJob)
{
    using Chunks = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case
    {
        uint32_t count, jobs, minPerJob;
        Chunks expected;
    };
    const Case cases[] = {
        {0, 4, 1, {}},
        {10, 1, 64, {{0, 10}}},
        // 10 / 4 + 1 = 3 a job, the last chunk shorter.
        {10, 4, 1, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        // The minimum wins over the share.
        {10, 4, 5, {{0, 5}, {5, 5}}},
        {1, 8, 1, {{0, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " objects, " << c.jobs << " jobs, " << c.minPerJob << " min");
        EXPECT_EQ(SplitDeferredDrawJobs(c.count, c.jobs, c.minPerJob), c.expected);
    }
}

namespace
{
// Logs a draw with the target it went into and the mirroring sign it drew
// with ("name>target wN"; target "camera", "depth" or the texture ID).
RenderTextureID s_LoggedDepthTexture = 0;
int32_t s_LoggedCameraTarget = 0;
void LogDrawWithTarget(RenderNodeQueue& queue, uint32_t node, uint32_t, uint32_t)
{
    const auto* name = static_cast<const std::string*>(queue.GetNode(node).customData);
    const int32_t active = CameraTestTextures().active;
    const std::string target = active == s_LoggedCameraTarget   ? "camera"
                               : active == s_LoggedDepthTexture ? "depth"
                                                                : std::to_string(active);
    int32_t params = 0;
    FindBuiltinVector("velto_WorldTransformParams", params);
    const float w = CurrentGfxDevice()->GetBuiltinState().vectors[params].w;
    RenderLoopDrawLog().push_back(*name + ">" + target + " w" + std::to_string(static_cast<int32_t>(w)));
}
} // namespace

// OpenGL ES 2 cannot sample the camera texture's depth: the pre-pass objects
// draw once more, unbatched and with their own mirroring sign, into a depth
// texture cleared to the far plane, which is the frame's depth source and
// takes the forward objects' depth too. Other devices draw no such texture;
// the OpenGL-family ones copy the camera texture's depth, lights or not.
TEST_F(DeferredPathTest, OnOpenGLES2ThePrePassObjectsDrawIntoABaseDepthTexture)
{
    const bool savedDepthTextures = GetGraphicsCaps().depthTexturesSupported;
    GetGraphicsCaps().depthTexturesSupported = true;
    // No camera clear: the base pass then clears colour only, so a clear of
    // everything is the depth texture's.
    m_Camera->SetClearFlags(Camera::kClearNothing);
    m_Camera->SetDepthTextureMode(1);
    // The forward objects' depth pass draws from the shared scene.
    CameraCullingOutput output;
    auto* scene = new SharedRendererScene(output);
    RenderLoopContext& context = Context(m_Camera);
    context.nodes = &scene->nodes;
    context.scene = scene;
    Shader* prePass = NewShader("Velto/PrePass", {{"PREPASSBASE", "PREPASSFINAL"}});
    AddNodeTo(scene->nodes, "mirrored", {NewMaterial(prePass)}, Vector3f(0, 0, 5)).transformType =
        kTransformTypeOddNegativeScale;
    AddNodeTo(scene->nodes, "plain", {NewMaterial(prePass)}, Vector3f(0, 0, 6));
    AddNodeTo(scene->nodes, "forward", {NewMaterial(NewShader("Velto/Forward", {{"FORWARDBASE", "SHADOWCASTER"}}))},
              Vector3f(0, 0, 7));
    for (uint32_t i = 0; i < scene->nodes.GetNodeCount(); ++i)
        scene->nodes.GetNode(i).customRender = &LogDrawWithTarget;
    s_LoggedCameraTarget = m_Target;
    for (const int32_t renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
    {
        SCOPED_TRACE("renderer " + std::to_string(renderer));
        const bool es2 = renderer == kGfxRendererOpenGLES20;
        m_ClearDevice.SetRenderer(renderer);
        m_ClearDevice.m_Clears.clear();
        CameraTestTextures().requests.clear();
        CameraTestTextures().filterModes.clear();
        RenderLoopDrawLog().clear();
        const int32_t depthTexture = CameraTestTextures().nextTemporary + 1; // after the normals
        s_LoggedDepthTexture = es2 ? depthTexture : -1;
        Run(2);

        const auto& requests = CameraTestTextures().requests;
        const auto made = std::find_if(requests.begin(), requests.end(),
                                       [](const RenderTextureDesc& d)
                                       { return d.depthFormat == 2 && d.colorFormat == 1 && d.readWrite == 1; });
        ASSERT_EQ(made != requests.end(), es2);
        const bool clearedAll = std::any_of(m_ClearDevice.m_Clears.begin(), m_ClearDevice.m_Clears.end(),
                                            [](const std::pair<uint32_t, ColorRGBAf>& c)
                                            { return c.first == 7u && c.second.r == 0.0f && c.second.a == 0.0f; });
        EXPECT_EQ(clearedAll, es2);
        std::vector<std::string> expected;
        const std::string normals = std::to_string(depthTexture - 1);
        // In the pre-pass order every time: the base pass into the normals,
        // then (ES 2) the depth texture with each object's own sign, the
        // forward object's depth, and the final pass.
        expected = {"plain>" + normals + " w1", "mirrored>" + normals + " w-1"};
        if (es2)
            expected.insert(expected.end(), {"plain>depth w1", "mirrored>depth w-1", "forward>depth w1"});
        else
            expected.push_back("forward>" + normals + " w1");
        expected.insert(expected.end(), {"plain>camera w1", "mirrored>camera w-1"});
        EXPECT_EQ(RenderLoopDrawLog(), expected);
        // The forward depth was the last binding of several targets: its
        // depth is the texture's own, or the camera texture's.
        EXPECT_EQ(CameraTestTextures().activeDepth, es2 ? depthTexture : m_Target);
        // The frame's depth: the base-pass texture, else (no light needed)
        // a copy of the camera texture's depth, asked for after the normals
        // (these fakes give it no surfaces, so the copy itself is not made).
        EXPECT_EQ(CameraTestTextures().filterModes[depthTexture], 0);
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[1].depthFormat, 2);
        EXPECT_EQ(requests[1].colorFormat, 1);
        EXPECT_EQ(requests[1].readWrite, es2 ? 1 : 0);
        if (es2)
        {
            EXPECT_EQ(m_Output.depthSource, depthTexture);
            EXPECT_TRUE(m_Output.madeDepth);
        }
    }
    m_Camera->SetDepthTextureMode(0);
    for (uint32_t i = 0; i < scene->nodes.GetNodeCount(); ++i)
        ReleaseRenderNode(scene->nodes.GetNode(i));
    context.nodes = &m_Queue;
    context.scene = nullptr;
    scene->UnrefAndDelete();
    GetGraphicsCaps().depthTexturesSupported = savedDepthTextures;
}

namespace
{
// The light-map fade each draw saw, as "x,y,z,w".
void LogDrawWithLightmapFade(RenderNodeQueue&, uint32_t, uint32_t, uint32_t)
{
    int32_t fade = 0;
    FindBuiltinVector("velto_LightmapFade", fade);
    const BuiltinVector4& v = CurrentGfxDevice()->GetBuiltinState().vectors[fade];
    RenderLoopDrawLog().push_back(
        std::to_string(static_cast<int32_t>(v.x)) + "," + std::to_string(static_cast<int32_t>(v.y)) + "," +
        std::to_string(static_cast<int32_t>(v.z)) + "," + std::to_string(static_cast<int32_t>(v.w)));
}
} // namespace

// The pre-pass objects fade their baked shadows over the cull's shadow
// distance: the base pass sees the fade at full strength (the service's
// shadow data of strength 1: 0,0,0,1 here), the final pass the same with z
// and w at 1; the fade centre comes from the cull.
TEST_F(DeferredPathTest, ThePrePassPassesReadTheShadowDistanceFade)
{
    FakeShadowsService shadows;
    ScopedOwnerService<IShadowsService> shadowsInstalled(ShadowsServiceSlot(), &shadows);
    CameraCullingOutput output;
    RenderLoopContext& context = Context(m_Camera);
    context.cullingOutput = &output;
    AddNode("pp", {NewMaterial(NewShader("Velto/PrePass", {{"PREPASSBASE", "PREPASSFINAL"}}))}).customRender =
        &LogDrawWithLightmapFade;
    BuiltinShaderState& state = m_ClearDevice.GetBuiltinState();
    int32_t fade = 0, center = 0;
    ASSERT_TRUE(FindBuiltinVector("velto_LightmapFade", fade));
    ASSERT_TRUE(FindBuiltinVector("velto_ShadowFadeCenterAndType", center));
    state.vectors[fade] = BuiltinVector4{9, 9, 9, 9};
    state.vectors[center] = BuiltinVector4{9, 9, 9, 9};
    Run(2);
    context.cullingOutput = nullptr;
    EXPECT_EQ(RenderLoopDrawLog(), (std::vector<std::string>{"0,0,0,1", "0,0,1,1"}));
    EXPECT_EQ(state.vectors[center].x, 0.0f);
    EXPECT_EQ(state.vectors[center].w, 0.0f);
}
