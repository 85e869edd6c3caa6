/*
 * Checks what reaches the shaders for an object's lights: the constants and textures in a property
 * sheet, the light keywords, the scissor rectangle around a light and the binding record of a
 * cookie. The light tests build an ObjectLightList or a ForwardLightBlock from AddLight records,
 * run a setter on the fixture's sheet and keyword set, and read both back by name. Sheet and
 * keywords carry over between calls within a test, which is how the tests see whether a setter
 * clears what an earlier draw left.
 */
#include <deque>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/LightConstants.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
class LightConstantsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lookups by property name and by keyword bit in the tests go through these two
        // tables, so both are set up first.
        InitPropertyNameTable();
        ShaderKeywordRegistry::InitBuiltins();
    }
    void TearDown() override
    {
        // AddLight gave up its own reference once the record was made; the one dropped here is the
        // record's.
        for (CameraLight& light : m_Lights)
            light.data->Unref(light.data->GetLabel());
    }
    // A camera record of a new light of the type, at position, facing +z.
    CameraLight& AddLight(int32_t type, const Vector3f& position, float intensity = 1.0f)
    {
        auto* data = new SharedLightData(kMemRenderer);
        data->type = type;
        data->intensity = intensity;
        data->lightToWorld.MakeTranslation(position);
        // The light has no rotation, so the inverse of its matrix is just the opposite
        // translation.
        data->worldToLight.MakeTranslation(Vector3f(-position.x, -position.y, -position.z));
        data->ComputeDerived();
        CameraLight record;
        MakeDirectionalCameraLight(*data, record);
        data->Unref(data->GetLabel());
        m_Lights.push_back(record);
        return m_Lights.back();
    }
    bool Vector(const char* name, float out[4])
    {
        // Values set since the last lookup are merged first so that the search below finds them.
        // On a missing property the result is false and out is left as it was, so callers assert
        // on the result before they use the values.
        m_Sheet.MergeDynamicProperties();
        const int32_t index = m_Sheet.FindProperty(FastPropertyName(name), kShaderPropVector);
        if (index < 0)
            return false;
        m_Sheet.GetVector(index, out);
        return true;
    }
    bool Has(const char* name)
    {
        m_Sheet.MergeDynamicProperties();
        return m_Sheet.HasProperty(FastPropertyName(name));
    }
    // Names of the set built-in keywords in bit order. Comparing the whole list also catches a
    // keyword that should have been turned off, which a test of a single bit would miss.
    std::vector<std::string> LightKeywordNames() const
    {
        std::vector<std::string> names;
        for (int32_t bit = 0; bit < kBuiltinShaderKeywordCount; ++bit)
            if (m_Keywords.Test(bit))
                names.push_back(ShaderKeywordRegistry::GetName(bit).c_str());
        return names;
    }

    // A deque, because tests keep pointers to earlier records while they add more: push_back on a
    // deque leaves references to its elements valid, while a vector could move them.
    std::deque<CameraLight> m_Lights;
    // Each test gets a new fixture and so an empty sheet: a property that Has doesn't find was not
    // set by the calls under test.
    DynamicPropertySheet m_Sheet;
    KeywordBitSet m_Keywords;
};

// The light code names keywords by fixed bit numbers and the registry has its own table. If the
// two drift apart, setting a light keyword would turn on some other one.
TEST_F(LightConstantsTest, KeywordBitsAreThoseOfTheKeywordTable)
{
    EXPECT_EQ("SPOT", ShaderKeywordRegistry::GetName(kLightKeywordSpot));
    EXPECT_EQ("DIRECTIONAL", ShaderKeywordRegistry::GetName(kLightKeywordDirectional));
    EXPECT_EQ("DIRECTIONAL_COOKIE", ShaderKeywordRegistry::GetName(kLightKeywordDirectionalCookie));
    EXPECT_EQ("POINT", ShaderKeywordRegistry::GetName(kLightKeywordPoint));
    EXPECT_EQ("POINT_COOKIE", ShaderKeywordRegistry::GetName(kLightKeywordPointCookie));
    EXPECT_EQ("VERTEXLIGHT_ON", ShaderKeywordRegistry::GetName(kLightKeywordVertexLights));
}

TEST_F(LightConstantsTest, DirectionalMainLightWithoutCookieLeavesTextureAndMatrixAlone)
{
    CameraLight& sun = AddLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f);
    m_Keywords.Set(kLightKeywordPoint); // left over from an earlier draw
    ObjectLightList list;
    list.mainLight = &sun;
    SetForwardBaseLights(list, 11, 12, m_Sheet, m_Keywords);
    EXPECT_EQ((std::vector<std::string>{"DIRECTIONAL"}), LightKeywordNames());
    EXPECT_FALSE(Has("_LightTexture0"));
    EXPECT_FALSE(Has("velto_WorldToLight"));
    float position[4];
    ASSERT_TRUE(Vector("_WorldSpaceLightPos0", position));
    EXPECT_FLOAT_EQ(-1.0f, position[2]) << "towards the light, against its forward axis";
    // The w component tells the two kinds apart: 0 here, as xyz is a direction and not a position.
    EXPECT_FLOAT_EQ(0.0f, position[3]);
    float color[4];
    ASSERT_TRUE(Vector("_LightColor0", color));
    EXPECT_FLOAT_EQ(1.0f, color[0]);
}

TEST_F(LightConstantsTest, PointLightTexturesAndCookieKeyword)
{
    CameraLight& point = AddLight(kLightPoint, Vector3f(1, 2, 3));
    // The two fallback texture IDs differ so that the test can tell which one was taken: a point
    // light without a cookie has to bind 12, not 11.
    SetMainLightConstants(*point.data, point.cookieInfo, 11, 12, 1.0f, m_Sheet, m_Keywords);
    EXPECT_EQ((std::vector<std::string>{"POINT"}), LightKeywordNames());
    const int32_t offset = m_Sheet.FindTextureValueOffset(FastPropertyName("_LightTexture0"));
    ASSERT_GE(offset, 0);
    EXPECT_EQ(12, m_Sheet.GetTextureValue(offset).textureID) << "the attenuation texture";
    EXPECT_TRUE(Has("velto_WorldToLight"));

    point.data->hasCookie = true;
    LightTextureInfo cube;
    cube.textureID = 40;
    // Same sheet and keywords as before: the cookie's texture 40 has to replace 12 under the same
    // name, and POINT has to go off as POINT_COOKIE comes on.
    SetMainLightConstants(*point.data, cube, 11, 12, 1.0f, m_Sheet, m_Keywords);
    EXPECT_EQ((std::vector<std::string>{"POINT_COOKIE"}), LightKeywordNames());
    EXPECT_EQ(40,
              m_Sheet.GetTextureValue(m_Sheet.FindTextureValueOffset(FastPropertyName("_LightTexture0"))).textureID);
}

TEST_F(LightConstantsTest, ThreeVertexLightsFillTheFourthSlotAndSetTheKeyword)
{
    ObjectLightList list;
    for (int i = 0; i < 3; ++i)
        list.lights.push_back(&AddLight(kLightPoint, Vector3f(static_cast<float>(i), 0, 0)));
    list.vertexCount = 3;
    // The occlusion runs parallel to the lights, one value per light; 1 leaves a light at full
    // strength.
    list.occlusion.assign(3, 1.0f);
    SetForwardBaseLights(list, 11, 12, m_Sheet, m_Keywords);
    EXPECT_TRUE(m_Keywords.Test(kLightKeywordVertexLights));
    float atten[4];
    ASSERT_TRUE(Vector("velto_4LightAtten0", atten));
    EXPECT_FLOAT_EQ(0.25f, atten[0]) << "25 / range² of range 10";
    // The slot without a light gets an attenuation of 1, and its colour, checked below, is black,
    // so it adds nothing to the sum.
    EXPECT_FLOAT_EQ(1.0f, atten[3]);
    float posX[4];
    ASSERT_TRUE(Vector("velto_4LightPosX0", posX));
    // Each vector holds one coordinate of all four lights. Light i was placed at x = i, so
    // component 2 is the third light's 2.
    EXPECT_FLOAT_EQ(2.0f, posX[2]);
    float fourth[4];
    ASSERT_TRUE(Vector("velto_LightColor3", fourth));
    EXPECT_EQ(0.0f, fourth[0] + fourth[1] + fourth[2] + fourth[3]);
    float first[4];
    ASSERT_TRUE(Vector("velto_LightColor0", first));
    EXPECT_FLOAT_EQ(1.0f, first[0]);

    // Without vertex lights the keyword goes off again.
    ObjectLightList none;
    SetForwardBaseLights(none, 11, 12, m_Sheet, m_Keywords);
    EXPECT_FALSE(m_Keywords.Test(kLightKeywordVertexLights));
}

TEST_F(LightConstantsTest, VertexLitPathKeywordsFollowTheLightTypes)
{
    ObjectLightList list;
    list.lights = {&AddLight(kLightDirectional, Vector3f(0, 0, 0)), &AddLight(kLightDirectional, Vector3f(0, 0, 0))};
    list.vertexCount = 2;
    list.occlusion.assign(2, 1.0f);
    Matrix4x4f view;
    view.MakeIdentity();
    // A leftover spot keyword, which has to go off: with directional lights alone this path sets
    // no light keyword at all.
    m_Keywords.Set(kLightKeywordSpot);
    SetVertexLitLights(list, view, m_Sheet, m_Keywords);
    EXPECT_TRUE(LightKeywordNames().empty());
    float params[4];
    ASSERT_TRUE(Vector("velto_VertexLightParams", params));
    // The first component is the number of lights, here 2. The slot after them, index 2, still
    // gets a position, with z = 1.
    EXPECT_FLOAT_EQ(2.0f, params[0]);
    float unused[4];
    ASSERT_TRUE(Vector("velto_LightPosition2", unused));
    EXPECT_FLOAT_EQ(1.0f, unused[2]);

    // One point light after two directional ones is enough to turn POINT on.
    list.lights.push_back(&AddLight(kLightPoint, Vector3f(0, 0, 5)));
    list.vertexCount = 3;
    list.occlusion.assign(3, 1.0f);
    SetVertexLitLights(list, view, m_Sheet, m_Keywords);
    EXPECT_EQ((std::vector<std::string>{"POINT"}), LightKeywordNames());
}
TEST_F(LightConstantsTest, VertexLitColourIsScaledByTheLightsOcclusionButNotItsAlpha)
{
    ObjectLightList list;
    list.lights = {&AddLight(kLightPoint, Vector3f(0, 0, 5), 2.0f)};
    list.vertexCount = 1;
    Matrix4x4f view;
    view.MakeIdentity();
    // The run at full occlusion value gives the reference colour, so the test needs no assumption
    // about how intensity 2 turns into a colour. Only the ratio between the two runs counts.
    list.occlusion.assign(1, 1.0f);
    SetVertexLitLights(list, view, m_Sheet, m_Keywords);
    float full[4];
    ASSERT_TRUE(Vector("velto_LightColor0", full));
    list.occlusion.assign(1, 0.5f);
    SetVertexLitLights(list, view, m_Sheet, m_Keywords);
    float half[4];
    ASSERT_TRUE(Vector("velto_LightColor0", half));
    ASSERT_GT(full[0], 0.0f);
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(full[c] * 0.5f, half[c]) << "channel " << c;
    // Had the alpha been scaled along with the colour, it would be 0.5 here.
    EXPECT_FLOAT_EQ(1.0f, half[3]);
}

// A block's occlusion values reach the constants of the light each belongs
// to: the main light's, a vertex light's after the per-pixel lights, and an
// additive pass's per-pixel light.
TEST_F(LightConstantsTest, TheBlocksOcclusionScalesEachLightsColour)
{
    // The slot's service is there only while the lighting services are registered, so this comes
    // before Get and is undone at the end.
    RegisterLightingServices();
    ILightsService& lights = LightsServiceSlot().Get();
    ForwardLightBlock block;
    block.mainLight = &AddLight(kLightDirectional, Vector3f(0, 0, 0), 2.0f);
    block.lights[0] = &AddLight(kLightPoint, Vector3f(0, 0, 5), 2.0f);
    block.lights[1] = &AddLight(kLightPoint, Vector3f(0, 0, 6), 2.0f);
    block.perPixelLightCount = 1;
    block.vertexLightCount = 1;
    // Reads the three colours in the order main, vertex, additive. The main light and the additive
    // pass share _LightColor0, so the main light's value is read before the second call overwrites
    // it.
    const auto colours = [&](float out[3][4])
    {
        lights.SetForwardBaseLights(block, m_Sheet, m_Keywords);
        ASSERT_TRUE(Vector("_LightColor0", out[0]));
        ASSERT_TRUE(Vector("velto_LightColor0", out[1]));
        lights.SetupForwardAdditionalLight(block, 0, m_Sheet, m_Keywords);
        ASSERT_TRUE(Vector("_LightColor0", out[2]));
    };
    float whole[3][4];
    colours(whole);
    block.mainOcclusion = 0.5f;
    block.occlusion[0] = 0.25f;
    block.occlusion[1] = 0.75f;
    float occluded[3][4];
    colours(occluded);
    // In the order of the lambda's rows, not of the block: the main light's 0.5, then occlusion[1]
    // for the vertex light, then occlusion[0] for the per-pixel one. The three values differ, so a
    // mix-up of indices shows.
    const float expected[3] = {0.5f, 0.75f, 0.25f};
    for (int32_t light = 0; light < 3; ++light)
    {
        ASSERT_GT(whole[light][0], 0.0f) << "light " << light;
        EXPECT_FLOAT_EQ(whole[light][0] * expected[light], occluded[light][0]) << "light " << light;
    }
    UnregisterLightingServices();
}

// One light extent and the pixel rectangle it should give. For the first case x = 10 + 0.25 · 200
// = 60, y = 20 + 0.5 · 100 = 70, width 0.5 · 200 = 100 and height 0.25 · 100 = 25.
struct ScissorCase
{
    const char* name;
    // First eye's x, y, width and height as fractions of the viewport.
    float rect[4];
    int32_t eye;
    // With kLightScissorNoViewportOrigin the viewport's (10, 20) is not added, so the same
    // fractions start at (50, 50) instead of (60, 70).
    uint32_t flags;
    GfxRect expected;
};
// A 200 × 100 viewport at (10, 20); the second eye's rectangle is the right
// half.
const ScissorCase kScissorCases[] = {
    {"QuarterWithOrigin", {0.25f, 0.5f, 0.5f, 0.25f}, 0, 0, {60, 70, 100, 25}},
    {"IntoTextureWithoutOrigin", {0.25f, 0.5f, 0.5f, 0.25f}, 0, kLightScissorNoViewportOrigin, {50, 50, 100, 25}},
    {"FractionsWidenToWholePixels", {0.001f, 0.001f, 0.5f, 0.5f}, 0, kLightScissorNoViewportOrigin, {0, 0, 101, 51}},
    {"SecondEye", {0.25f, 0.5f, 0.5f, 0.25f}, 1, 0, {110, 20, 100, 100}},
    {"EmptyStaysEmpty", {0.5f, 0.5f, 0, 0}, 0, 0, {110, 70, 0, 0}},
};
class LightScissorTest : public testing::TestWithParam<ScissorCase>
{
};
TEST_P(LightScissorTest, CoversTheLightsExtentInPixels)
{
    const ScissorCase& c = GetParam();
    float rects[2][4] = {{c.rect[0], c.rect[1], c.rect[2], c.rect[3]}, {0.5f, 0, 0.5f, 1}};
    // Edges round outwards, so no partly covered pixel is lost: from 0.001 with size 0.5, the left
    // edge 0.2 goes down to 0 and the right edge 100.2 up to 101; vertically 0.1 goes to 0 and
    // 50.1 to 51. An empty extent keeps its zero size.
    const GfxRect r = LightScissorRect(rects, c.eye, Rectf(10, 20, 200, 100), c.flags);
    EXPECT_EQ(c.expected.x, r.x);
    EXPECT_EQ(c.expected.y, r.y);
    EXPECT_EQ(c.expected.width, r.width);
    EXPECT_EQ(c.expected.height, r.height);
}
INSTANTIATE_TEST_SUITE_P(Lighting, LightScissorTest, testing::ValuesIn(kScissorCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LightScissorDeviceTest, SetTurnsTheTestOnAndApplyGivesTheStateBack)
{
    CameraTestDevice device;
    const float rects[2][4] = {{0, 0, 0.5f, 0.5f}, {0, 0, 0, 0}};
    SetLightScissor(rects, 0, Rectf(0, 0, 64, 64), 0, device);
    EXPECT_TRUE(device.IsScissorEnabled());
    // Half of the 64 pixel wide viewport.
    EXPECT_EQ(32, device.GetScissorRect().width);
    ApplyScissor(true, GfxRect{1, 2, 3, 4}, device);
    EXPECT_EQ(3, device.GetScissorRect().width);
    // Off wins over the rectangle passed along with it.
    ApplyScissor(false, GfxRect{1, 2, 3, 4}, device);
    EXPECT_FALSE(device.IsScissorEnabled());
}
// The test below makes a Texture2D, so the class has to be registered by the time it runs.
const TestClassRegistration s_CookieClasses([] { Texture2D::RegisterClass(); });

// The cookie's binding record carries what its texture reports, its sampler
// state and the HDR decode values of its usage mode in the active colour
// space; without a texture only the ID is cleared.
TEST(LightTextureInfoTest, FillsBindingStateAndDecodeValuesFromTheTexture)
{
    Texture2D* texture = NewTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(64, 32, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    texture->SetLightmapFormat(2);
    texture->SetMipMapBias(0.5f);
    texture->StoreColorSpace(1);
    struct Case
    {
        int activeColorSpace;
        // The texture is stored with colour space 1 in both cases, yet the record is expected to
        // carry 1 only while the active colour space is 1 and 0 otherwise.
        int32_t colorSpace;
        float decode[4];
    };
    // The first multiplier is the second one's 5 raised to the power 2.2, about 34.493, and the
    // exponent beside it changes from 1 to 2.2 in the same way.
    for (const Case& c : {Case{1, 1, {34.493244f, 2.2f, 0, 1}}, Case{0, 0, {5.0f, 1.0f, 0, 1}}})
    {
        // A static local can be read by the lambda below without a capture.
        static int s_Active = 0;
        s_Active = c.activeColorSpace;
        SetActiveColorSpaceReader([] { return s_Active; });
        LightTextureInfo info;
        FillLightTextureInfo(info, texture, true);
        EXPECT_EQ(static_cast<uint32_t>(texture->GetStoredTextureID()), info.textureID);
        EXPECT_EQ(texture->GetDimension(), info.dimension);
        EXPECT_EQ(texture->GetStereoUsage(), info.stereoUsage);
        EXPECT_FLOAT_EQ(0.5f, info.mipBias);
        EXPECT_EQ(c.colorSpace, info.colorSpace);
        EXPECT_EQ(64, info.width);
        EXPECT_EQ(32, info.height);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(c.decode[k], info.decode[k]) << "active colour space " << c.activeColorSpace;
    }
    // Takes the reader away again so that later tests don't get this test's colour space.
    SetActiveColorSpaceReader(nullptr);

    LightTextureInfo cleared;
    // Filled from the texture first, so that there is an ID for the null call to clear and a width
    // of 64 for it to leave in place.
    FillLightTextureInfo(cleared, texture, false);
    FillLightTextureInfo(cleared, nullptr, true);
    EXPECT_EQ(0u, cleared.textureID);
    EXPECT_EQ(64, cleared.width) << "only the ID is cleared";
    DestroyObject(texture);
}
} // namespace
