/*
 * Builds small programs from keyword lists and checks which variant FindVariant picks, what it
 * reports when the device refuses one, and what creating a GPU program brings back. IndexOf turns
 * the returned pointer into a list position, and the test device's counters show whether a request
 * created a GPU program or reused one. The later tests follow a property lookup from the material
 * sheet through the global sheet to the builtin values, and a texture value on to its binding. The
 * fixture resets the keyword registries and installs the device before each test, so no test
 * depends on what another one interned.
 */
#include "Runtime/shaders/ShaderProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/shaders/Tests/ShaderProgramFixture.h"
#include "Runtime/shaders/Tests/ShaderTestDevice.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

namespace
{

// One request against the variant list of the test below, with the index of the variant that must
// win.
struct VariantCase
{
    // Becomes the suffix of the generated test name, so it has to be unique in the table and made
    // of characters GoogleTest accepts there.
    const char* name;
    std::vector<const char*> request;
    int32_t expected;
};

class VariantChoiceTest : public ShaderProgramTest, public testing::WithParamInterface<VariantCase>
{
};

// The variants are {} at 0, {A} at 1 and {A, B} at 2. Requesting A must give 1 and not 2, because
// the last one needs a B nobody asked for.
TEST_P(VariantChoiceTest, PicksTheBestScoringVariant)
{
    ShaderLab::Program* program = MakeProgram({{}, {"A"}, {"A", "B"}});
    KeywordBitSet unsupported;
    // Starts at a value that is not success, so the 0 expected below must have been written by
    // FindVariant.
    int32_t status = -1;
    ShaderLab::SubProgram* chosen = program->FindVariant(Keywords(GetParam().request), unsupported, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(IndexOf(*program, chosen), GetParam().expected);
}

// In RequestAC no variant knows C, so the request falls to {A}, which still covers more of it than
// {}.
const VariantCase kVariantCases[] = {
    {"RequestA", {"A"}, 1},
    {"RequestNothing", {}, 0},
    {"RequestAC", {"A", "C"}, 1},
    {"RequestAB", {"A", "B"}, 2},
};
INSTANTIATE_TEST_SUITE_P(Shaders, VariantChoiceTest, testing::ValuesIn(kVariantCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Against the request {A, B} each variant matches one keyword and lacks the other, so list order
// has to decide and index 0 wins.
TEST_F(ShaderProgramTest, TiesPickTheFirstListedAndTheCacheAnswersAgain)
{
    ShaderLab::Program* program = MakeProgram({{"A"}, {"B"}});
    KeywordBitSet unsupported;
    int32_t status = -1;
    const KeywordBitSet request = Keywords({"A", "B"});
    ShaderLab::SubProgram* first = program->FindVariant(request, unsupported, status);
    EXPECT_EQ(IndexOf(*program, first), 0);
    // Read after the first request, which may create GPU programs. The second must return the same
    // pointer and leave this count as it was.
    const size_t created = m_Device.m_Created.load();
    EXPECT_EQ(program->FindVariant(request, unsupported, status), first);
    EXPECT_EQ(m_Device.m_Created.load(), created);
}

// The first request reports the refusal, and repeating the same request gets the next best
// variant. A caller can therefore ask again until the status is 0.
TEST_F(ShaderProgramTest, ARefusedVariantIsNeverTriedAgain)
{
    ShaderLab::Program* program = MakeProgram({{}, {"A"}}, {false, true});
    KeywordBitSet unsupported;
    int32_t status = -1;
    // On refusal the result is the refused variant itself and not null, and its keyword set is
    // handed out through the second argument.
    ShaderLab::SubProgram* refused = program->FindVariant(Keywords({"A"}), unsupported, status);
    EXPECT_EQ(status, ShaderLab::Program::kVariantUnsupported);
    EXPECT_EQ(IndexOf(*program, refused), 1);
    EXPECT_TRUE(unsupported == Keywords({"A"}));
    EXPECT_EQ(m_Device.m_CreatedRefused.load(), 1u);

    // Variant 1 is now out of the choice, so {} at index 0 answers. The refused counter staying at
    // 1 shows that the device was not asked for it again.
    ShaderLab::SubProgram* next = program->FindVariant(Keywords({"A"}), unsupported, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(IndexOf(*program, next), 0);
    EXPECT_EQ(m_Device.m_CreatedRefused.load(), 1u);

    // Removing by the collected keyword sets drops {A}, and the remaining variant at index 0 is
    // the one without keywords.
    program->RemoveVariants(program->CopyUnsupported());
    EXPECT_EQ(program->GetVariantCount(), 1);
    EXPECT_TRUE(program->GetVariantKeywords(0).Empty());
}

// Here the refusal happens before the variant joins a program, so AddSubProgram meets a variant
// already known as unsupported.
TEST_F(ShaderProgramTest, AVariantCreatedRefusedIsNotKeptUnlessTheDeviceIsNull)
{
    auto* refused =
        new ShaderLab::SubProgram("Test", 4, reinterpret_cast<const uint8_t*>("BAD"), 3, nullptr, Keywords({"A"}));
    // Has to run before AddSubProgram: this call makes the device see "BAD" and mark the program
    // as not supported.
    refused->EnsureGpuProgram();
    auto* program = new ShaderLab::Program(1, 1);
    m_Programs.push_back(program);
    program->AddSubProgram(refused);
    // The program counts as having received its variants although it kept none, and the keyword
    // set of the dropped one is still recorded as unsupported.
    EXPECT_TRUE(program->ReceivedSubPrograms());
    EXPECT_EQ(program->GetVariantCount(), 0);
    EXPECT_EQ(program->CopyUnsupported().size(), 1u);
}

// Both programs have a variant with a keyword, so having keywords is not enough: SHADOWS_SCREEN
// counts and FOG_LINEAR does not.
TEST_F(ShaderProgramTest, ShadowVariantsAreThoseWithAShadowKeyword)
{
    ShaderLab::Program* shadows = MakeProgram({{}, {"SHADOWS_SCREEN"}});
    ShaderLab::Program* fog = MakeProgram({{}, {"FOG_LINEAR"}});
    shadows->ComputeHasShadowVariants();
    fog->ComputeHasShadowVariants();
    EXPECT_TRUE(shadows->HasShadowVariants());
    EXPECT_FALSE(fog->HasShadowVariants());
}

TEST_F(ShaderProgramTest, CreatingTheProgramTakesTheDevicesParametersNamesAndChannels)
{
    std::vector<int32_t> passNames = {FastPropertyName("_Zeta").index};
    auto* subProgram =
        new ShaderLab::SubProgram("Test", 4, reinterpret_cast<const uint8_t*>("code"), 4, &passNames, KeywordBitSet());
    // The slot set here has to reach the GPU program's back end slots. The channel mask starts at
    // 1 and must end at 5, bits 0 and 2, as the device reports.
    subProgram->m_VertexInputs[0] = 3;
    subProgram->SetChannelMask(1);
    subProgram->EnsureGpuProgram();
    ASSERT_NE(subProgram->GetGpuProgram(), nullptr);
    EXPECT_EQ(subProgram->GetGpuProgram()->m_BackEndSlots[0], 3);
    EXPECT_EQ(subProgram->GetChannelMask(), 5);
    EXPECT_EQ(m_Device.m_LastSource, "code");
    EXPECT_EQ(subProgram->GetParameters().Textures().size(), 1u);
    // Name indices depend on interning order, so the expected list is sorted by index: the
    // creation has to leave the pass's names merged and in that order.
    std::vector<int32_t> expected = {FastPropertyName("_Zeta").index, FastPropertyName("_MainTex").index};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(passNames, expected);
    // A second call finds the program already made, so the device's count stays at 1.
    subProgram->EnsureGpuProgram();
    EXPECT_EQ(m_Device.m_Created.load(), 1u);
    // This subprogram was never added to a Program, so the fixture's TearDown does not reach it.
    ShaderLab::DestroySubProgram(subProgram);
}

TEST_F(ShaderProgramTest, LookupsSearchMaterialThenGlobalThenBuiltinValues)
{
    ShaderPropertySheet material;
    ShaderPropertySheet global;
    material.SetFloat(FastPropertyName("_Both"), 0, 1.0f);
    global.SetFloat(FastPropertyName("_Both"), 0, 2.0f);
    global.SetFloat(FastPropertyName("_Global"), 0, 3.0f);
    struct
    {
        const char* name;
        float value;
        int32_t source;
    } const cases[] = {
        {"_Both", 1.0f, kParameterFromMaterial},
        {"_Global", 3.0f, kParameterFromGlobal},
        {"_Missing", 0.0f, kParameterNotFound},
    };
    for (const auto& entry : cases)
    {
        const ParameterValue value = LookupFloatParameter(&material, &global, FastPropertyName(entry.name));
        EXPECT_EQ(value.source, entry.source) << entry.name;
        // Read for the missing name too: a failed lookup must still point at a readable value,
        // here 0.
        EXPECT_EQ(*static_cast<const float*>(value.value), entry.value) << entry.name;
    }
    // A default-constructed name has its own result, distinct from a set name that neither sheet
    // nor builtin holds.
    EXPECT_EQ(LookupFloatParameter(&material, &global, FastPropertyName()).source, kParameterUnsetName);

    // For a time t the vector is t/20, t, 2t, 3t, so 10 gives 0.5, 10, 20, 30.
    SetBuiltinTimeParameters(10.0);
    const ParameterValue time = LookupVectorParameter(&material, &global, FastPropertyName("_Time"));
    ASSERT_EQ(time.source, kParameterFromBuiltin);
    const float* values = static_cast<const float*>(time.value);
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{0.5f, 10.0f, 20.0f, 30.0f}));
}

TEST_F(ShaderProgramTest, ACubeRequestSkipsA2DTextureAndEndsAtTheDefaultCube)
{
    ShaderPropertySheet material;
    TexturePropertyValue flat;
    flat.textureID = 77;
    flat.dimension = 2;
    material.SetTextureValue(FastPropertyName("_Env"), flat);

    // The last argument is the wanted dimension: 1 takes any texture, so the 2D one is accepted,
    // while 4 below asks for a cube and passes it over.
    const ParameterValue any = LookupTextureParameter(&material, nullptr, FastPropertyName("_Env"), 1);
    EXPECT_EQ(any.source, kParameterFromMaterial);
    EXPECT_EQ(ResolveTextureBinding(any, 3, 4).textureID, 77);

    const ParameterValue cube = LookupTextureParameter(&material, nullptr, FastPropertyName("_Env"), 4);
    EXPECT_EQ(cube.source, kParameterNotFound);
    TexturePropertyValue fallback;
    std::memcpy(&fallback, cube.value, sizeof(fallback));
    EXPECT_EQ(fallback.dimension, 4);
    // The 3 and 4 here are the texture unit and the sampler; this 4 is not the cube dimension.
    const TextureBinding binding = ResolveTextureBinding(cube, 3, 4);
    EXPECT_EQ(binding.unit, 3);
    EXPECT_EQ(binding.sampler, 4);
    EXPECT_EQ(binding.textureID, 0);
}
} // namespace

namespace
{
// A texture property left unset resolves to the builtin default of its
// dimension once the builtin textures exist, never to ID 0.
TEST_F(ShaderProgramTest, AnUnsetTextureBindsTheBuiltinDefaultOfItsDimension)
{
    EnsureObjectModelForTests();
    ASSERT_TRUE(BuiltinTextureSet::Create());
    const TextureID flat = GetDefaultTextureID(2);
    // With a default of 0 the cases below could not tell a substituted texture from an unset one.
    ASSERT_NE(flat, 0);

    ShaderPropertySheet material;
    TexturePropertyValue unset;
    unset.dimension = 2;
    material.SetTextureValue(FastPropertyName("_MainTex"), unset);
    // Built by hand, without a lookup, to give the binding a found value whose ID is 0. It points
    // at the local record, which must outlive it.
    ParameterValue stored;
    stored.value = &unset;
    stored.source = kParameterFromMaterial;
    const struct
    {
        const char* name;
        ParameterValue value;
        TextureID expected;
    } cases[] = {
        {"ValueHoldingIDZero", stored, flat},
        {"MissingAny", LookupTextureParameter(&material, nullptr, FastPropertyName("_Missing"), 1), flat},
        {"Unset2D", LookupTextureParameter(&material, nullptr, FastPropertyName("_MainTex"), 2), flat},
        // This program registers no cube map class: the cube default stays
        // empty.
        {"MissingCube", LookupTextureParameter(&material, nullptr, FastPropertyName("_Missing"), 4), 0},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(ResolveTextureBinding(entry.value, 1, 2).textureID, entry.expected) << entry.name;
    // The record the "any" lookup ends at keeps ID 0: only the binding
    // substitutes the 2D default.
    TexturePropertyValue any;
    std::memcpy(&any, cases[1].value.value, sizeof(any));
    EXPECT_EQ(any.textureID, 0);
    EXPECT_EQ(cases[1].value.source, kParameterNotFound);

    // The same stored value now binds 0, so the default is fetched at each resolve and not kept in
    // the value.
    BuiltinTextureSet::Destroy();
    EXPECT_EQ(ResolveTextureBinding(stored, 1, 2).textureID, 0);
}
} // namespace
