/*
 * Exercises saved property sheets from three sides: the byte formats, the exchange with a shader's
 * own property sheet, and merging of two saved sheets. The format tests write a sheet or a
 * hand-built older record and read it back through the direct, swapped and tolerant readers. The
 * exchange tests fill a ShaderPropertySheet by hand, then copy values out of it or into it. A
 * parameterised suite at the end checks how one component of a shader vector is stored in linear
 * and gamma space. Shared state is global: each test resets the shader registries before it makes
 * any name, and the colour space comes from a service registered for the length of a scope.
 */
#include "Runtime/shaders/VeltoPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"
#include "Runtime/shaders/VeltoPropertySheetTransfer.h"

namespace
{
const TestClassRegistration s_RegisterSheetTextures(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });

// Gives the byte offset of a text in the written data, or npos when it is absent. The string is
// built from pointer and length, so the zero bytes inside binary data do not end the search early.
size_t SheetFindText(const ByteArray& bytes, const std::string& text)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find(text);
}

FastPropertyName Name(const char* text)
{
    return FastPropertyName(text);
}

// Sheets of older layouts: keys as records with a "name" field (version 2),
// and a sheet stored without its colours.
struct LegacyKey
{
    // The older key wraps its text in a record, which adds one level to the type tree that the
    // current layout does not have.
    core::string name;
};
struct LegacyFloatPair
{
    LegacyKey first;
    float second = 0.0f;
};
struct LegacyFloatMap
{
    std::vector<LegacyFloatPair> pairs;
};
struct LegacySheet
{
    // Written into the type tree as the sheet's version. The value 2 makes the tolerant read
    // choose the record form of the keys; with 3 it would expect plain text there.
    int16_t version = 2;
    LegacyFloatMap floats;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(LegacyKey, "FastPropertyName")
VELTO_STRUCT_SERIALIZE_TRAITS(LegacyFloatPair, "pair")
VELTO_STRUCT_SERIALIZE_TRAITS(LegacyFloatMap, "map")
VELTO_STRUCT_SERIALIZE_TRAITS(LegacySheet, "VeltoPropertySheet")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyKey& key)
{
    TransferField(transfer, "name", key.name);
}
template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyFloatPair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}
template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyFloatMap& map)
{
    TransferArrayValue(transfer, map.pairs);
}
template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacySheet& sheet)
{
    // The version has to be declared on the sheet itself, ahead of its fields. No texture or
    // colour field follows, which makes their absence part of the stored layout.
    TransferSetVersion(transfer, sheet.version);
    TransferField(transfer, "m_Floats", sheet.floats);
}

TEST(VeltoPropertySheetTest, WritesNamesInTextOrderAndEveryReaderTakesThemBack)
{
    // Names made by earlier tests must not carry over, so the reset comes before the first Name
    // call.
    ResetShaderRegistriesForTests();
    VeltoPropertySheet sheet;
    // _MainTex is interned before _Cutoff, the reverse of their text order. Output in interning
    // order would therefore fail the offset comparison below.
    sheet.m_Floats[Name("_MainTex")] = 1.0f;
    sheet.m_Floats[Name("_Cutoff")] = 0.5f;
    VeltoTexEnv env;
    env.m_Scale = Vector2f(2.0f, 3.0f);
    env.m_Texture = 1234;
    sheet.m_TexEnvs[Name("_BumpMap")] = env;
    sheet.m_Colors[Name("_Color")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    const ByteArray bytes = WriteValue(sheet);
    EXPECT_LT(SheetFindText(bytes, "_Cutoff"), SheetFindText(bytes, "_MainTex"));

    // The tree describes the layout of the bytes. SwapByTree needs it to find the values to swap,
    // and the tolerant reader to match fields by name.
    TypeTree tree;
    BuildValueTree(sheet, tree);
    VeltoPropertySheet direct, swapped, tolerant;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, direct));
    ASSERT_TRUE(ReadValue<SwappedBinaryRead>(SwapByTree(tree, bytes), swapped));
    ASSERT_TRUE(ReadTolerant(tree, bytes, tolerant));
    for (VeltoPropertySheet* read : {&direct, &swapped, &tolerant})
    {
        EXPECT_EQ(read->m_Floats, sheet.m_Floats);
        ASSERT_EQ(read->m_TexEnvs.size(), 1u);
        // The scale differs in x and y (2 and 3), so exchanged components would show up here.
        EXPECT_EQ(read->m_TexEnvs.begin()->second.m_Scale.y, 3.0f);
        EXPECT_EQ(read->m_TexEnvs.begin()->second.m_Texture, 1234);
        EXPECT_EQ(read->m_Colors.at(Name("_Color")).b, 0.3f);
    }
}

TEST(VeltoPropertySheetTest, ANameStoredTwiceKeepsItsFirstValue)
{
    ResetShaderRegistriesForTests();
    VeltoPropertySheet first, second;
    first.m_Floats[Name("_Glow")] = 1.0f;
    second.m_Floats[Name("_Glow")] = 2.0f;
    // Each sheet is written alone, giving 4 bytes of texture count, 4 bytes of float count, one
    // entry and 4 bytes of colour count. No writer can produce the duplicate itself, because a map
    // holds a name once.
    const ByteArray a = WriteValue(first);
    const ByteArray b = WriteValue(second);
    // Texture count, float count 2, both entries, colour count.
    ByteArray both;
    both.Resize(8);
    std::memset(both.data(), 0, 8);
    // Byte 4 is the low byte of the little-endian float count, so the eight header bytes read as 0
    // textures and 2 floats.
    both[4] = 2;
    // Copies only the entry: the start at 8 skips both leading counts, and the bound i + 4 < size
    // leaves off the trailing colour count.
    for (size_t i = 8; i + 4 < a.size(); ++i)
        both.PushBack(a[i]);
    for (size_t i = 8; i + 4 < b.size(); ++i)
        both.PushBack(b[i]);
    for (int i = 0; i < 4; ++i)
        both.PushBack(0);
    VeltoPropertySheet read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(both, read));
    ASSERT_EQ(read.m_Floats.size(), 1u);
    // The entry with 1.0 comes first in the bytes and is inserted first; the later 2.0 finds the
    // name taken.
    EXPECT_EQ(read.m_Floats.begin()->second, 1.0f);
}

TEST(VeltoPropertySheetTest, OlderLayoutsReadLikeTheCurrentOne)
{
    ResetShaderRegistriesForTests();
    LegacySheet legacy;
    legacy.floats.pairs = {{{core::string("_Shininess")}, 0.7f}, {{core::string("_Glow")}, 0.2f}};
    TypeTree tree;
    BuildValueTree(legacy, tree);
    VeltoPropertySheet read;
    // A value that the stored data lacks, in a map that the data does have. The read must empty
    // m_Floats first, so _Stale may not survive and the count below is 2, not 3.
    read.m_Floats[Name("_Stale")] = 9.0f;
    read.m_Colors[Name("_Color")] = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(ReadTolerant(tree, WriteValue(legacy), read));
    ASSERT_EQ(read.m_Floats.size(), 2u);
    EXPECT_EQ(read.m_Floats.at(Name("_Shininess")), 0.7f);
    EXPECT_EQ(read.m_Floats.at(Name("_Glow")), 0.2f);
    // Absent from the stored data: left as they were.
    EXPECT_EQ(read.m_Colors.size(), 1u);
}

namespace
{
// Makes the shader code see a chosen colour space for as long as the object lives. The destructor
// registers null rather than the previous service, so two scopes must not overlap: the end of the
// inner one would leave the outer one without effect.
class SheetColorSpaceScope final : public IShaderColorSpaceService
{
public:
    explicit SheetColorSpaceScope(bool linear)
        : m_Space(linear ? 1 : 0)
    {
        ShaderColorSpaceServiceSlot().Register(this);
    }
    ~SheetColorSpaceScope() { ShaderColorSpaceServiceSlot().Register(nullptr); }
    int32_t GetActiveColorSpace() override { return m_Space; }

private:
    // 1 for linear and 0 for gamma, as the constructor sets it.
    int32_t m_Space;
};
} // namespace

TEST(VeltoPropertySheetTest, AddMissingSavesDefaultsInTheUsersSpace)
{
    ResetShaderRegistriesForTests();
    SheetColorSpaceScope linear(true);
    ShaderPropertySheet defaults;
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The last argument, 1, flags the vector as a colour. With linear active the sheet holds
    // converted values, so reading back 0.5 below proves the way out converts to gamma again.
    defaults.SetVector(Name("_Color"), grey, 1);
    defaults.SetFloat(Name("_Cutoff"), 0, 0.25f);
    const float st[4] = {2.0f, 2.0f, 0.5f, 0.0f};
    defaults.SetVector(Name("_MainTex_ST"), st, 0);
    const int32_t texture = defaults.AddProperty(Name("_MainTex"), kShaderPropTexture, 1);
    ASSERT_GE(texture, 0);
    // A texture value is eight words. The sixth, value[5], links to the scale and offset vector,
    // and -1 means there is none.
    int32_t value[8] = {0, 0, 1, 0, -1, -1, -1, -1};
    // The link counts from the start of the vector group, not from the start of the sheet, hence
    // the subtraction.
    value[5] = defaults.FindProperty(Name("_MainTex_ST"), kShaderPropVector) - defaults.GroupStart(kShaderPropVector);
    // The offset is looked up by name after all additions so far, because it depends on what the
    // sheet contains at this moment.
    std::memcpy(defaults.Data() + defaults.OffsetAt(defaults.FindProperty(Name("_MainTex"), kShaderPropTexture)), value,
                sizeof(value));
    const int32_t plain = defaults.AddProperty(Name("_Detail"), kShaderPropTexture, 1);
    ASSERT_GE(plain, 0);
    // _Detail keeps -1 in the sixth word, so its saved entry must fall back to scale 1 and offset
    // 0.
    int32_t none[8] = {0, 0, 1, 0, -1, -1, -1, -1};
    std::memcpy(defaults.Data() + defaults.OffsetAt(defaults.FindProperty(Name("_Detail"), kShaderPropTexture)), none,
                sizeof(none));

    VeltoPropertySheet saved;
    saved.m_Floats[Name("_Cutoff")] = 0.75f;
    EXPECT_TRUE(saved.AddMissingFrom(defaults));
    const ColorRGBAf& color = saved.m_Colors.at(Name("_Color"));
    // Red went from gamma to linear and back, which costs some precision, so it is compared with a
    // tolerance. Alpha is not converted and must match exactly.
    EXPECT_NEAR(color.r, 0.5f, 1e-5f);
    EXPECT_EQ(color.a, 1.0f);
    // The shader's default is 0.25, but the saved 0.75 was there first and stays.
    EXPECT_EQ(saved.m_Floats.at(Name("_Cutoff")), 0.75f);
    const VeltoTexEnv& env = saved.m_TexEnvs.at(Name("_MainTex"));
    EXPECT_EQ(env.m_Scale.x, 2.0f);
    EXPECT_EQ(env.m_Scale.y, 2.0f);
    EXPECT_EQ(env.m_Offset.x, 0.5f);
    EXPECT_EQ(env.m_Offset.y, 0.0f);
    // The shader's default texture is not copied; a newly added entry refers to no texture.
    EXPECT_EQ(env.m_Texture, 0);
    const VeltoTexEnv& detail = saved.m_TexEnvs.at(Name("_Detail"));
    EXPECT_EQ(detail.m_Scale.x, 1.0f);
    EXPECT_EQ(detail.m_Offset.x, 0.0f);
    // After the first call the maps hold every name, so a repeat adds nothing and says so.
    EXPECT_FALSE(saved.AddMissingFrom(defaults));
}

TEST(VeltoPropertySheetTest, ApplyOnlyTouchesPropertiesTheSheetHas)
{
    ResetShaderRegistriesForTests();
    SheetColorSpaceScope gamma(false);
    VeltoPropertySheet saved;
    saved.m_Colors[Name("_SpecColor")] = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    saved.m_Floats[Name("_Shininess")] = 0.3f;
    ShaderPropertySheet first;
    const float black[4] = {0, 0, 0, 0};
    first.SetVector(Name("_SpecColor"), black, 0);
    saved.ApplyTo(first);
    float out[4];
    first.GetVector(first.FindProperty(Name("_SpecColor"), kShaderPropVector), out);
    EXPECT_EQ(out[1], 0.4f);
    // SetFloat would create a missing property, so this shows that ApplyTo asks for it first.
    EXPECT_EQ(first.FindProperty(Name("_Shininess"), kShaderPropFloat), -1);
    EXPECT_EQ(saved.m_Floats.count(Name("_Shininess")), 1u);

    // Stands for a switch to another shader: the float that the first sheet had no place for is
    // still saved and now takes effect.
    ShaderPropertySheet second;
    second.SetFloat(Name("_Shininess"), 0, 0.0f);
    saved.ApplyTo(second);
    EXPECT_EQ(second.GetFloat(second.FindProperty(Name("_Shininess"), kShaderPropFloat)), 0.3f);
}

TEST(VeltoPropertySheetTest, ApplySetsSavedTexturesWithScaleAndOffset)
{
    ResetShaderRegistriesForTests();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    EnsureObjectModelForTests();
    RecordingGfxDevice device;
    SetCurrentGfxDevice(&device);
    Object* object = Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    Texture2D* texture = static_cast<Texture2D*>(object);
    texture->Reset();
    // A stored ID of 0 would equal the value expected for "no texture", and the comparison further
    // down would prove nothing.
    ASSERT_NE(texture->GetStoredTextureID(), 0);

    // _MainTex names the texture, _Detail names a non-texture object, _Bump
    // is not a property of the sheet.
    VeltoPropertySheet saved;
    saved.m_TexEnvs[Name("_MainTex")] = VeltoTexEnv{{2.0f, 3.0f}, {0.25f, 0.5f}, texture->GetInstanceID()};
    Object* shaderObject = Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    saved.m_TexEnvs[Name("_Detail")] = VeltoTexEnv{{1.0f, 1.0f}, {0.0f, 0.0f}, shaderObject->GetInstanceID()};
    saved.m_TexEnvs[Name("_Bump")] = VeltoTexEnv{{4.0f, 4.0f}, {0.0f, 0.0f}, texture->GetInstanceID()};
    ShaderPropertySheet sheet;
    sheet.GetOrAddTextureProperty(Name("_MainTex"));
    sheet.GetOrAddTextureProperty(Name("_Detail"));
    saved.ApplyTo(sheet);

    const TexturePropertyValue main = sheet.GetTextureValue(sheet.FindTextureValueOffset(Name("_MainTex")));
    EXPECT_EQ(main.textureID, texture->GetStoredTextureID());
    float st[4] = {};
    ASSERT_TRUE(sheet.GetTextureAuxiliary(sheet.FindTextureValueOffset(Name("_MainTex")), "_ST", st));
    // The _ST vector packs scale x, scale y, offset x and offset y in that order.
    EXPECT_EQ(std::vector<float>(st, st + 4), (std::vector<float>{2.0f, 3.0f, 0.25f, 0.5f}));
    // The saved ID resolves to a Shader, the cast to Texture yields null, and the property is set
    // to no texture.
    EXPECT_EQ(sheet.GetTextureValue(sheet.FindTextureValueOffset(Name("_Detail"))).textureID, 0);
    EXPECT_LT(sheet.FindTextureValueOffset(Name("_Bump")), 0);

    // The objects go while the device is still current. The device is a local of this test, so the
    // global pointer to it is cleared before it goes out of scope.
    DestroyObject(shaderObject);
    DestroyObject(object);
    SetCurrentGfxDevice(nullptr);
    TextureIDRegistry::Clear();
}

TEST(VeltoPropertySheetTest, MergeAddsOnlyMissingEntries)
{
    ResetShaderRegistriesForTests();
    VeltoPropertySheet source, target;
    source.m_Floats[Name("_A")] = 1.0f;
    source.m_Floats[Name("_B")] = 2.0f;
    VeltoTexEnv env;
    env.m_Offset = Vector2f(0.25f, 0.5f);
    source.m_TexEnvs[Name("_MainTex")] = env;
    // _A is in both sheets with different values, which tells keeping (5) from overwriting (1).
    target.m_Floats[Name("_A")] = 5.0f;
    target.MergeMissingFrom(source);
    EXPECT_EQ(target.m_Floats.at(Name("_A")), 5.0f);
    EXPECT_EQ(target.m_Floats.at(Name("_B")), 2.0f);
    EXPECT_EQ(target.m_TexEnvs.at(Name("_MainTex")).m_Offset.y, 0.5f);
}

namespace
{
// One row per situation: the colour space, whether the vector exists beforehand, its flags and the
// component written. The value written is 0.8 in all rows.
struct VectorComponentCase
{
    const char* name;
    bool linear;
    bool existing; // the sheet already holds {1, 2, 3, 4} without the colour bit
    uint32_t flags;
    int32_t component;
    // Negative entries are markers for a converted value, computed in the test body rather than
    // written out here.
    float expected[4];
};

const float kComponentDefault[4] = {0.25f, 0.5f, 0.75f, 0.5f};

// In the third row x becomes the converted 0.8, y and z the converted defaults 0.5 and 0.75, while
// alpha stays at its default 0.5 unconverted.
const VectorComponentCase kVectorComponentCases[] = {
    {"MissingStartsFromTheDefault", false, false, 0, 1, {0.25f, 0.8f, 0.75f, 0.5f}},
    {"ExistingKeepsItsOtherComponents", true, true, 0, 3, {1.0f, 2.0f, 3.0f, 0.8f}},
    {"LinearColourConvertsDefaultAndValue", true, false, 1, 0, {-1.0f, -2.0f, -3.0f, 0.5f}},
    {"LinearColourAlphaIsNotConverted", true, false, 1, 3, {-1.0f, -2.0f, -3.0f, 0.8f}},
    {"GammaColourStoresAsGiven", false, false, 1, 2, {0.25f, 0.5f, 0.8f, 0.5f}},
};

class VectorComponentTest : public testing::TestWithParam<VectorComponentCase>
{
};
} // namespace

TEST_P(VectorComponentTest, StoresTheComponentOverTheRightStart)
{
    const VectorComponentCase& c = GetParam();
    ResetShaderRegistriesForTests();
    SheetColorSpaceScope space(c.linear);
    ShaderPropertySheet sheet;
    if (c.existing)
    {
        const float start[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        sheet.SetVector(Name("_Tint"), start, 0);
    }
    // The default counts only when the vector is missing; an existing one supplies the three other
    // components itself.
    sheet.SetVectorComponent(Name("_Tint"), c.component, kComponentDefault, c.flags, 0.8f);
    const int32_t index = sheet.FindProperty(Name("_Tint"), kShaderPropVector);
    ASSERT_GE(index, 0);
    float stored[4];
    // Copies the raw stored floats, since GetVector would turn a flagged colour back to gamma and
    // hide the conversion under test.
    std::memcpy(stored, sheet.Data() + sheet.OffsetAt(index), sizeof(stored));
    // -1, -2, -3 stand for the default's x, y, z and -1 at the written
    // component for the value, each converted to linear.
    for (int32_t i = 0; i < 4; ++i)
    {
        float expected = c.expected[i];
        // Only the sign of the marker matters; the source is chosen by the index, 0.8 at the
        // written component and the default elsewhere.
        if (expected < 0.0f)
            expected = GammaToLinearChannel(i == c.component ? 0.8f : kComponentDefault[i]);
        EXPECT_FLOAT_EQ(stored[i], expected) << "component " << i;
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Shaders, VectorComponentTest, testing::ValuesIn(kVectorComponentCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(VectorComponentTest, ComponentOutOfRangeAddsNothing)
{
    ResetShaderRegistriesForTests();
    SheetColorSpaceScope space(false);
    ShaderPropertySheet sheet;
    // Index 4 is one past the last component and -1 one before the first. Both must be turned away
    // before the property is created, not merely before the write.
    sheet.SetVectorComponent(Name("_Tint"), 4, kComponentDefault, 0, 1.0f);
    sheet.SetVectorComponent(Name("_Tint"), -1, kComponentDefault, 0, 1.0f);
    EXPECT_EQ(sheet.FindProperty(Name("_Tint"), kShaderPropVector), -1);
}
