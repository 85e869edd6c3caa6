#include "Runtime/shaders/Material.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/ShaderTagsTransfer.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"
#include "Runtime/shaders/VeltoPropertySheetTransfer.h"

namespace
{
const TestClassRegistration s_RegisterMaterial(&Material::RegisterClass);

class MaterialTest : public RuntimeShaderTest
{
protected:
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroyObject(material);
        Material::ForgetBuiltinMaterials();
        RuntimeShaderTest::TearDown();
    }
    Material* NewMaterial(Shader* shader)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Materials.push_back(material);
        return material;
    }
    Shader* ColorShader(const char* name = "Colored")
    {
        SerializedShader form = Form(name, {MakeSubShader({MakePass("")})});
        SerializedProperty color;
        color.m_Name = "_Color";
        color.m_Type = kSerializedPropertyColor;
        color.m_DefValue[0] = color.m_DefValue[3] = 1.0f;
        form.m_PropInfo.m_Props.push_back(color);
        SerializedProperty cutoff;
        cutoff.m_Name = "_Cutoff";
        cutoff.m_Type = kSerializedPropertyFloat;
        cutoff.m_DefValue[0] = 0.5f;
        form.m_PropInfo.m_Props.push_back(cutoff);
        return NewShader(form);
    }
    std::vector<Material*> m_Materials;
};

TEST_F(MaterialTest, KeywordsKeepTheirStringSortedAndChangeOnlyWhenABitChanges)
{
    Material* material = NewMaterial(ColorShader());
    material->m_ShaderKeywords = "C A";
    material->OnLoaded(0);
    material->EnableKeyword("B");
    EXPECT_EQ(std::string(material->m_ShaderKeywords.c_str()), "A B C");
    SharedMaterialData* held = material->AcquireSharedData();
    EXPECT_EQ(held->flags & SharedMaterialData::kVariantDirty, 0);
    held->UnrefAndDelete();
    material->m_ShaderKeywords = "untouched";
    material->EnableKeyword("B");
    material->DisableKeyword("NEVER_SEEN_BEFORE");
    EXPECT_EQ(std::string(material->m_ShaderKeywords.c_str()), "untouched");
    EXPECT_EQ(material->PeekSharedData()->flags & SharedMaterialData::kVariantDirty, 0);
}

TEST_F(MaterialTest, ASetterLeavesAnotherHoldersValuesAlone)
{
    Material* material = NewMaterial(ColorShader());
    SharedMaterialData* held = material->AcquireSharedData();
    material->SetFloat(FastPropertyName("_Cutoff"), 0.9f);
    const int32_t index = held->properties->FindProperty(FastPropertyName("_Cutoff"), kShaderPropFloat);
    EXPECT_EQ(held->properties->GetFloat(index), 0.5f);
    EXPECT_EQ(material->GetFloat(FastPropertyName("_Cutoff")), 0.9f);
    EXPECT_EQ(material->m_SavedProperties.m_Floats[FastPropertyName("_Cutoff")], 0.9f);
    held->UnrefAndDelete();
}

TEST_F(MaterialTest, ARendererGetsOneInstanceOfItsMaterial)
{
    Material* material = NewMaterial(ColorShader());
    material->SetName("Wall");
    Material* renderer = NewMaterial(nullptr);
    Material* first = Material::InstantiateForRenderer(material, renderer, true);
    m_Materials.push_back(first);
    EXPECT_NE(first, material);
    EXPECT_EQ(Material::InstantiateForRenderer(first, renderer, true), first);
    EXPECT_EQ(std::string(first->GetName()), "Wall (Instance)");
    EXPECT_EQ(first->GetShader(), material->GetShader());
}

TEST_F(MaterialTest, SetShaderResetsTheQueueAndDropsTheRenderTypeOverride)
{
    Material* material = NewMaterial(ColorShader());
    material->m_CustomRenderQueue = 3000;
    const int32_t renderType = ShaderTagRegistry::FixedIDs().renderType;
    material->SetTagOverride(renderType, ShaderTagRegistry::Intern("Opaque"));
    material->SetTagOverride(ShaderTagRegistry::Intern("Other"), ShaderTagRegistry::Intern("Kept"));
    material->SetShader(ColorShader("Second"));
    EXPECT_EQ(material->m_CustomRenderQueue, -1);
    EXPECT_EQ(material->GetTagOverride(renderType), 0);
    EXPECT_EQ(material->GetTagOverride(ShaderTagRegistry::Intern("Other")), ShaderTagRegistry::Intern("Kept"));
}

TEST_F(MaterialTest, StoredFormRoundTripsInEveryReader)
{
    Shader* shader = ColorShader();
    Material* material = NewMaterial(shader);
    material->EnableKeyword("FOG_LINEAR");
    material->m_CustomRenderQueue = 2450;
    material->m_LightmapFlags = 2;
    material->m_DoubleSidedGI = true;
    material->SetTagOverride(ShaderTagRegistry::Intern("RenderType"), ShaderTagRegistry::Intern("TransparentCutout"));
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { material->Transfer(transfer); });
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        material->Transfer(builder);
    }
    Material* direct = NewMaterial(nullptr);
    Material* swapped = NewMaterial(nullptr);
    Material* tolerant = NewMaterial(nullptr);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { direct->Transfer(transfer); }));
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes),
        [&](SwappedBinaryRead& transfer) { swapped->Transfer(transfer); }));
    ASSERT_TRUE(
        ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { tolerant->Transfer(transfer); }));
    for (Material* read : {direct, swapped, tolerant})
    {
        read->OnLoaded(0);
        EXPECT_EQ(read->m_Shader.GetInstanceID(), shader->GetInstanceID());
        EXPECT_EQ(std::string(read->m_ShaderKeywords.c_str()), "FOG_LINEAR");
        EXPECT_EQ(read->m_CustomRenderQueue, 2450);
        EXPECT_EQ(read->m_LightmapFlags, 2u);
        EXPECT_TRUE(read->m_DoubleSidedGI);
        EXPECT_EQ(read->GetTagOverride(ShaderTagRegistry::Intern("RenderType")),
            ShaderTagRegistry::Intern("TransparentCutout"));
        EXPECT_EQ(read->GetColor(FastPropertyName("_Color")).g, 0.5f);
        EXPECT_EQ(read->m_SavedProperties.m_Floats[FastPropertyName("_Cutoff")], 0.5f);
        EXPECT_EQ(read->ComputeCRC(), material->ComputeCRC());
    }
}

// A stored material with two tag keys equal but for case.
struct CaseTagMaterial
{
    PPtr<Shader> shader;
    core::string keywords;
    uint32_t lightmapFlags = 4;
    bool instancing = false;
    bool doubleSided = false;
    int32_t queue = -1;
    TagTextMap tags;
    std::vector<core::string> disabled;
    VeltoPropertySheet saved;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(CaseTagMaterial, "Material", 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, CaseTagMaterial& value)
{
    core::string name;
    TransferField(transfer, "m_Name", name);
    TransferAlign(transfer);
    TransferField(transfer, "m_Shader", value.shader);
    TransferField(transfer, "m_ShaderKeywords", value.keywords);
    TransferAlign(transfer);
    TransferField(transfer, "m_LightmapFlags", value.lightmapFlags);
    TransferField(transfer, "m_EnableInstancingVariants", value.instancing);
    TransferField(transfer, "m_DoubleSidedGI", value.doubleSided);
    TransferAlign(transfer);
    TransferField(transfer, "m_CustomRenderQueue", value.queue);
    TransferField(transfer, "stringTagMap", value.tags);
    TransferField(transfer, "disabledShaderPasses", value.disabled);
    TransferAlign(transfer);
    TransferField(transfer, "m_SavedProperties", value.saved);
}

namespace
{
TEST_F(MaterialTest, TagKeysEqualButForCaseBecomeOneValuedByTheLaterKey)
{
    CaseTagMaterial stored;
    stored.tags.pairs.emplace("RenderType", "Opaque");
    stored.tags.pairs.emplace("rendertype", "Transparent");
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { TransferValue(transfer, stored); });
    Material* material = NewMaterial(nullptr);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { material->Transfer(transfer); }));
    ASSERT_EQ(material->PeekSharedData()->tagOverrides.size(), 1u);
    EXPECT_EQ(material->GetTagOverride(ShaderTagRegistry::FixedIDs().renderType),
        ShaderTagRegistry::Intern("Transparent"));
}

TEST_F(MaterialTest, CrcIsZlibsOverTheListedBytes)
{
    Shader* shader = ColorShader();
    Material* material = NewMaterial(shader);
    material->m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")] = VeltoTexEnv{{2, 3}, {0.5f, 0}, 0};
    material->EnableKeyword("FOG_LINEAR");
    std::vector<uint8_t> bytes;
    const auto add = [&](const void* data, size_t size) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    const int32_t id = shader->GetInstanceID();
    add(&id, 4);
    add(material->PeekSharedData()->keywords.words, 32);
    for (const auto& [name, env] : material->m_SavedProperties.m_TexEnvs)
    {
        const float values[4] = {env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y};
        add(&name.index, 4);
        add(values, 16);
        add(&env.m_Texture, 4);
    }
    for (const auto& [name, value] : material->m_SavedProperties.m_Floats)
    {
        add(&name.index, 4);
        add(&value, 4);
    }
    for (const auto& [name, color] : material->m_SavedProperties.m_Colors)
    {
        const float values[4] = {color.r, color.g, color.b, color.a};
        add(&name.index, 4);
        add(values, 16);
    }
    EXPECT_EQ(material->ComputeCRC(), static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));
}

TEST_F(MaterialTest, TheDefaultMaterialTakesStandardElseTheErrorShader)
{
    Material* fallback = Material::GetDefaultMaterial();
    m_Materials.push_back(fallback);
    EXPECT_EQ(fallback->m_Shader.GetInstanceID(), 0);
    EXPECT_EQ(fallback->GetHideFlags(), 61u);
    Material::ForgetBuiltinMaterials();

    Shader* standard = ColorShader("Standard");
    Mapper()->AddShader(standard, "Standard");
    Material* material = Material::GetDefaultMaterial();
    m_Materials.push_back(material);
    EXPECT_EQ(material->GetShader(), standard);
}

TEST_F(MaterialTest, ApplyingAPassAddsTheMaterialsKeywordsOnlyForThatPass)
{
    SerializedPass pass = MakePass("");
    pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant("keyed", {"KEYED"}));
    Shader* shader = NewShader(Form("Keyed", {MakeSubShader({pass})}));
    Material* material = NewMaterial(shader);
    material->EnableKeyword("KEYED");
    PassApplyContext& context = *GetGlobalPassApplyContext();
    m_Device.ClearCalls();
    EXPECT_NE(material->ApplyPass(0, context), 0xFFFFFFFFu);
    EXPECT_TRUE(context.keywords.Empty());
    EXPECT_EQ(m_Device.m_LastSource, "keyed");
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetShadersThreadable), 1u);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetBlendState), 1u);
}

TEST_F(MaterialTest, DestroyingAShaderSwitchesItsMaterialsToTheErrorShader)
{
    Shader* shader = ColorShader();
    Material* material = NewMaterial(shader);
    ASSERT_EQ(material->PeekSharedData()->shader, shader);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), shader));
    DestroyObject(shader);
    EXPECT_EQ(material->PeekSharedData()->shader, Shader::GetErrorShader());
    EXPECT_EQ(material->GetShader(), Shader::GetErrorShader());
}
} // namespace
