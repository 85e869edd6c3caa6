/*
 * Exercises materials from creation to destruction: setters, keywords, tag overrides,
 * serialization, pass application, builtin materials, and what happens as shaders arrive or go
 * away. A material keeps saved properties, which are stored, and reference-counted shared data
 * with the built property sheet, keywords and hashes; many tests hold a reference to that data to
 * see whether a change leaves the old values alone. Changes mark the data as due for work, and
 * acquiring it does that work. The fixtures build small shaders with known defaults. Materials are
 * destroyed by the fixture, so those made by the tested code are added to its list.
 */
#include "Runtime/shaders/Material.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/ShaderTagsTransfer.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"
#include "Runtime/shaders/VeltoPropertySheetTransfer.h"

namespace
{
const TestClassRegistration s_RegisterMaterial(&Material::RegisterClass);

// Owns the materials a test makes and supplies a shader with a colour and a float property.
// Shaders and other objects are left to the base fixture.
class MaterialTest : public RuntimeShaderTest
{
protected:
    void TearDown() override
    {
        // The materials go before the base class's teardown. The builtin ones may be among them,
        // so the class must then forget its pointers or the next test would get a destroyed
        // material.
        for (Material* material : m_Materials)
            DestroyObject(material);
        Material::ForgetBuiltinMaterials();
        RuntimeShaderTest::TearDown();
    }
    // A null shader is allowed and is used for materials that are about to be read from bytes or
    // that merely stand in as an owner.
    Material* NewMaterial(Shader* shader)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Materials.push_back(material);
        return material;
    }
    // The defaults matter to the tests: _Cutoff starts at 0.5, which is what an untouched sheet or
    // a stored material is expected to show.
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

// The string is rebuilt from the keyword set when a bit changes, so C A plus B becomes A B C.
TEST_F(MaterialTest, KeywordsKeepTheirStringSortedAndChangeOnlyWhenABitChanges)
{
    Material* material = NewMaterial(ColorShader());
    material->m_ShaderKeywords = "C A";
    material->OnLoaded(0);
    material->EnableKeyword("B");
    EXPECT_EQ(std::string(material->m_ShaderKeywords.c_str()), "A B C");
    // Acquiring resolves the pending variant and clears the dirty flag. The reference is dropped
    // at once so that the later calls work on data with no second holder.
    SharedMaterialData* held = material->AcquireSharedData();
    EXPECT_EQ(held->flags & SharedMaterialData::kVariantDirty, 0);
    held->UnrefAndDelete();
    // A marker text: had either call below rebuilt the string, it would be gone. B is already on
    // and the other name was never on, so no bit changes and no variant work becomes due.
    material->m_ShaderKeywords = "untouched";
    material->EnableKeyword("B");
    material->DisableKeyword("NEVER_SEEN_BEFORE");
    EXPECT_EQ(std::string(material->m_ShaderKeywords.c_str()), "untouched");
    EXPECT_EQ(material->PeekSharedData()->flags & SharedMaterialData::kVariantDirty, 0);
}

// With a second reference outstanding, the setter must write to separate data. The held sheet
// keeps 0.5 while the material and its saved properties both show 0.9.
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
    // Any object can be the owner; a material without a shader serves as one here.
    Material* renderer = NewMaterial(nullptr);
    Material* first = Material::InstantiateForRenderer(material, renderer, true);
    m_Materials.push_back(first);
    EXPECT_NE(first, material);
    // Passing the instance back with the same owner returns it unchanged, so repeated access does
    // not pile up copies or name suffixes.
    EXPECT_EQ(Material::InstantiateForRenderer(first, renderer, true), first);
    EXPECT_EQ(std::string(first->GetName()), "Wall (Instance)");
    EXPECT_EQ(first->GetShader(), material->GetShader());
}

// A new shader brings its own queue and render type, so the custom queue returns to -1 and the
// RenderType override is removed, after which the lookup gives 0. Other overrides stay.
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

// One set of bytes goes through three readers: directly, byte-swapped, and matched against a type
// tree. All of them must give the same material.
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
    // The tree is built by running the same Transfer function, so it describes exactly the fields
    // that were written. Swapping needs it to know where each value starts and how wide it is.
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
        // Reading only fills the stored fields. Loading then builds the sheet and keyword set that
        // GetColor and ComputeCRC depend on.
        read->OnLoaded(0);
        EXPECT_EQ(read->m_Shader.GetInstanceID(), shader->GetInstanceID());
        EXPECT_EQ(std::string(read->m_ShaderKeywords.c_str()), "FOG_LINEAR");
        EXPECT_EQ(read->m_CustomRenderQueue, 2450);
        EXPECT_EQ(read->m_LightmapFlags, 2u);
        EXPECT_TRUE(read->m_DoubleSidedGI);
        EXPECT_EQ(read->GetTagOverride(ShaderTagRegistry::Intern("RenderType")),
                  ShaderTagRegistry::Intern("TransparentCutout"));
        EXPECT_EQ(read->GetColor(FastPropertyName("_Color")).g, 0.5f);
        // No test code set this value: it is the shader's default, which had become a saved
        // property of the written material.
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
    // The direct reader goes by position, not by name, so the fields, their order and the
    // alignment steps must match what Material::Transfer reads. A change there has to be repeated
    // here.
    core::string name;
    TransferField(transfer, "m_Name", name);
    TransferAlign(transfer);
    TransferField(transfer, "m_Shader", value.shader);
    TransferField(transfer, "m_ShaderKeywords", value.keywords);
    TransferAlign(transfer);
    TransferField(transfer, "m_LightmapFlags", value.lightmapFlags);
    TransferField(transfer, "m_EnableInstancingVariants", value.instancing);
    TransferField(transfer, "m_DoubleSidedGI", value.doubleSided);
    // The two flags before this take one byte each, so the position is padded before the 4-byte
    // queue.
    TransferAlign(transfer);
    TransferField(transfer, "m_CustomRenderQueue", value.queue);
    TransferField(transfer, "stringTagMap", value.tags);
    TransferField(transfer, "disabledShaderPasses", value.disabled);
    TransferAlign(transfer);
    TransferField(transfer, "m_SavedProperties", value.saved);
}

namespace
{
// Both spellings intern to one tag ID, so the second pair read overwrites the first: one override
// remains, with the value Transparent.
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

// Rebuilds the hashed bytes by hand, so the order of the blocks below is part of the expected
// result: shader ID, keyword words, textures, floats, colours.
TEST_F(MaterialTest, CrcIsZlibsOverTheListedBytes)
{
    Shader* shader = ColorShader();
    Material* material = NewMaterial(shader);
    material->m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")] = VeltoTexEnv{{2, 3}, {0.5f, 0}, 0};
    material->EnableKeyword("FOG_LINEAR");
    std::vector<uint8_t> bytes;
    const auto add = [&](const void* data, size_t size)
    { bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size); };
    const int32_t id = shader->GetInstanceID();
    add(&id, 4);
    // The keyword set is hashed as raw memory, 32 bytes for 256 bits, rather than as the keyword
    // string.
    add(material->PeekSharedData()->keywords.words, 32);
    // Each texture entry adds 4 + 16 + 4 = 24 bytes, a float 8 and a colour 20. With one of each,
    // the total is 36 + 24 + 8 + 20 = 88 bytes.
    for (const auto& [name, env] : material->m_SavedProperties.m_TexEnvs)
    {
        const float values[4] = {env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y};
        // Names enter by registry index, not by text, so the checksum depends on the order in
        // which names were interned and is no stable value across runs.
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

// No shader is registered under Standard at first, so the material comes back with a shader ID of
// 0.
TEST_F(MaterialTest, TheDefaultMaterialTakesStandardElseTheErrorShader)
{
    Material* fallback = Material::GetDefaultMaterial();
    m_Materials.push_back(fallback);
    EXPECT_EQ(fallback->m_Shader.GetInstanceID(), 0);
    EXPECT_EQ(fallback->GetHideFlags(), 61u);
    // Without this the second request would return the cached material and never look for the
    // newly added shader.
    Material::ForgetBuiltinMaterials();

    Shader* standard = ColorShader("Standard");
    Mapper()->AddShader(standard, "Standard");
    Material* material = Material::GetDefaultMaterial();
    m_Materials.push_back(material);
    EXPECT_EQ(material->GetShader(), standard);
}

// The variant is stored under a keyword that only the material enables, so seeing its source on
// the device proves the material's keywords took part. The context's own set must be empty again
// afterwards, or the keyword would leak into later passes.
TEST_F(MaterialTest, ApplyingAPassAddsTheMaterialsKeywordsOnlyForThatPass)
{
    SerializedPass pass = MakePass("");
    pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant("keyed", {"KEYED"}));
    Shader* shader = NewShader(Form("Keyed", {MakeSubShader({pass})}));
    Material* material = NewMaterial(shader);
    material->EnableKeyword("KEYED");
    PassApplyContext& context = *GetGlobalPassApplyContext();
    // Drops calls made while building, so the counts below belong to this one pass.
    m_Device.ClearCalls();
    // All bits set is the result for a pass that could not be applied.
    EXPECT_NE(material->ApplyPass(0, context), 0xFFFFFFFFu);
    EXPECT_TRUE(context.keywords.Empty());
    EXPECT_EQ(m_Device.m_LastSource, "keyed");
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetShadersThreadable), 1u);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetBlendState), 1u);
}

// The lookup is a plain function pointer and can't carry state, so the shader it returns sits in a
// static that the test sets and clears.
Shader* s_MaterialTestErrorShader = nullptr;
// Answers for the error shader's file name only; other builtin names give null.
Shader* MaterialTestBuiltinShaders(const char* name)
{
    return std::strcmp(name, "Internal-ErrorShader.shader") == 0 ? s_MaterialTestErrorShader : nullptr;
}

TEST_F(MaterialTest, AMaterialActivatedBeforeItsShaderRebuildsWithItWhenTheShaderActivates)
{
    // As a scene file holding both is activated: the shader is read but not
    // registered when the material builds, so the material takes the error
    // shader; the shader's activation must hand it over.
    s_MaterialTestErrorShader = NewShader(Form("Hidden/Error", {MakeSubShader({MakePass("")})}));
    SetBuiltinShaderLookup(&MaterialTestBuiltinShaders);
    ASSERT_EQ(Shader::GetErrorShader(), s_MaterialTestErrorShader);
    // The ID refers to nothing yet, so materials pointing at it can't resolve their shader until
    // the object below is registered.
    constexpr InstanceID kShaderID = 1000000002;
    const FastPropertyName color("_Color");
    Material* early = NewMaterial(Shader::GetErrorShader());
    early->m_Shader.SetInstanceID(kShaderID);
    // Red differs from the shader's default, so the final check can tell a kept saved value from a
    // default.
    early->m_SavedProperties.m_Colors[color] = ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f};
    early->OnLoaded(2);
    ASSERT_EQ(early->PeekSharedData()->shader, Shader::GetErrorShader());
    // Points at the same shader but has no built sheet. The handover must leave it unbuilt, since
    // its next use will build it anyway.
    Material* unbuilt = NewMaterial(Shader::GetErrorShader());
    unbuilt->m_Shader.SetInstanceID(kShaderID);
    unbuilt->ClearPropertySheet();
    // Waits for a different ID, so the activation must not touch it.
    Material* elsewhere = NewMaterial(Shader::GetErrorShader());
    elsewhere->m_Shader.SetInstanceID(kShaderID + 2);
    elsewhere->OnLoaded(2);

    // Produced as on a loading thread: the object exists under its ID, but lookups don't find it
    // until it is registered.
    auto* shader = static_cast<Shader*>(
        Object::Produce(Shader::GetClassInfoStatic(), kShaderID, kMemBaseObject, kCreateObjectFromNonMainThread));
    m_Objects.push_back(shader);
    SerializedShader form = Form("Colored", {MakeSubShader({MakePass("")})});
    SerializedProperty property;
    property.m_Name = "_Color";
    property.m_Type = kSerializedPropertyColor;
    // Default colour with alpha 1 and no red, against the saved red of 1.
    property.m_DefValue[3] = 1.0f;
    form.m_PropInfo.m_Props.push_back(property);
    *shader->GetParsedForm() = form;
    shader->SetBaked(true);
    shader->ForgetDefaultRuntime();
    // Activated before it is registered: nothing may resolve it yet.
    shader->OnLoaded(2);
    EXPECT_EQ(early->PeekSharedData()->shader, Shader::GetErrorShader());
    // Registration makes the ID resolvable, and the second activation then rebuilds the waiting
    // materials.
    Object::RegisterLoadedInstanceID(shader);
    shader->OnLoaded(2);

    EXPECT_EQ(early->PeekSharedData()->shader, shader);
    EXPECT_EQ(early->GetColor(color).r, 1.0f);
    EXPECT_EQ(early->GetColor(color).g, 0.0f);
    // The data is read before GetShader is called, so the check sees what the activation left
    // behind.
    EXPECT_EQ(unbuilt->PeekSharedData()->flags & SharedMaterialData::kBuilt, 0);
    EXPECT_EQ(unbuilt->GetShader(), shader);
    EXPECT_EQ(elsewhere->PeekSharedData()->shader, Shader::GetErrorShader());

    // These materials are destroyed while the error shader is still installed. Clearing the list
    // keeps TearDown from destroying them a second time.
    for (Material* material : m_Materials)
        DestroyObject(material);
    m_Materials.clear();
    Shader::ReleaseDefaultRuntime();
    SetBuiltinShaderLookup(nullptr);
    // The shader belongs to the fixture and won't outlive this test, so the static must not keep
    // pointing at it.
    s_MaterialTestErrorShader = nullptr;
}

TEST_F(MaterialTest, DestroyingAShaderSwitchesItsMaterialsToTheErrorShader)
{
    Shader* shader = ColorShader();
    Material* material = NewMaterial(shader);
    ASSERT_EQ(material->PeekSharedData()->shader, shader);
    // Taken off the fixture's list first, because the test destroys the shader itself and TearDown
    // would do so again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), shader));
    DestroyObject(shader);
    EXPECT_EQ(material->PeekSharedData()->shader, Shader::GetErrorShader());
    EXPECT_EQ(material->GetShader(), Shader::GetErrorShader());
}

TEST_F(MaterialTest, DestroyingAShaderAMaterialWasOnlyResetWithSwitchesItToTheErrorShader)
{
    // A shader that has not loaded (no runtime): the material's data takes it
    // without building, so its destruction must still know a material holds it.
    Material* material = NewMaterial(ColorShader("Other"));
    // Not put on the fixture's list, since the test destroys it below.
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_EQ(shader->GetRuntime(), nullptr);
    // Set by ID, without SetShader, so that Reset is what picks the shader up.
    material->m_Shader.SetInstanceID(shader->GetInstanceID());
    material->Reset();
    ASSERT_EQ(material->PeekSharedData()->shader, shader);
    DestroyObject(shader);
    // Compares the old address only; the shader is gone and must not be dereferenced.
    EXPECT_NE(material->PeekSharedData()->shader, shader);
    EXPECT_EQ(material->PeekSharedData()->shader, Shader::GetErrorShader());
}
} // namespace

namespace
{
// Adds a shader with a texture property to the material fixture. Its pass can carry a light mode
// tag, which the shadow caster test needs.
class MaterialSettersTest : public MaterialTest
{
protected:
    // A colour and a 2D texture property; lightMode tags the one pass.
    Shader* TexturedShader(const char* lightMode = "")
    {
        SerializedShader form = Form("Textured", {MakeSubShader({MakePass(lightMode)})});
        SerializedProperty color;
        color.m_Name = "_Color";
        color.m_Type = kSerializedPropertyColor;
        // The default colour has alpha 1 and no green; the tests compare both against values they
        // set.
        color.m_DefValue[3] = 1.0f;
        form.m_PropInfo.m_Props.push_back(color);
        SerializedProperty texture;
        texture.m_Name = "_MainTex";
        texture.m_Type = kSerializedPropertyTexture;
        texture.m_DefTexture.m_TexDim = 2;
        // Names the default texture. Even so, GetTexture on an untouched property gives null, as
        // the setter test checks.
        texture.m_DefTexture.m_DefaultName = "white";
        form.m_PropInfo.m_Props.push_back(texture);
        return NewShader(form);
    }
};

// Recording the IDs the unused-asset collection is told about.
class MaterialMarkRecorder final : public ObjectReferenceMapping
{
public:
    void MarkReachableInstanceID(InstanceID id) override { marked.push_back(id); }
    std::vector<InstanceID> marked;
};

TEST_F(MaterialSettersTest, SettersWriteTheSheetAndOnlyTheSavedEntriesThatExist)
{
    Material* material = NewMaterial(TexturedShader());
    // Holding a reference from before the first setter lets the end of the test check that none of
    // the changes reached the old data.
    SharedMaterialData* held = material->AcquireSharedData();
    const FastPropertyName color("_Color");
    const FastPropertyName texture("_MainTex");
    const FastPropertyName matrixName("_MaterialTestMatrix");
    const FastPropertyName floats("_MaterialTestFloats");
    const FastPropertyName vectors("_MaterialTestVectors");

    // Changes green only: the other components are read from the current colour, which is why
    // alpha is still 1 afterwards.
    material->SetColorComponent(color, 1, 0.75f);
    EXPECT_EQ(material->GetColor(color).g, 0.75f);
    EXPECT_EQ(material->GetColor(color).a, 1.0f);
    EXPECT_EQ(material->m_SavedProperties.m_Colors[color].g, 0.75f);
    {
        ScopedLogCapture capture;
        // Valid components are 0 to 3; 4 must log one error.
        material->SetColorComponent(color, 4, 1.0f);
        EXPECT_EQ(capture.Errors().size(), 1u);
    }

    const float scale[2] = {2.0f, 3.0f};
    const float offset[2] = {0.25f, 0.5f};
    material->SetTextureScaleOffset(texture, scale, offset);
    // Components 0 and 1 are the scale and 2 and 3 the offset, so index 3 replaces the y offset of
    // 0.5 with 0.125.
    material->SetTextureScaleOffsetComponent(texture, 3, 0.125f);
    float st[4] = {};
    material->GetTextureScaleOffset(texture, st);
    EXPECT_EQ(std::vector<float>(st, st + 4), (std::vector<float>{2.0f, 3.0f, 0.25f, 0.125f}));
    const VeltoTexEnv& env = material->m_SavedProperties.m_TexEnvs[texture];
    EXPECT_EQ(env.m_Scale.y, 3.0f);
    EXPECT_EQ(env.m_Offset.y, 0.125f);
    // An unknown texture overwrites the output with scale 1 and offset 0, so callers can use the
    // result without checking.
    material->GetTextureScaleOffset(FastPropertyName("_MaterialTestNoSuchTex"), st);
    EXPECT_EQ(std::vector<float>(st, st + 4), (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(material->GetTexture(texture), nullptr);
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MaterialTestNoSuchTex")), nullptr);

    // Values the shader does not declare reach the sheet only.
    Matrix4x4f matrix;
    matrix.MakeIdentity();
    // An identity matrix has 0 in this element, so finding 7 in the sheet shows that this matrix
    // was stored.
    matrix.m_Data[12] = 7.0f;
    material->SetMatrix(matrixName, matrix);
    const float list[3] = {1.0f, 2.0f, 3.0f};
    material->SetFloatArray(floats, list, 3);
    const float pairs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in vectors, not floats: eight values make two.
    material->SetVectorArray(vectors, pairs, 2);
    const ShaderPropertySheet& sheet = *material->PeekSharedData()->properties;
    const int32_t matrixAt = sheet.FindProperty(matrixName, kShaderPropMatrix);
    ASSERT_GE(matrixAt, 0);
    float stored[16];
    std::memcpy(stored, sheet.Data() + sheet.OffsetAt(matrixAt), sizeof(stored));
    EXPECT_EQ(stored[12], 7.0f);
    const int32_t floatsAt = sheet.FindProperty(floats, kShaderPropFloat);
    ASSERT_GE(floatsAt, 0);
    EXPECT_EQ(sheet.ArraySizeAt(floatsAt), 3);
    const int32_t vectorsAt = sheet.FindProperty(vectors, kShaderPropVector);
    ASSERT_GE(vectorsAt, 0);
    EXPECT_EQ(sheet.ArraySizeAt(vectorsAt), 2);
    // The map is asked by count because indexing it would insert the missing entry.
    EXPECT_EQ(material->m_SavedProperties.m_Floats.count(floats), 0u);

    // The holder from before the first change kept the old values throughout.
    EXPECT_LT(held->properties->FindProperty(matrixName, kShaderPropMatrix), 0);
    float heldColor[4];
    held->properties->GetVector(held->properties->FindProperty(color, kShaderPropVector), heldColor);
    EXPECT_EQ(heldColor[1], 0.0f);
    held->UnrefAndDelete();
}

// The copy gets equal values but its own shared data, so later changes to one can't show in the
// other.
TEST_F(MaterialSettersTest, ACopyTakesNameShaderValuesAndSettings)
{
    Shader* shader = TexturedShader();
    Material* source = NewMaterial(shader);
    source->SetName("Brick");
    source->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f));
    // The shader does not declare this property. It lives only in the saved map and must be copied
    // from there.
    source->m_SavedProperties.m_Floats[FastPropertyName("_MaterialTestKept")] = 4.0f;
    source->EnableKeyword("FOG_EXP");
    source->m_CustomRenderQueue = 2100;
    Material* copy = Material::CreateCopy(*source, 0);
    m_Materials.push_back(copy);
    EXPECT_EQ(std::string(copy->GetName()), "Brick");
    EXPECT_EQ(copy->GetShader(), shader);
    EXPECT_EQ(copy->GetColor(FastPropertyName("_Color")).g, 0.25f);
    EXPECT_EQ(copy->m_SavedProperties.m_Floats[FastPropertyName("_MaterialTestKept")], 4.0f);
    EXPECT_EQ(std::string(copy->m_ShaderKeywords.c_str()), "FOG_EXP");
    EXPECT_EQ(copy->PeekSharedData()->keywords, source->PeekSharedData()->keywords);
    EXPECT_EQ(copy->m_CustomRenderQueue, 2100);
    EXPECT_NE(copy->PeekSharedData(), source->PeekSharedData());
}

// The ready variant of the call never does work itself: it returns null while anything is pending,
// and the caller must then use the full one.
TEST_F(MaterialSettersTest, SharedDataIsHandedOutReadyOnlyWhenNoWorkIsDue)
{
    Material* material = NewMaterial(TexturedShader());
    SharedMaterialData* ready = material->AcquireSharedDataIfReady();
    ASSERT_NE(ready, nullptr);
    ready->UnrefAndDelete();
    material->EnableKeyword("FOG_LINEAR"); // keys now stale
    EXPECT_EQ(material->AcquireSharedDataIfReady(), nullptr);
    // Acquired only for its side effect of bringing the data up to date; the reference is released
    // at once.
    material->AcquireSharedData()->UnrefAndDelete();
    ready = material->AcquireSharedDataIfReady();
    EXPECT_NE(ready, nullptr);
    ready->UnrefAndDelete();

    // A graphics reset leaves every material unbuilt until its next use.
    Material::ClearAllPropertySheets();
    EXPECT_EQ(material->AcquireSharedDataIfReady(), nullptr);
    // Reading a value rebuilds the sheet on demand, which the flag checked next depends on.
    EXPECT_EQ(material->GetColor(FastPropertyName("_Color")).a, 1.0f);
    EXPECT_NE(material->PeekSharedData()->flags & SharedMaterialData::kBuilt, 0);
}

// Calls the shared data directly, without going through the material. It must leave its own state
// key and the context's keywords as they were, because other holders may be using the same data.
TEST_F(MaterialSettersTest, SharedDataAppliesItsPassWithoutChangingTheContextOrItself)
{
    SerializedPass pass = MakePass("");
    pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant("keyed", {"KEYED"}));
    Shader* shader = NewShader(Form("Keyed", {MakeSubShader({pass})}));
    Material* material = NewMaterial(shader);
    material->EnableKeyword("KEYED");
    SharedMaterialData* held = material->AcquireSharedData();
    const uint32_t key = held->stateKey;
    PassApplyContext& context = *GetGlobalPassApplyContext();
    // Receives the chosen program for each program slot. The pass has its variant in slot 2, so
    // that is the element checked.
    ShaderLab::SubProgram* chosen[6] = {};
    ShaderLab::RuntimePass* runtimePass = shader->GetRuntime()->m_SubShaders[0]->m_Passes[0];
    EXPECT_NE(held->ApplyPass(context, shader, runtimePass, nullptr, chosen), 0xFFFFFFFFu);
    EXPECT_TRUE(context.keywords.Empty());
    ASSERT_NE(chosen[2], nullptr);
    EXPECT_EQ(m_Device.m_LastSource, "keyed");
    EXPECT_EQ(held->stateKey, key);
    held->UnrefAndDelete();
}

// Walks through the class's life: initialising it subscribes to engine events, the graphics event
// creates the placeholder, the marking event reports what must stay, and cleanup undoes this.
TEST_F(MaterialSettersTest, BuiltinMaterialsAndTheirMarking)
{
    Material::InitializeClass();
    // Initialising alone creates no placeholder; that waits until graphics are ready.
    EXPECT_EQ(Material::GetPlaceholderMaterial(), nullptr);
    GetEngineCallbacks().EngineGraphicsInitialized.Invoke();
    Material* placeholder = Material::GetPlaceholderMaterial();
    ASSERT_NE(placeholder, nullptr);
    m_Materials.push_back(placeholder);
    EXPECT_EQ(placeholder->m_Shader.GetInstanceID(), 0);
    EXPECT_EQ(placeholder->GetHideFlags(), 61u);

    Shader* stencil = ColorShader("Hidden/Internal-StencilWrite");
    Mapper()->AddShader(stencil, "Hidden/Internal-StencilWrite");
    Material* stencilWrite = Material::GetStencilWriteMaterial();
    m_Materials.push_back(stencilWrite);
    EXPECT_EQ(stencilWrite->GetShader(), stencil);
    // The second request returns the same material, so the class keeps it rather than creating one
    // for each call.
    EXPECT_EQ(Material::GetStencilWriteMaterial(), stencilWrite);

    // The collection keeps what the builtin materials draw with.
    MaterialMarkRecorder recorder;
    GetEngineCallbacks().UnusedAssetsMarked.Invoke(&recorder);
    EXPECT_NE(std::find(recorder.marked.begin(), recorder.marked.end(), stencil->GetInstanceID()),
              recorder.marked.end());
    EXPECT_NE(std::find(recorder.marked.begin(), recorder.marked.end(), placeholder->GetInstanceID()),
              recorder.marked.end());
    Material::CleanupClass();
    EXPECT_EQ(Material::GetPlaceholderMaterial(), nullptr);
    recorder.marked.clear();
    // Raising the event again after cleanup shows that no marking is left over from the builtin
    // materials.
    GetEngineCallbacks().UnusedAssetsMarked.Invoke(&recorder);
    EXPECT_TRUE(recorder.marked.empty());
    // Leave the class initialised, as the test environment set it up: later
    // cases in this process use its collection marker.
    Material::InitializeClass();
}

// The two texture IDs are plain numbers with no objects behind them, so marking must report an ID
// without needing the texture. One of the names isn't declared by the shader and still counts.
TEST_F(MaterialSettersTest, MarkingNamesTheShaderAndEverySavedTexture)
{
    Shader* shader = TexturedShader();
    Material* material = NewMaterial(shader);
    material->m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = 4242;
    material->m_SavedProperties.m_TexEnvs[FastPropertyName("_MaterialTestDetail")].m_Texture = 4244;
    MaterialMarkRecorder recorder;
    material->MarkReferences(recorder);
    // Both lists are sorted, since the order of marking is not part of the check, but an extra or
    // repeated ID would fail it.
    std::sort(recorder.marked.begin(), recorder.marked.end());
    std::vector<InstanceID> expected{shader->GetInstanceID(), 4242, 4244};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorder.marked, expected);

    // The collection marks materials the same way.
    const UnusedAssetClassMarker marker = GetUnusedAssetClassMarker(Material::kClassID);
    ASSERT_NE(marker, nullptr);
    MaterialMarkRecorder collection;
    marker(*material, collection);
    std::sort(collection.marked.begin(), collection.marked.end());
    EXPECT_EQ(collection.marked, expected);
}

// The hash is 0 without a shadow caster pass. With one, two materials of equal values and keywords
// share a hash, and changing either kind of input gives another.
TEST_F(MaterialSettersTest, ShadowCasterHashFollowsKeywordsAndTheValuesTheCasterReads)
{
    Material* plain = NewMaterial(TexturedShader());
    EXPECT_EQ(plain->PeekSharedData()->shadowCasterHash, 0u);

    Shader* shader = TexturedShader("ShadowCaster");
    ASSERT_NE(shader->GetShadowCasterPass(), nullptr);
    Material* first = NewMaterial(shader);
    Material* second = NewMaterial(shader);
    const uint32_t hash = first->PeekSharedData()->shadowCasterHash;
    EXPECT_NE(hash, 0u);
    EXPECT_EQ(second->PeekSharedData()->shadowCasterHash, hash);

    // The caster's programs read _MainTex: another texture is another hash.
    first->PeekSharedData()->properties->SetTextureByID(FastPropertyName("_MainTex"), 77, 2, 0);
    first->ResolveShaderVariant();
    const uint32_t textured = first->PeekSharedData()->shadowCasterHash;
    EXPECT_NE(textured, hash);
    second->EnableKeyword("FOG_LINEAR");
    // Enabling the keyword only marks the work as due; acquiring the data recomputes the hash.
    SharedMaterialData* keyed = second->AcquireSharedData();
    EXPECT_NE(keyed->shadowCasterHash, hash);
    keyed->UnrefAndDelete();

    const PassApplyContext& context = *GetGlobalPassApplyContext();
    const ShaderPropertySheet* sheet = first->PeekSharedData()->properties;
    // Recomputing from the pass and the sheet must match the stored hash. The keyword set is empty
    // because this material has none enabled.
    EXPECT_EQ(ShaderLab::ComputePassConstantsHash(shader->GetShadowCasterPass(), KeywordBitSet(), sheet, context),
              textured);
}
} // namespace
