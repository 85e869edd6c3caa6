#include "Runtime/shaders/ShaderVariantCollection.h"

#include <gtest/gtest.h>

#include <climits>

#include "Runtime/shaders/Tests/ShaderFixtures.h"

namespace
{
const TestClassRegistration s_RegisterVariantCollectionClass([] { ShaderVariantCollection::RegisterClass(); });

class ShaderWarmUpTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        RuntimeShaderTest::SetUp();
        m_Device.SetRenderer(kGfxRendererOpenGLES3x);
    }
    void TearDown() override
    {
        ShaderLab::SetGlobalMaximumLOD(INT_MAX);
        RuntimeShaderTest::TearDown();
    }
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

TEST_F(ShaderWarmUpTest, ACollectionWarmedTwiceDrawsOnlyTheFirstTime)
{
    Shader* shader = NewShader(Form("Warm", {MakeSubShader({MakePass("")})}));
    ShaderVariantCollection* collection = NewCollection(shader, ShaderLab::kLightModeAlways);
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(Draws(), 1u);
    collection->WarmUp();
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(ShaderWarmUpTest, SubShadersAboveTheMaximumLODAreNotDrawn)
{
    SerializedSubShader detailed = MakeSubShader({MakePass("")});
    detailed.m_LOD = 600;
    Shader* shader = NewShader(Form("Detailed", {detailed}));
    ShaderLab::SetGlobalMaximumLOD(300);
    NewCollection(shader, ShaderLab::kLightModeAlways)->WarmUp();
    EXPECT_EQ(Draws(), 0u);
}

// The shadow caster of the first subshader that has one is drawn once; a
// pass type outside the light modes is skipped.
TEST_F(ShaderWarmUpTest, EachVariantDrawsThePassOfItsLightMode)
{
    Shader* shader =
        NewShader(Form("Caster", {MakeSubShader({MakePass("")}), MakeSubShader({MakePass("SHADOWCASTER")})}));
    ShaderVariantCollection* collection = NewCollection(shader, ShaderLab::kLightModeShadowCaster);
    ShaderVariantCollection::Variant outside;
    outside.passType = 14;
    collection->GetShaders()[shader->GetInstanceID()].push_back(outside);
    collection->WarmUp();
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(ShaderWarmUpTest, TheNullRendererDrawsNothingButBeginsAndEndsAFrame)
{
    m_Device.SetRenderer(kGfxRendererNull);
    Shader* shader = NewShader(Form("Null", {MakeSubShader({MakePass("")})}));
    NewCollection(shader, ShaderLab::kLightModeAlways)->WarmUp();
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(Calls(RecordingGfxDevice::kSlot_BeginFrame), 1u);
    EXPECT_EQ(Calls(RecordingGfxDevice::kSlot_EndFrame), 1u);
}
} // namespace
