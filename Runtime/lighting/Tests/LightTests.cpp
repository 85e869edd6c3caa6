/*
 * Checks how light data is clamped, how derived values follow from it, how lights are ranked and
 * listed, and how stored lights load, including those of older versions. Tests on SharedLightData
 * work on a bare record: Validate first, then ComputeDerived. Tests on Light go through a game
 * object, where EditData gives a writable record and RecalculateDerived brings derived values and
 * the halo up to date. The intensity flags and colour space come from replaceable global readers,
 * which have to be put back to null so that later tests see the defaults.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/camera/HaloManager.h"

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_LightClasses(
    []
    {
        Light::RegisterClass();
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Cubemap::RegisterClass();
        RenderTexture::RegisterClass();
    });

// Gives tests lights on real game objects and cleans up after them. The objects are destroyed
// before the intensity flags reader is put back.
class LightTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTransformTestEnvironment(); }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
        SetLightIntensityFlagsReader(nullptr);
    }
    // The type is set before the component is attached and loaded, so the light is already of that
    // kind when it joins the active list. The fixture owns the game object; the reference is good
    // until TearDown.
    Light& AddLight(const char* name, int32_t type)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Objects.push_back(gameObject);
        auto* light = NewTestObject<Light>();
        light->EditData().type = type;
        gameObject->AddComponentInternal(light);
        light->OnLoaded(0);
        return *light;
    }
    // Copies the pointers in the order of the active list, which the tests compare directly.
    std::vector<Light*> ActiveLights()
    {
        std::vector<Light*> lights;
        ForEachActiveLight([&](Light& light) { lights.push_back(&light); });
        return lights;
    }
    // Game objects to destroy in TearDown, along with the lights attached to them.
    std::vector<GameObject*> m_Objects;
};

// One row of input values and what Validate should leave of them. Range has no expected value; it
// is there because the near plane's lower bound depends on it.
struct ValidateCase
{
    const char* name;
    float spotAngle;
    float range;
    float nearPlane;
    float intensity;
    float expectedSpotAngle;
    float expectedNearPlane;
    float expectedIntensity;
};
// The near plane's lower bound is 0.05 at range 5 and 0.1 at range 10, yet 0.5 is kept at range
// 100. So it follows the range when that is small, but is not simply a hundredth of it everywhere.
// The upper bound is 10.
const ValidateCase kValidateCases[] = {
    {"SpotAngleZeroBecomesOne", 0.0f, 10.0f, 0.2f, 1.0f, 1.0f, 0.2f, 1.0f},
    {"SpotAngleTwoHundredBecomes179", 200.0f, 10.0f, 0.2f, 1.0f, 179.0f, 0.2f, 1.0f},
    {"NearPlaneKeptForRange100", 30.0f, 100.0f, 0.5f, 1.0f, 30.0f, 0.5f, 1.0f},
    {"NearPlaneRaisedForRange5", 30.0f, 5.0f, 0.01f, 1.0f, 30.0f, 0.05f, 1.0f},
    {"NearPlaneCappedAt10", 30.0f, 100.0f, 20.0f, 1.0f, 30.0f, 10.0f, 1.0f},
    {"NegativeIntensityBecomesZero", 30.0f, 10.0f, 0.2f, -3.0f, 30.0f, 0.2f, 0.0f},
    // Damaged data: NaN takes the lower bound.
    {"NaNAngleAndIntensity", NAN, 10.0f, NAN, NAN, 1.0f, 0.1f, 0.0f},
};
class LightValidateTest : public testing::TestWithParam<ValidateCase>
{
};
TEST_P(LightValidateTest, ClampsIntoRange)
{
    const ValidateCase& c = GetParam();
    SharedLightData data(kMemRenderer);
    data.type = kLightSpot;
    data.spotAngle = c.spotAngle;
    data.range = c.range;
    data.shadows.m_NearPlane = c.nearPlane;
    data.intensity = c.intensity;
    // Must come before ComputeDerived: the cotangent is worked out from the angle as it stands,
    // and an angle of 0 or NaN would give no usable value.
    data.Validate();
    data.ComputeDerived();
    EXPECT_FLOAT_EQ(c.expectedSpotAngle, data.spotAngle);
    EXPECT_FLOAT_EQ(c.expectedNearPlane, data.shadows.m_NearPlane);
    EXPECT_FLOAT_EQ(c.expectedIntensity, data.intensity);
    // Half the cone angle in radians: angle / 2 * pi / 180.
    const float half = c.expectedSpotAngle / 360.0f * 3.14159265f;
    // The tolerance is relative because the cotangent spans a wide scale, from about 114.6 at 1
    // degree to about 0.0087 at 179.
    EXPECT_NEAR(std::cos(half) / std::sin(half), data.spotCotangent, 1e-3f * data.spotCotangent);
    // The rows end at intensity 1 or 0, so this separates lit from unlit but does not pin the
    // exact threshold. The mask has every layer set, so layers cannot be the reason for a refusal.
    EXPECT_EQ(c.expectedIntensity >= 0.001f, IsLightContributing(data, 0xFFFFFFFFu));
}
INSTANTIATE_TEST_SUITE_P(Lighting, LightValidateTest, testing::ValuesIn(kValidateCases),
                         [](const auto& p) { return std::string(p.param.name); });

enum class CookieKind
{
    Square2D,
    Wide2D,
    Cube,
    CubeRenderTexture
};
// Pairs a light type with a cookie texture. squareError is separate from kept because most dropped
// cookies go silently; the non-square spot cookie is the one that logs an error.
struct CookieCase
{
    const char* name;
    int32_t lightType;
    CookieKind kind;
    bool kept;
    bool squareError;
};
const CookieCase kCookieCases[] = {
    {"PointDrops2D", kLightPoint, CookieKind::Square2D, false, false},
    {"PointKeepsCubemap", kLightPoint, CookieKind::Cube, true, false},
    // The class decides: a cube render texture is no cubemap.
    {"PointDropsCubeRenderTexture", kLightPoint, CookieKind::CubeRenderTexture, false, false},
    {"SpotDropsCubemap", kLightSpot, CookieKind::Cube, false, false},
    {"SpotKeepsCubeRenderTexture", kLightSpot, CookieKind::CubeRenderTexture, true, false},
    {"SpotDropsNonSquareWithError", kLightSpot, CookieKind::Wide2D, false, true},
    {"SpotKeepsSquare2D", kLightSpot, CookieKind::Square2D, true, false},
    {"DirectionalKeepsNonSquare", kLightDirectional, CookieKind::Wide2D, true, false},
};
class LightCookieValidateTest : public testing::TestWithParam<CookieCase>
{
};
TEST_P(LightCookieValidateTest, KeepsOnlyCookiesOfTheLightsKind)
{
    const CookieCase& c = GetParam();
    Texture* texture = nullptr;
    switch (c.kind)
    {
    case CookieKind::Square2D:
    case CookieKind::Wide2D:
    {
        auto* flat = NewTestObject<Texture2D>();
        // The wide texture is 64 x 32 and the square one 64 x 64; nothing else differs, so the
        // shape alone decides the outcome.
        ASSERT_TRUE(flat->InitTexture(64, c.kind == CookieKind::Wide2D ? 32 : 64,
                                      static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, 1));
        texture = flat;
        break;
    }
    case CookieKind::Cube:
    {
        auto* cube = NewTestObject<Cubemap>();
        ASSERT_TRUE(cube->InitTexture(32, 32, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, 1));
        texture = cube;
        break;
    }
    case CookieKind::CubeRenderTexture:
    {
        // Size and dimension are enough here: Validate is expected to judge the texture by its
        // class, and no rendering takes place.
        auto* target = NewTestObject<RenderTexture>();
        target->SetWidth(32);
        target->SetHeight(32);
        target->SetDimension(kTexDimCube);
        texture = target;
        break;
    }
    }
    SharedLightData data(kMemRenderer);
    data.type = c.lightType;
    data.cookie = PPtr<Texture>(texture);
    // Opened after the texture is built, so that messages from its creation cannot be mistaken for
    // Validate's.
    ScopedLogCapture log;
    data.Validate();
    // A dropped cookie leaves the reference with instance ID 0.
    EXPECT_EQ(c.kept, data.cookie.GetInstanceID() != 0);
    EXPECT_EQ(c.squareError, log.Contains("Spotlight cookies must be square (width and height must be equal)"));
    DestroyObject(texture);
}
INSTANTIATE_TEST_SUITE_P(Lighting, LightCookieValidateTest, testing::ValuesIn(kCookieCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SharedLightDataTest, DefaultSpotValuesAndGammaSpaceFinalColour)
{
    SharedLightData data(kMemRenderer);
    data.ComputeDerived();
    // The default spot angle is 30 degrees, so these are the cotangent and secant of 15 degrees.
    EXPECT_NEAR(3.7320508f, data.spotCotangent, 1e-5f);
    EXPECT_NEAR(1.0352762f, data.spotSecant, 1e-6f);

    // Linear intensity off: the intensity is applied before the decode.
    data.color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    data.intensity = 2.0f;
    data.ComputeDerived();
    // Red is 1 * 2 = 2, then decoded as 2 to the power 2.2, about 4.59. Green is 0.5 * 2 = 1,
    // which decodes to 1. Alpha is scaled but not decoded, so it stays 2.
    EXPECT_NEAR(std::pow(2.0f, 2.2f), data.finalColor.r, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, data.finalColor.g);
    EXPECT_FLOAT_EQ(0.0f, data.finalColor.b);
    EXPECT_FLOAT_EQ(2.0f, data.finalColor.a);

    // An area light below intensity 0.005 reaches nothing (the reach has no
    // real value there) instead of a NaN range.
    SharedLightData area(kMemRenderer);
    area.type = kLightArea;
    area.intensity = 0.001f;
    area.ComputeDerived();
    EXPECT_EQ(0.0f, area.areaRange);
    EXPECT_EQ(0.0f, area.gpuData.range);
    area.intensity = 1.0f;
    area.ComputeDerived();
    // Fits a root of 200 * intensity - 1: that is 199 at intensity 1, zero at 0.005, and -0.8 at
    // the 0.001 used above.
    EXPECT_NEAR(std::sqrt(199.0f) * 0.5f, area.areaRange, 1e-4f);

    // Linear intensity on: decode first, then scale.
    SetLightIntensityFlagsReader([] { return LightIntensityFlags{true, false}; });
    data.ComputeDerived();
    // Put back at once, since this test has no fixture to do it. The derived colour is already
    // stored in the record and does not change with the reader.
    SetLightIntensityFlagsReader(nullptr);
    // Red decodes from 1 to 1 and green from 0.5 to 0.21404114; both are then doubled.
    EXPECT_FLOAT_EQ(2.0f, data.finalColor.r);
    EXPECT_NEAR(2.0f * 0.21404114f, data.finalColor.g, 1e-4f);
}

TEST(SharedLightDataTest, MainLightScoreTiesAndShadowWeight)
{
    SharedLightData a(kMemRenderer);
    SharedLightData b(kMemRenderer);
    const SharedLightData* both[2] = {&a, &b};
    EXPECT_EQ(0, FindMainLightIndex(both, 2)) << "equal scores: the first wins";

    // Shadows multiply the score by 16: a sixteenth and a bit more wins.
    b.shadows.m_Type = 1;
    // 16 * (1/16 + 0.001) = 1.016 beats the other light's 1, while 16 * (1/16 - 0.001) = 0.984
    // below loses to it.
    b.intensity = 1.0f / 16.0f + 0.001f;
    EXPECT_EQ(1, FindMainLightIndex(both, 2));
    b.intensity = 1.0f / 16.0f - 0.001f;
    EXPECT_EQ(0, FindMainLightIndex(both, 2));

    // Render mode 2 never wins, even alone; a score of 0 still beats none.
    a.renderMode = kLightRenderNotImportant;
    b.intensity = 0.0f;
    EXPECT_EQ(1, FindMainLightIndex(both, 2));
    // With a count of 1 the search sees just the excluded light, and -1 says that there is no main
    // light.
    EXPECT_EQ(-1, FindMainLightIndex(both, 1));
}

TEST_F(LightTest, ReenablingMovesALightToTheEndOfTheActiveList)
{
    Light& first = AddLight("first", kLightDirectional);
    Light& second = AddLight("second", kLightDirectional);
    ASSERT_EQ((std::vector<Light*>{&first, &second}), ActiveLights());
    EXPECT_EQ(&first, FindBrightestDirectionalLight(false)) << "equal lights: the one enabled first";

    first.SetEnabled(false);
    EXPECT_EQ((std::vector<Light*>{&second}), ActiveLights());
    // Enabling appends rather than restoring the old place. As ties go to the earlier light, this
    // also changes which one counts as brightest.
    first.SetEnabled(true);
    EXPECT_EQ((std::vector<Light*>{&second, &first}), ActiveLights());
    EXPECT_EQ(&second, FindBrightestDirectionalLight(false));
}

// A light with its halo on keeps one entry in the halo list: sized by the
// halo strength (0.5 without render settings) times its range, on its
// layer's bit, and gone when the light is disabled or the halo switched off.
TEST_F(LightTest, AHaloFollowsTheLightsSwitchRangeAndEnabledState)
{
    CreateHaloManager();
    HaloManager& halos = *GetHaloManager();
    // The manager is global, so the list is emptied of whatever was there before entries are
    // counted.
    halos.Clear();
    Light& light = AddLight("lamp", kLightPoint);
    EXPECT_TRUE(halos.GetEntries().empty());
    light.GetGameObject()->SetLayer(3);
    light.EditData().drawHalo = true;
    light.EditData().range = 8.0f;
    // Edits to the record do not reach the halo list by themselves; this call adds or updates the
    // entry.
    light.RecalculateDerived();
    ASSERT_EQ(halos.GetEntries().size(), 1u);
    EXPECT_EQ(halos.GetEntries()[0].handle, light.GetHaloHandle());
    // Strength 0.5 times range 8.
    EXPECT_FLOAT_EQ(halos.GetEntries()[0].size, 4.0f);
    EXPECT_EQ(halos.GetEntries()[0].layerMask, 1u << 3);

    light.SetEnabled(false);
    EXPECT_TRUE(halos.GetEntries().empty());
    // Handle 0 stands for having no entry, so the light does not hold on to a stale one.
    EXPECT_EQ(light.GetHaloHandle(), 0);
    // Enabling alone brings the entry back, without another RecalculateDerived.
    light.SetEnabled(true);
    ASSERT_EQ(halos.GetEntries().size(), 1u);
    light.EditData().drawHalo = false;
    light.RecalculateDerived();
    EXPECT_TRUE(halos.GetEntries().empty());
}

TEST_F(LightTest, HeldSnapshotKeepsItsValuesAcrossAnEdit)
{
    Light& light = AddLight("light", kLightPoint);
    const SharedLightData* held = &light.GetData();
    // Makes the test a second holder of the record, which is what forces the next EditData to
    // copy. The cast is needed because GetData hands out a const record.
    const_cast<SharedLightData*>(held)->AddRef();
    SharedLightData& edited = light.EditData();
    edited.range = 3.0f;
    light.RecalculateDerived();

    EXPECT_NE(held, &light.GetData()) << "the edit went to a private copy";
    // The held record keeps the default range of 10, in both the plain field and the derived GPU
    // data.
    EXPECT_FLOAT_EQ(10.0f, held->range);
    EXPECT_FLOAT_EQ(10.0f, held->gpuData.range);
    EXPECT_FLOAT_EQ(3.0f, light.GetData().gpuData.range);
    // The light gave up its reference when it moved to the copy, so the test's is the last one.
    EXPECT_EQ(1, held->GetRefCount());
    // Releases the last reference, so held must not be used after this line.
    const_cast<SharedLightData*>(held)->Unref(held->GetLabel());

    // Nobody else holds the new record: the next edit changes it in place.
    const SharedLightData* current = &light.GetData();
    light.EditData().range = 4.0f;
    EXPECT_EQ(current, &light.GetData());
}

TEST(SharedLightDataTest, CopiedRecordHoldsDistinctCommandBuffers)
{
    SharedLightData original(kMemRenderer);
    auto* buffer = new RenderingCommandBuffer("light");
    buffer->SetGlobalFloat(1, 2.0f);
    original.commandBuffers.Add(1, buffer, 1024);
    // The list took its own reference in Add, so the buffer lives on after the test lets go of its
    // own.
    buffer->UnrefAndDelete();
    SharedLightData copy(original);
    ASSERT_EQ(1u, copy.commandBuffers.GetBuffers(1).size());
    EXPECT_NE(original.commandBuffers.GetBuffers(1)[0], copy.commandBuffers.GetBuffers(1)[0]);
    // Distinct pointers alone would not show that the contents are separate. Emptying the
    // original's buffer must leave the recorded command in the copy's.
    original.commandBuffers.GetBuffers(1)[0]->Clear();
    EXPECT_FALSE(copy.commandBuffers.GetBuffers(1)[0]->GetStream().empty());
}

TEST_F(LightTest, IntensityFlagChangeRecomputesEveryLightEnabledOrNot)
{
    Light& on = AddLight("on", kLightPoint);
    Light& off = AddLight("off", kLightPoint);
    // A disabled light is not on the active list, so RecalculateAllLights has to reach lights
    // beyond that list.
    off.SetEnabled(false);
    for (Light* light : {&on, &off})
    {
        light->EditData().color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        light->EditData().intensity = 2.0f;
        light->RecalculateDerived();
    }
    // With the flag off this is 0.5 * 2 = 1, decoded to 1. With it on, 0.5 decodes to 0.21404114
    // and is then doubled, about 0.428.
    const float before = on.GetData().finalColor.r;
    SetLightIntensityFlagsReader([] { return LightIntensityFlags{true, false}; });
    RecalculateAllLights();
    for (Light* light : {&on, &off})
    {
        EXPECT_NE(before, light->GetData().finalColor.r);
        EXPECT_NEAR(2.0f * 0.21404114f, light->GetData().finalColor.r, 1e-4f);
    }
}

// Writes a light, marks its stored tree with an older version and reads it
// back through the tolerant reader, as data of that version would load.
class LightStoredFormTest : public LightTest
{
protected:
    // Only the version number on the tree's root changes; the bytes keep the current layout.
    // Upgrades are therefore driven by the version, even where a newer field is present in the
    // data. The light returned belongs to the fixture and is valid until TearDown.
    Light* ReadAsVersion(Light& source, int16_t version)
    {
        TypeTree tree;
        // Builder, writer and reader get the same flag, so that the tree describes exactly the
        // fields found in the bytes.
        TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, &source, sizeof(Light));
        source.Transfer(builder);
        tree.GetEntry(0).m_Version = version;
        const ByteArray bytes =
            WriteWith([&](DirectBinaryWrite& t) { source.Transfer(t); }, kTransferSkipOwnerReferences);
        auto* read = NewTestObject<Light>();
        EXPECT_TRUE(ReadTolerantWith(
            tree.Root(), bytes, [&](TolerantBinaryRead& t) { read->Transfer(t); }, kTransferSkipOwnerReferences));
        m_Read.push_back(read);
        return read;
    }
    // Destroys the lights that were read, then resets the colour space reader. The base version
    // must still be called, for the source lights and the intensity flags.
    void TearDown() override
    {
        for (Light* light : m_Read)
            DestroyObject(light);
        SetActiveColorSpaceReader(nullptr);
        LightTest::TearDown();
    }
    // Lights made by reading. They have no game object, so the base fixture's list does not cover
    // them.
    std::vector<Light*> m_Read;
};

TEST_F(LightStoredFormTest, CurrentVersionRoundTripsEveryField)
{
    Light& source = AddLight("source", kLightSpot);
    SharedLightData& data = source.EditData();
    // Values such as range 12 and spot angle 40 differ from the defaults of 10 and 30, so a field
    // that was skipped would show.
    data.color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    data.intensity = 1.5f;
    data.range = 12.0f;
    data.spotAngle = 40.0f;
    data.cookieSize = 3.0f;
    data.shadows.m_Type = 2;
    data.shadows.m_NearPlane = 0.7f;
    data.bakingOutput = {3, 1, 0x10004};
    data.renderMode = kLightRenderImportant;
    data.cullingMask = 0x0F0F;
    data.bakeType = kLightBakeMixed;
    data.areaSize = Vector2f(2.0f, 3.0f);
    data.bounceIntensity = 0.5f;
    data.colorTemperature = 5000.0f;
    data.useColorTemperature = true;
    const SharedLightData& read = ReadAsVersion(source, Light::kVersion)->GetData();
    EXPECT_FLOAT_EQ(0.3f, read.color.b);
    EXPECT_FLOAT_EQ(1.5f, read.intensity);
    EXPECT_FLOAT_EQ(12.0f, read.range);
    EXPECT_FLOAT_EQ(40.0f, read.spotAngle);
    EXPECT_FLOAT_EQ(3.0f, read.cookieSize);
    EXPECT_EQ(2, read.shadows.m_Type);
    EXPECT_FLOAT_EQ(0.7f, read.shadows.m_NearPlane);
    EXPECT_EQ(3, read.bakingOutput.probeOcclusionLightIndex);
    EXPECT_EQ(0x10004, read.bakingOutput.lightmappingMask);
    EXPECT_EQ(kLightRenderImportant, read.renderMode);
    EXPECT_EQ(0x0F0Fu, read.cullingMask);
    EXPECT_EQ(kLightBakeMixed, read.bakeType);
    EXPECT_FLOAT_EQ(3.0f, read.areaSize.y);
    EXPECT_FLOAT_EQ(0.5f, read.bounceIntensity);
    EXPECT_FLOAT_EQ(5000.0f, read.colorTemperature);
    EXPECT_TRUE(read.useColorTemperature);
}

TEST_F(LightStoredFormTest, OlderVersionsAreUpgraded)
{
    Light& source = AddLight("source", kLightSpot);
    source.EditData().spotAngle = 40.0f;
    source.EditData().cookieSize = 3.0f;
    source.EditData().intensity = 0.5f;
    source.EditData().bakingOutput = {4, 2, 0x10001};
    source.EditData().colorTemperature = 3000.0f;
    source.EditData().useColorTemperature = true;

    const SharedLightData& v2 = ReadAsVersion(source, 2)->GetData();
    // Twice the spot angle of 40; the stored cookie size of 3 is overridden.
    EXPECT_FLOAT_EQ(80.0f, v2.cookieSize) << "cookie size from the spot angle";

    const SharedLightData& v5 = ReadAsVersion(source, 5)->GetData();
    // Version 5 data has its intensity doubled, 0.5 to 1. Version 6 below keeps 0.5, so the
    // doubling ends there.
    EXPECT_FLOAT_EQ(1.0f, v5.intensity);
    EXPECT_FLOAT_EQ(3.0f, v5.cookieSize);

    // No stored "m_ActuallyLightmapped": a non-zero mask counts as lightmapped.
    const SharedLightData& v6 = ReadAsVersion(source, 6)->GetData();
    // The stored mask 0x10001 is replaced by 0x20002, and the stored index 4 and channel 2 are
    // both reset to -1.
    EXPECT_EQ(0x20002, v6.bakingOutput.lightmappingMask);
    EXPECT_EQ(-1, v6.bakingOutput.probeOcclusionLightIndex);
    EXPECT_EQ(-1, v6.bakingOutput.occlusionMaskChannel);
    EXPECT_FLOAT_EQ(0.5f, v6.intensity);

    const SharedLightData& v7 = ReadAsVersion(source, 7)->GetData();
    // Version 7 data does not get the stored 3000 and true but the defaults, while its baking
    // output is now read as stored.
    EXPECT_FLOAT_EQ(6570.0f, v7.colorTemperature);
    EXPECT_FALSE(v7.useColorTemperature);
    EXPECT_EQ(4, v7.bakingOutput.probeOcclusionLightIndex);

    source.EditData().intensity = 0.25f;
    EXPECT_FLOAT_EQ(0.5f, ReadAsVersion(source, 5)->GetData().intensity);
    SetActiveColorSpaceReader([] { return 1; });
    // The doubled intensity, 0.25 * 2 = 0.5, is also converted when the active colour space is 1:
    // 0.7354 is the sRGB encoding of 0.5.
    EXPECT_NEAR(0.7354f, ReadAsVersion(source, 5)->GetData().intensity, 1e-3f);
}
// Light data is outside input: a read of data cut short fails, and the light
// it leaves checks into a valid one.
TEST_F(LightStoredFormTest, TruncatedDataLeavesAValidLight)
{
    Light& source = AddLight("source", kLightSpot);
    source.EditData().spotAngle = 500.0f; // damaged on purpose: out of range
    source.EditData().intensity = -4.0f;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, &source, sizeof(Light));
    source.Transfer(builder);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source.Transfer(t); }, kTransferSkipOwnerReferences);
    // Cuts inside the first few bytes, in the middle, and 8 bytes before the end, so that the read
    // stops with nearly nothing, some or almost all of the fields filled.
    for (size_t cut : {size_t(3), bytes.size() / 2, bytes.size() - 8})
    {
        SCOPED_TRACE(cut);
        ByteArray part = bytes;
        part.Resize(cut);
        auto* read = NewTestObject<Light>();
        // Handed to the fixture before the read, so the light is destroyed whatever the read does.
        m_Read.push_back(read);
        ScopedLogCapture log;
        EXPECT_FALSE(ReadTolerantWith(
            tree.Root(), part, [&](TolerantBinaryRead& t) { read->Transfer(t); }, kTransferSkipOwnerReferences));
        // Same order as for a bare record: bring the fields into range first, then derive from
        // them. The finite cotangent checked below depends on the angle being within 1 to 179.
        read->CheckConsistency();
        read->RecalculateDerived();
        const SharedLightData& data = read->GetData();
        EXPECT_GE(data.spotAngle, 1.0f);
        EXPECT_LE(data.spotAngle, 179.0f);
        EXPECT_GE(data.intensity, 0.0f);
        EXPECT_TRUE(std::isfinite(data.spotCotangent));
    }
}
} // namespace
