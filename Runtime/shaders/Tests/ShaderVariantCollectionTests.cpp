/*
 * Warms up variant collections and judges the result by the calls the recording device collected.
 * A collection maps a shader's instance ID to its variants, each a keyword set and a pass type,
 * and WarmUp draws the pass that fits each variant. The tests cover repeated warm-up, the stored
 * form, the LOD limit, pass selection and the null renderer. Draw counts add up over a test and
 * are not reset by WarmUp.
 */
#include "Runtime/shaders/ShaderVariantCollection.h"

#include <gtest/gtest.h>

#include <climits>

#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"

namespace
{
const TestClassRegistration s_RegisterVariantCollectionClass([] { ShaderVariantCollection::RegisterClass(); });

class ShaderWarmUpTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        // The base sets up first; the renderer is then chosen here, and a test that needs another
        // one changes it before warming up.
        RuntimeShaderTest::SetUp();
        m_Device.SetRenderer(kGfxRendererOpenGLES3x);
    }
    void TearDown() override
    {
        // The limit is global, so a test's lower value would otherwise stop later tests from
        // drawing their subshaders.
        ShaderLab::SetGlobalMaximumLOD(INT_MAX);
        RuntimeShaderTest::TearDown();
    }
    // Starts the collection with one variant without keywords. Tests append further variants under
    // the same instance ID.
    ShaderVariantCollection* NewCollection(Shader* shader, int32_t passType)
    {
        auto* collection = static_cast<ShaderVariantCollection*>(
            Object::Produce(ShaderVariantCollection::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(collection);
        ShaderVariantCollection::Variant variant;
        variant.passType = passType;
        collection->GetShaders()[shader->GetInstanceID()].push_back(variant);
        return collection;
    }
    size_t Draws() const { return m_Device.CallsOf(RecordingGfxDevice::kSlot_DrawBuffers).size(); }
    size_t Calls(int32_t slot) const { return m_Device.CallsOf(slot).size(); }
};

// WarmUp returns how many variants it drew: 1, then 0 once the collection is marked as warmed. The
// draw count staying at 1 confirms it on the device's side.
TEST_F(ShaderWarmUpTest, ACollectionWarmedTwiceDrawsOnlyTheFirstTime)
{
    Shader* shader = NewShader(Form("Warm", {MakeSubShader({MakePass("")})}));
    ShaderVariantCollection* collection = NewCollection(shader, ShaderLab::kLightModeAlways);
    EXPECT_EQ(collection->WarmUp(), 1);
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(collection->WarmUp(), 0);
    EXPECT_EQ(Draws(), 1u);
}

// The stored form keeps every shader's variants in order with their keyword
// sets and pass types; a shader stored twice joins its lists.
TEST_F(ShaderWarmUpTest, TheStoredFormKeepsShadersVariantsKeywordsAndPassTypes)
{
    Shader* lit = NewShader(Form("Lit", {MakeSubShader({MakePass("SHADOWCASTER"), MakePass("FORWARDBASE")})}));
    Shader* plain = NewShader(Form("Plain", {MakeSubShader({MakePass("")})}));
    ShaderVariantCollection* collection = NewCollection(lit, ShaderLab::kLightModeShadowCaster);
    // A second variant for the same shader that differs in both keywords and pass type, so a
    // mixed-up order or a lost field shows in the checks below.
    ShaderVariantCollection::Variant fogged;
    ParseKeywordString("FOG_LINEAR DIRECTIONAL", fogged.keywords);
    fogged.passType = ShaderLab::kLightModeForwardBase;
    collection->GetShaders()[lit->GetInstanceID()].push_back(fogged);
    collection->GetShaders()[plain->GetInstanceID()].push_back(ShaderVariantCollection::Variant());
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { collection->Transfer(transfer); });

    auto* copy = static_cast<ShaderVariantCollection*>(
        Object::Produce(ShaderVariantCollection::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(copy);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    ASSERT_EQ(copy->GetShaderCount(), 2u);
    // The copy is looked up by the original's instance ID, so the stored reference must resolve to
    // the same living shader.
    const std::vector<ShaderVariantCollection::Variant>& variants = copy->GetShaders()[lit->GetInstanceID()];
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].passType, ShaderLab::kLightModeShadowCaster);
    EXPECT_TRUE(variants[0].keywords.Empty());
    EXPECT_EQ(variants[1].passType, ShaderLab::kLightModeForwardBase);
    EXPECT_TRUE(variants[1].keywords == fogged.keywords);
    EXPECT_EQ(copy->GetShaders()[plain->GetInstanceID()].size(), 1u);
    // Two variants of the first shader and one of the second. The copy is new and not yet warmed,
    // so all three are drawn.
    EXPECT_EQ(copy->WarmUp(), 3) << "the copy draws what the original lists";
}

TEST_F(ShaderWarmUpTest, SubShadersAboveTheMaximumLODAreNotDrawn)
{
    SerializedSubShader detailed = MakeSubShader({MakePass("")});
    detailed.m_LOD = 600;
    Shader* shader = NewShader(Form("Detailed", {detailed}));
    // The subshader's 600 lies above this limit of 300, and it is the shader's sole subshader, so
    // nothing is left to draw.
    ShaderLab::SetGlobalMaximumLOD(300);
    NewCollection(shader, ShaderLab::kLightModeAlways)->WarmUp();
    EXPECT_EQ(Draws(), 0u);
}

// The shadow caster of the first subshader that has one is drawn once; a
// pass type outside the light modes is skipped.
TEST_F(ShaderWarmUpTest, EachVariantDrawsThePassOfItsLightMode)
{
    // The first subshader has no shadow caster pass, so the search has to go on to the second
    // instead of drawing the first one's pass.
    Shader* shader =
        NewShader(Form("Caster", {MakeSubShader({MakePass("")}), MakeSubShader({MakePass("SHADOWCASTER")})}));
    ShaderVariantCollection* collection = NewCollection(shader, ShaderLab::kLightModeShadowCaster);
    ShaderVariantCollection::Variant outside;
    // There are 14 light modes, numbered from 0 to 13, so 14 is the first value outside them.
    outside.passType = 14;
    collection->GetShaders()[shader->GetInstanceID()].push_back(outside);
    collection->WarmUp();
    // One draw for both variants: the shadow caster's, and none for the pass type out of range.
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(ShaderWarmUpTest, TheNullRendererDrawsNothingButBeginsAndEndsAFrame)
{
    // Replaces the renderer SetUp chose and must come before WarmUp. The frame is still opened and
    // closed once each, so the calls stay paired without a draw between them.
    m_Device.SetRenderer(kGfxRendererNull);
    Shader* shader = NewShader(Form("Null", {MakeSubShader({MakePass("")})}));
    NewCollection(shader, ShaderLab::kLightModeAlways)->WarmUp();
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(Calls(RecordingGfxDevice::kSlot_BeginFrame), 1u);
    EXPECT_EQ(Calls(RecordingGfxDevice::kSlot_EndFrame), 1u);
}
} // namespace
