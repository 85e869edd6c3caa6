/*
 * Drives one RenderSettings object over a recording graphics device and checks what its fog,
 * ambient, reflection, halo and sun fields turn into. The shared fixture makes the device current,
 * creates the builtin textures and the global pass context, and puts the settings in the manager
 * table. A test then writes fields directly, calls Apply, SetFogEnabled or SetupSkyboxLighting,
 * and reads the outcome back from the device's vectors, the global keywords or the manager that
 * received it. The serialization tests instead pass the fields through Transfer with a type tree.
 * The fog formula and the sky sphere are tested as plain functions, without the fixture.
 */
#include "Runtime/lighting/RenderSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/HaloManager.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/Skybox.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/shaders/CustomRenderTextureUpdater.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Covers the classes that the tests create with NewTestObject or refer to through a PPtr.
// GameObject and Transform are not among them, so the halo test calls
// EnsureTransformTestEnvironment itself.
const TestClassRegistration s_RenderSettingsClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Cubemap::RegisterClass();
        RenderSettings::RegisterClass();
        Light::RegisterClass();
    });

// The active scene's render settings in slot 26 over a recording device with
// the builtin textures and the global pass context.
class RenderSettingsTest : public ::testing::Test
{
protected:
    // The order matters: the caps are filled in and the device is current before the builtin
    // textures are created, and the settings enter the table last. If the texture set can't be
    // created, the assertion leaves SetUp early, the test body is skipped and TearDown still runs,
    // with m_Settings null.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        ShaderKeywordRegistry::InitBuiltins();
        // Resetting first drops whatever an earlier test left in the process-wide caps. The values
        // set next let large, non-power-of-two textures of each format count as supported.
        ResetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotTextureSupport = 2;
        caps.maxTextureSize = 16384;
        for (bool& supported : caps.textureFormatSupported)
            supported = true;
        SetCurrentGfxDevice(&m_Device);
        ASSERT_TRUE(BuiltinTextureSet::Create());
        CreateGlobalPassApplyContext();
        m_Settings = NewSettings();
        SetManagerInTable(kRenderSettingsSlot, m_Settings);
    }
    // Undoes SetUp in reverse. The slot is emptied before the settings are destroyed, so the table
    // is not left with a dangling pointer, and the objects go while the pass context, the builtin
    // textures and the device are still there.
    void TearDown() override
    {
        SetManagerInTable(kRenderSettingsSlot, nullptr);
        // Runs front to back. The fixture's own settings were added first, so an object that must
        // be destroyed before them has to be inserted at the front, as the sun test does.
        for (Object* object : m_Owned)
            DestroyObject(object);
        m_Owned.clear();
        DestroyGlobalPassApplyContext();
        BuiltinTextureSet::Destroy();
        SetCurrentGfxDevice(nullptr);
        ResetGraphicsCaps();
    }
    // The result belongs to m_Owned, so callers must not destroy it. It is not placed in the
    // manager table; only SetUp does that, with the first one.
    RenderSettings* NewSettings()
    {
        auto* settings = NewTestObject<RenderSettings>();
        m_Owned.push_back(settings);
        return settings;
    }
    // Returns a copy, so a value taken before a later device call does not change with it. The
    // expectation does not stop on an unknown name and the read still takes place, which is why
    // index starts at 0.
    BuiltinVector4 DeviceVector(const char* name)
    {
        int32_t index = 0;
        EXPECT_TRUE(FindBuiltinVector(name, index)) << name;
        return m_Device.GetBuiltinState().vectors[index];
    }
    // Looks only at the global pass context's keyword set, not at keywords a material may carry.
    bool GlobalKeyword(const char* name)
    {
        return GetGlobalPassApplyContext()->keywords.Test(ShaderKeywordRegistry::Intern(name));
    }

    // Current only between SetUp and TearDown. As a member it outlives TearDown, which clears the
    // current-device pointer before this object is destroyed.
    RecordingGfxDevice m_Device;
    RenderSettings* m_Settings = nullptr;
    std::vector<Object*> m_Owned;
};

TEST_F(RenderSettingsTest, FogStateReachesTheDeviceAndKeywords)
{
    // One row holds the stored fields and what they should produce. A null keyword means that none
    // of the three fog keywords may be on.
    struct Case
    {
        const char* name;
        bool fog;
        int32_t mode;
        float start, end, density;
        BuiltinVector4 params;
        float expectedStart, expectedEnd;
        const char* keyword;
    };
    const float d = 0.25f;
    // In a linear row z is -1 / (end - start) and w is end / (end - start), so that depth * z + w
    // is the share of the surface's own colour. For 10 to 30 that is -0.05 and 1.5: depth 10 gives
    // 1, depth 20 gives 0.5 and depth 30 gives 0. The density terms x and y are filled in whenever
    // fog is active, in linear mode too.
    const Case cases[] = {
        // Fog on with no mode behaves as fog off.
        {"OnWithModeNone", true, kFogModeNone, 5.0f, 60.0f, d, {0, 0, 0, 0}, 10000.0f, 20000.0f, nullptr},
        {"OffWithLinear", false, kFogModeLinear, 5.0f, 60.0f, d, {0, 0, 0, 0}, 10000.0f, 20000.0f, nullptr},
        {"Linear",
         true,
         kFogModeLinear,
         10.0f,
         30.0f,
         d,
         {d * 1.2011224f, d * 1.442695f, -1.0f / 20.0f, 30.0f / 20.0f},
         10.0f,
         30.0f,
         "FOG_LINEAR"},
        // An empty range has no ramp rather than a division by zero.
        {"LinearEmptyRange",
         true,
         kFogModeLinear,
         50.0f,
         50.0f,
         d,
         {d * 1.2011224f, d * 1.442695f, 0, 0},
         50.0f,
         50.0f,
         "FOG_LINEAR"},
        {"Exp", true, kFogModeExp, 0.0f, 300.0f, d, {d * 1.2011224f, d * 1.442695f, 0, 0}, 0.0f, 300.0f, "FOG_EXP"},
        {"Exp2", true, kFogModeExp2, 0.0f, 300.0f, d, {d * 1.2011224f, d * 1.442695f, 0, 0}, 0.0f, 300.0f, "FOG_EXP2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A previous case's keyword must be cleared by this one.
        GetGlobalPassApplyContext()->keywords.Set(ShaderKeywordRegistry::Intern("FOG_EXP"));
        m_Settings->m_FogMode = c.mode;
        m_Settings->m_LinearFogStart = c.start;
        m_Settings->m_LinearFogEnd = c.end;
        m_Settings->m_FogDensity = c.density;
        m_Settings->m_FogColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        // Comes after the other fields because this call is what pushes them to the device and the
        // keywords; no Apply follows before the results are read.
        m_Settings->SetFogEnabled(c.fog);
        // With fog inactive, the device gets 10000 and 20000 in place of the stored 5 and 60. The
        // start distance is read from w of its vector and the end distance from x.
        EXPECT_FLOAT_EQ(c.expectedStart, DeviceVector("velto_FogStart").w);
        EXPECT_FLOAT_EQ(c.expectedEnd, DeviceVector("velto_FogEnd").x);
        const BuiltinVector4 params = DeviceVector("velto_FogParams");
        EXPECT_FLOAT_EQ(c.params.x, params.x);
        EXPECT_FLOAT_EQ(c.params.y, params.y);
        EXPECT_FLOAT_EQ(c.params.z, params.z);
        EXPECT_FLOAT_EQ(c.params.w, params.w);
        // The colour is written in every mode; a gamma project keeps it.
        EXPECT_FLOAT_EQ(0.2f, DeviceVector("velto_FogColor").y);
        // Checking the three names against the expected one proves both that the right keyword is
        // on and that the other two are off.
        for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            EXPECT_EQ(c.keyword != nullptr && std::string(c.keyword) == keyword, GlobalKeyword(keyword)) << keyword;
    }
}

TEST_F(RenderSettingsTest, AmbientProbeFollowsTheAmbientMode)
{
    const ColorRGBAf sky(0.8f, 0.6f, 0.4f, 1.0f);
    const ColorRGBAf equator(0.3f, 0.3f, 0.3f, 1.0f);
    const ColorRGBAf ground(0.1f, 0.05f, 0.0f, 1.0f);
    m_Settings->m_AmbientSkyColor = sky;
    m_Settings->m_AmbientEquatorColor = equator;
    m_Settings->m_AmbientGroundColor = ground;
    // Gives each of the 27 coefficients its own value, 0.01 to 0.27, so a swapped or skipped one
    // shows up in the custom-mode check at the end. It also proves that Apply in the other modes
    // leaves the stored probe alone.
    for (int i = 0; i < 27; ++i)
        m_Settings->m_AmbientProbe.m_Coefficients[i] = 0.01f * float(i + 1);

    // Skybox mode without a material: flat from the sky colour alone, so
    // only the constant terms carry light (the decoded sky colour).
    m_Settings->m_AmbientMode = kAmbientModeSkybox;
    m_Settings->Apply();
    SphericalHarmonicsL2 flat;
    // AddAmbient adds to what is there, so the expected probe has to start from zero.
    flat.Clear();
    flat.AddAmbient(
        ColorRGBAf(GammaToLinearChannel(sky.r), GammaToLinearChannel(sky.g), GammaToLinearChannel(sky.b), 1));
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(flat.m_Coefficients[i], m_Settings->GetAmbientProbeInUse().m_Coefficients[i], 1e-6f) << i;
    // Without a sky material there is nothing to reflect: the specular colour is black, but its
    // alpha is still 1.
    const ColorRGBAf specular = m_Settings->GetIndirectSpecularColor();
    EXPECT_EQ(0.0f, specular.r);
    EXPECT_EQ(0.0f, specular.b);
    EXPECT_EQ(1.0f, specular.a);

    // Trilight: sky above, ground below the equator colour.
    m_Settings->m_AmbientMode = kAmbientModeTrilight;
    m_Settings->Apply();
    SphericalHarmonicsL2 trilight;
    trilight.Clear();
    const auto decoded = [](const ColorRGBAf& c)
    { return ColorRGBAf(GammaToLinearChannel(c.r), GammaToLinearChannel(c.g), GammaToLinearChannel(c.b), c.a); };
    const ColorRGBAf s = decoded(sky), e = decoded(equator), g = decoded(ground);
    // The equator colour is the base in each direction, and the sky and ground enter as
    // differences from it along +y and -y. The ground is darker than the equator here, so its
    // difference is negative and takes light away from below. The differences are formed after
    // decoding to linear; subtracting the gamma values would give another probe.
    trilight.AddAmbient(e);
    trilight.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(s.r - e.r, s.g - e.g, s.b - e.b, 0));
    trilight.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(g.r - e.r, g.g - e.g, g.b - e.b, 0));
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(trilight.m_Coefficients[i], m_Settings->GetAmbientProbeInUse().m_Coefficients[i], 1e-6f) << i;

    // Custom: the stored probe as it is.
    m_Settings->m_AmbientMode = kAmbientModeCustom;
    m_Settings->Apply();
    // The stored coefficients come out without gamma decoding, unlike the three colours in the
    // modes above.
    for (int i = 0; i < 27; ++i)
        EXPECT_FLOAT_EQ(0.01f * float(i + 1), m_Settings->GetAmbientProbeInUse().m_Coefficients[i]) << i;
}

// Mode 0 takes the sky's generated reflection; every other mode the custom one.
TEST_F(RenderSettingsTest, ApplyHandsTheDefaultReflectionOfItsMode)
{
    auto* generated = NewTestObject<Cubemap>();
    auto* custom = NewTestObject<Cubemap>();
    // Appended behind the settings, so TearDown destroys the settings that refer to these cube
    // maps before the cube maps themselves.
    m_Owned.push_back(generated);
    m_Owned.push_back(custom);
    m_Settings->m_GeneratedSkyboxReflection = PPtr<Cubemap>(generated);
    m_Settings->m_CustomReflection = PPtr<Cubemap>(custom);
    // Mode 2 is there to show that the choice is "0 or not 0" and not a match on 1.
    const std::pair<int32_t, Cubemap*> cases[] = {{0, generated}, {1, custom}, {2, custom}};
    for (const auto& [mode, expected] : cases)
    {
        m_Settings->m_DefaultReflectionMode = mode;
        m_Settings->Apply();
        ASSERT_NE(nullptr, ReflectionProbeManager::Get());
        // The manager keeps the reflection as an instance ID, so IDs are compared, not pointers.
        EXPECT_EQ(expected->GetInstanceID(), ReflectionProbeManager::Get()->GetDefaultReflection()) << "mode " << mode;
    }
}

// Bounces are held to 1 to 5, density to 0 to 1, and the resolution to at least 2. The last row is
// already in range and must come through unchanged.
TEST_F(RenderSettingsTest, CheckConsistencyKeepsFieldsInRange)
{
    struct Case
    {
        int32_t bounces, expectedBounces;
        int32_t resolution, expectedResolution;
        float density, expectedDensity;
    };
    const Case cases[] = {
        {0, 1, 1, 2, -0.5f, 0.0f},
        {9, 5, 128, 128, 2.0f, 1.0f},
        {3, 3, 2, 2, 0.3f, 0.3f},
    };
    for (const Case& c : cases)
    {
        m_Settings->m_ReflectionBounces = c.bounces;
        m_Settings->m_DefaultReflectionResolution = c.resolution;
        m_Settings->m_FogDensity = c.density;
        // Set again for each row because CheckConsistency overwrites the end distance.
        m_Settings->m_LinearFogStart = 40.0f;
        m_Settings->m_LinearFogEnd = 10.0f;
        m_Settings->CheckConsistency();
        EXPECT_EQ(c.expectedBounces, m_Settings->m_ReflectionBounces);
        EXPECT_EQ(c.expectedResolution, m_Settings->m_DefaultReflectionResolution);
        EXPECT_FLOAT_EQ(c.expectedDensity, m_Settings->m_FogDensity);
        // An end below the start is moved to 0.01 past it, here 40 + 0.01, while the start stays
        // put. This keeps the linear ramp from having an empty or reversed range.
        EXPECT_FLOAT_EQ(40.01f, m_Settings->m_LinearFogEnd);
    }
}

TEST_F(RenderSettingsTest, ApplyReplacesAMissingSpotCookieAndSetsTheHaloFalloff)
{
    m_Settings->m_SpotCookie = PPtr<Texture2D>();
    ASSERT_EQ(nullptr, m_Settings->GetSpotCookie());
    // Writes the builtin cookie into the settings themselves, so GetSpotCookie returns it
    // afterwards instead of null.
    m_Settings->Apply();
    ASSERT_NE(nullptr, GetBuiltinSpotCookieTexture());
    EXPECT_EQ(GetBuiltinSpotCookieTexture(), m_Settings->GetSpotCookie());
    ShaderPropertySheet& sheet = *GetGlobalPassApplyContext()->globalSheet;
    const int32_t offset = sheet.FindTextureValueOffset(FastPropertyName("_HaloFalloff"));
    // A negative offset means the sheet has no such texture, so this must stop the test before the
    // offset is used for a read.
    ASSERT_GE(offset, 0);
    EXPECT_EQ(GetBuiltinHaloTexture()->GetTextureID(), sheet.GetTextureValue(offset).textureID);
}

// The stored form of the oldest version: one ambient colour, no mode.
struct RenderSettingsVersionOneForm
{
    // These defaults are the test's input: 0.2 times the intensity of 2 gives the 0.4 expected
    // after reading.
    ColorRGBAf ambientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    float intensity = 2.0f;
};

// A template so that the type tree and the bytes come from the same field list. The tree describes
// the byte layout, so the two must agree in names, types and order.
template <typename TTransfer>
void TransferRenderSettingsVersionOne(TTransfer& transfer, RenderSettingsVersionOneForm& form)
{
    TransferField(transfer, "m_AmbientLight", form.ambientLight);
    TransferField(transfer, "m_AmbientIntensity", form.intensity);
}

TEST_F(RenderSettingsTest, VersionOneAmbientLightBecomesFlatAndIsScaledByTheIntensity)
{
    RenderSettingsVersionOneForm form;
    TypeTree tree;
    {
        // The root as the object's own tree names it, with only the old fields.
        TypeTreeBuilder builder(tree, kTransferNoOptions, m_Settings, sizeof(RenderSettings));
        builder.BeginField(kTypeNameBase, m_Settings->GetClassName(), m_Settings, 0);
        TransferRenderSettingsVersionOne(builder, form);
        builder.EndField();
    }
    // Entry 0 is the root. Its version is what marks the data as old, so it is set before the tree
    // is used for reading.
    tree.GetEntry(0).m_Version = 1;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { TransferRenderSettingsVersionOne(t, form); });
    RenderSettings* read = NewSettings();
    // Runs the real Transfer against the old layout, so the tolerant reader has to match fields by
    // the tree and the upgrade has to supply the ones the old form lacks.
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { read->Transfer(t); }));
    EXPECT_EQ(kAmbientModeFlat, read->m_AmbientMode);
    // The single old colour is spread over sky, equator and ground. The intensity scales alpha as
    // well, without clamping: 1 * 2 gives 2.
    for (const ColorRGBAf* color :
         {&read->m_AmbientSkyColor, &read->m_AmbientEquatorColor, &read->m_AmbientGroundColor})
    {
        EXPECT_FLOAT_EQ(0.4f, color->r);
        EXPECT_FLOAT_EQ(0.4f, color->b);
        EXPECT_FLOAT_EQ(2.0f, color->a);
    }
}

TEST_F(RenderSettingsTest, CurrentVersionReadsBackUnchanged)
{
    RenderSettings& source = *m_Settings;
    source.m_Fog = true;
    source.m_FogMode = kFogModeLinear;
    source.m_AmbientMode = kAmbientModeFlat;
    // Chosen to expose a wrongly applied upgrade: scaling by the intensity of 2 would turn the
    // sky's 0.5 into 1, and spreading one colour would overwrite the differing equator.
    source.m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    source.m_AmbientEquatorColor = ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f);
    source.m_AmbientIntensity = 2.0f;
    source.m_ReflectionIntensity = 0.5f;
    source.m_HaloStrength = 0.75f;
    source.m_AmbientProbe.m_Coefficients[26] = 3.0f;
    TypeTree tree;
    // Tree and bytes both come from the same Transfer, so the root carries the current version
    // with no need to set it by hand.
    TypeTreeBuilder builder(tree, kTransferNoOptions, &source, sizeof(RenderSettings));
    source.Transfer(builder);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source.Transfer(t); });
    RenderSettings* read = NewSettings();
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { read->Transfer(t); }));
    // No upgrade step may touch data of the current version.
    EXPECT_TRUE(read->m_Fog);
    EXPECT_EQ(kFogModeLinear, read->m_FogMode);
    EXPECT_EQ(kAmbientModeFlat, read->m_AmbientMode);
    EXPECT_FLOAT_EQ(0.5f, read->m_AmbientSkyColor.r);
    EXPECT_FLOAT_EQ(0.1f, read->m_AmbientEquatorColor.r);
    EXPECT_FLOAT_EQ(2.0f, read->m_AmbientIntensity);
    EXPECT_FLOAT_EQ(0.5f, read->m_ReflectionIntensity);
    EXPECT_FLOAT_EQ(0.75f, read->m_HaloStrength);
    EXPECT_FLOAT_EQ(3.0f, read->m_AmbientProbe.m_Coefficients[26]);
}

TEST_F(RenderSettingsTest, AmbientLightingServiceAnswersTheActiveSettings)
{
    // Fills the service slot used below; SetUp does not do this. The checks that follow are
    // non-fatal, so the matching unregister at the end is reached even when one fails.
    RegisterLightingServices();
    m_Settings->m_AmbientMode = kAmbientModeFlat;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_Settings->m_AmbientEquatorColor = m_Settings->m_AmbientGroundColor = m_Settings->m_AmbientSkyColor;
    m_Settings->Apply();
    // Zeroed so that a positive first coefficient can only come from the service.
    float probe[kProbeSHFloats] = {};
    AmbientLightingServiceSlot().Get().AmbientProbe(probe);
    EXPECT_GT(probe[0], 0.0f);
    EXPECT_FLOAT_EQ(m_Settings->GetAmbientProbeInUse().m_Coefficients[0], probe[0]);
    AmbientLightingServiceSlot().Get().SetupDeviceAmbient(m_Device);
    // The sky colour reaches the device as stored, 0.5, while the fixed-function ambient gets half
    // of it, 0.25.
    EXPECT_FLOAT_EQ(0.5f, DeviceVector("velto_AmbientSky").y);
    EXPECT_FLOAT_EQ(0.25f, DeviceVector("glstate_lightmodel_ambient").y);
    EXPECT_FLOAT_EQ(1.0f, DeviceVector("velto_IndirectSpecColor").w);
    UnregisterLightingServices();
}

// SetUp has already made the builtin textures, so they are destroyed first; otherwise the checks
// would pass without the callback doing anything. TearDown removes the recreated set, but not the
// updater, which the test destroys itself.
TEST_F(RenderSettingsTest, GraphicsStartUpMakesTheBuiltinTexturesAndTheUpdater)
{
    // The class registration alone (no texture or shader module start-up)
    // must bring both once the engine's graphics are up over a device.
    BuiltinTextureSet::Destroy();
    DestroyCustomRenderTextureUpdater();
    ASSERT_FALSE(BuiltinTextureSet::IsCreated());
    GetEngineCallbacks().EngineGraphicsInitialized.Invoke();
    EXPECT_TRUE(BuiltinTextureSet::IsCreated());
    EXPECT_NE(nullptr, GetBuiltinSpotCookieTexture());
    EXPECT_NE(nullptr, GetCustomRenderTextureUpdater());
    DestroyCustomRenderTextureUpdater();
}

TEST(RenderSettingsFog, ExpSquaredFogAmount)
{
    EXPECT_FLOAT_EQ(0.0f, ExpSquaredFogAmount(0.0f, 100.0f));
    // The product 0.1 * 10 is 1, so the amount is 1 - exp(-1), about 0.632. A zero density gives
    // exp(0) and therefore no fog at any distance.
    EXPECT_FLOAT_EQ(1.0f - std::exp(-1.0f), ExpSquaredFogAmount(0.1f, 10.0f));
}
} // namespace

namespace
{
// Without a sun the sky sees no light from above and no ambient: its passes
// read a black light colour, the default direction and zero SH.
TEST_F(RenderSettingsTest, SkyboxLightingWithoutASunIsDark)
{
    // The lookups are asserted because both indices are then used directly to write into the
    // device's vector array.
    int32_t colour = -1, shar = -1;
    ASSERT_TRUE(FindBuiltinVector("_LightColor0", colour));
    ASSERT_TRUE(FindBuiltinVector("velto_SHAr", shar));
    // Filled with ones beforehand, so the zeros read later prove that the call wrote them. The
    // loop relies on the seven SH vectors standing next to each other from velto_SHAr on.
    m_Device.GetBuiltinState().vectors[colour] = BuiltinVector4{1, 1, 1, 1};
    for (int32_t i = 0; i < 7; ++i)
        m_Device.GetBuiltinState().vectors[shar + i] = BuiltinVector4{1, 1, 1, 1};
    // Drops the calls recorded since SetUp, so the count at the end covers this one setup call.
    m_Device.ClearCalls();
    SetupSkyboxLighting(m_Device);
    const BuiltinVector4 light = DeviceVector("_LightColor0");
    EXPECT_EQ(light.x + light.y + light.z + light.w, 0.0f);
    const BuiltinVector4 position = DeviceVector("_WorldSpaceLightPos0");
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, -1.0f);
    EXPECT_EQ(position.w, 0.0f);
    // Zero coefficients: every constant is 0 but velto_SHC's w, which is 1.
    for (const char* name :
         {"velto_SHAr", "velto_SHAg", "velto_SHAb", "velto_SHBr", "velto_SHBg", "velto_SHBb", "velto_SHC"})
    {
        const BuiltinVector4 sh = DeviceVector(name);
        const float w = std::string(name) == "velto_SHC" ? sh.w - 1.0f : sh.w;
        // A sum of squares is zero only if each component is, so positive and negative values
        // can't cancel out.
        EXPECT_EQ(sh.x * sh.x + sh.y * sh.y + sh.z * sh.z + w * w, 0.0f) << name;
    }
    // The recorded constants also reach the device as one sheet.
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetShaderPropertiesCopied), 1u);
}

// The sun's light falls along its forward axis, so the sky sees the
// direction towards it; a reflection probe rendering its sky leaves the sun's
// colour out (its light reaches the probe's renderers directly).
TEST_F(RenderSettingsTest, SkyboxSeesTheSunExceptWhileAProbeRenders)
{
    auto* sun = NewTestObject<Light>();
    // Put at the front so that TearDown destroys the light before the settings whose m_Sun refers
    // to it.
    m_Owned.insert(m_Owned.begin(), sun);
    SharedLightData& data = sun->EditData();
    data.type = kLightDirectional;
    data.finalColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    // Forward axis (0, -1, 0): the light shines down.
    data.lightToWorld.MakeIdentity();
    // Column 2 is the forward axis and becomes (0, -1, 0); column 1 becomes (0, 0, 1). Together
    // with the unchanged x axis that is a quarter turn about x, so the matrix stays a pure
    // rotation.
    data.lightToWorld.Get(1, 2) = -1.0f;
    data.lightToWorld.Get(2, 1) = 1.0f;
    data.lightToWorld.Get(1, 1) = 0.0f;
    data.lightToWorld.Get(2, 2) = 0.0f;
    m_Settings->m_Sun = PPtr<Light>(sun);
    // Finds the sun through the settings in the manager table, so assigning m_Sun is enough and no
    // Apply is needed.
    SetupSkyboxLighting(m_Device);
    const BuiltinVector4 position = DeviceVector("_WorldSpaceLightPos0");
    // The vector is the negated forward axis: light falling along (0, -1, 0) is seen from (0, 1,
    // 0).
    EXPECT_NEAR(position.y, 1.0f, 1e-6f);
    EXPECT_NEAR(position.x * position.x + position.z * position.z, 0.0f, 1e-12f);
    EXPECT_EQ(DeviceVector("_LightColor0").y, 0.5f);
    {
        // The probe state lasts as long as this object, and the braces end it. Within it only the
        // colour turns black; the direction towards the sun is still set.
        ReflectionProbeRenderScope probe;
        SetupSkyboxLighting(m_Device);
        const BuiltinVector4 colour = DeviceVector("_LightColor0");
        EXPECT_EQ(colour.x + colour.y + colour.z + colour.w, 0.0f);
        EXPECT_NEAR(DeviceVector("_WorldSpaceLightPos0").y, 1.0f, 1e-6f);
    }
}

// Three subdivisions of the octahedron make 512 triangles on the unit
// sphere; the horizon refinements add triangles only within |y| <= 0.5 and
// pass every triangle reaching beyond it through unchanged.
TEST(SkyboxSphereTest, SubdividedOctahedronAndItsHorizonRefinement)
{
    std::vector<Vector3f> plain, refined;
    // An argument of 0 leaves out the horizon refinement, and the default used on the next line
    // includes it. An octahedron has 8 faces and each subdivision makes 4 of one, so three give 8
    // * 64 = 512 triangles.
    BuildSkyboxSphereTriangles(plain, 0);
    BuildSkyboxSphereTriangles(refined);
    ASSERT_EQ(plain.size(), 512u * 3u);
    EXPECT_GT(refined.size(), plain.size());
    for (const Vector3f& v : refined)
        EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-5f);
    // The index is that of a triangle's first vertex. One vertex past 0.5 is enough for the whole
    // triangle to count as beyond the band.
    auto beyond = [](const std::vector<Vector3f>& vertices, size_t i)
    {
        return std::fabs(vertices[i].y) > 0.5f || std::fabs(vertices[i + 1].y) > 0.5f ||
               std::fabs(vertices[i + 2].y) > 0.5f;
    };
    std::vector<Vector3f> plainBeyond, refinedBeyond;
    for (size_t i = 0; i < plain.size(); i += 3)
        if (beyond(plain, i))
            plainBeyond.insert(plainBeyond.end(), plain.begin() + long(i), plain.begin() + long(i) + 3);
    size_t added = 0;
    for (size_t i = 0; i < refined.size(); i += 3)
    {
        if (beyond(refined, i))
            refinedBeyond.insert(refinedBeyond.end(), refined.begin() + long(i), refined.begin() + long(i) + 3);
        else
            ++added;
    }
    // Equal sizes are needed before the loop indexes both lists together. It then compares exactly
    // and in order, so the refinement must neither recompute nor rearrange the triangles it passes
    // through.
    ASSERT_EQ(refinedBeyond.size(), plainBeyond.size());
    for (size_t i = 0; i < plainBeyond.size(); ++i)
        EXPECT_TRUE(refinedBeyond[i].x == plainBeyond[i].x && refinedBeyond[i].y == plainBeyond[i].y &&
                    refinedBeyond[i].z == plainBeyond[i].z);
    // The count is in triangles and the sizes are in vertices, hence the factor 3.
    EXPECT_GT(added * 3, plain.size() - plainBeyond.size());
}
// Applying the settings refreshes the halos of the enabled lights with the
// halo strength: the entry's size is strength times range.
TEST_F(RenderSettingsTest, ApplyRefreshesTheLightsHalosWithTheHaloStrength)
{
    EnsureTransformTestEnvironment();
    CreateHaloManager();
    // The manager may hold entries from earlier tests, and the test needs this light's entry to be
    // the only one.
    GetHaloManager()->Clear();
    GameObject* owner = NewTransformObject("lamp");
    auto* light = NewTestObject<Light>();
    light->EditData().drawHalo = true;
    light->EditData().range = 10.0f;
    owner->AddComponentInternal(light);
    // The halo fields are set before this call because it is what enters the light with the
    // manager. The size of 5 that follows is the range of 10 times a halo strength of 0.5, the
    // settings' value before the test changes it.
    light->OnLoaded(0);
    ASSERT_EQ(GetHaloManager()->GetEntries().size(), 1u);
    EXPECT_FLOAT_EQ(GetHaloManager()->GetEntries()[0].size, 5.0f);
    m_Settings->m_HaloStrength = 0.25f;
    m_Settings->Apply();
    EXPECT_FLOAT_EQ(GetHaloManager()->GetEntries()[0].size, 2.5f);
    // The lamp is not in m_Owned, so the test destroys it itself. Its light goes with it and must
    // take its halo entry out of the manager.
    DestroyTransformObject(owner);
    EXPECT_TRUE(GetHaloManager()->GetEntries().empty());
}
} // namespace
