/*
 * Checks the set of small textures built once and bound to shader names on the device: plain
 * colours, lookup tables, dither masks and a default for texture dimensions. Most tests call
 * Create, find a slot by its name, follow the ID in the slot to the texture and compare level 0 of
 * its CPU copy byte for byte. The set is reached through static functions, so its state outlives a
 * single test and the fixture destroys it after each one. Device capabilities have to be set
 * before Create, because they decide which textures and formats are made.
 */
#include "Runtime/graphics/BuiltinTextureSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/SharedTextureData.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"

namespace
{
using BuiltinTexel = std::array<uint8_t, 4>;

// Ties the static set to the life of one test and gives the tests their way from a texture name to
// its bytes: SlotIndex finds the slot, Bound resolves its ID, Bytes copies the pixels and Texel
// picks one of them.
class BuiltinTextureSetTest : public TextureDeviceFixture
{
protected:
    // The set goes first, while the base fixture is still fully up. Without this call the next
    // test would start with a created set, and checks such as a default ID of 0 before Create
    // would fail.
    void TearDown() override
    {
        BuiltinTextureSet::Destroy();
        TextureDeviceFixture::TearDown();
    }
    // The texture a builtin texture name is bound to on the device.
    Texture2D* Bound(const char* name)
    {
        // A slot holds two values: values[0] is the texture ID and values[1] its dimension. Only
        // the ID is followed here, and the cast is to Texture2D, so cube and volume names are
        // checked through their slots directly.
        const BuiltinTextureSlot& slot = m_Device.GetBuiltinState().textures[SlotIndex(name)];
        return ObjectCast<Texture2D>(FindTextureByID(slot.values[0]));
    }
    static int32_t SlotIndex(const char* name)
    {
        for (int32_t i = 0; i < kBuiltinTextureCount; ++i)
        {
            if (std::strcmp(BuiltinTextureName(i), name) == 0)
                return i;
        }
        // ADD_FAILURE marks the test as failed but does not stop it, so a valid index still has to
        // be returned. Checks that follow an unknown name then look at slot 0, and their messages
        // say nothing about the wanted name.
        ADD_FAILURE() << "no builtin texture named " << name;
        return 0;
    }
    // The bytes of level 0 of the texture's CPU copy.
    static std::vector<uint8_t> Bytes(Texture2D& texture)
    {
        const SharedTextureData* store = texture.GetStore();
        // A texture without a CPU copy gives an empty vector, so the size assertion in a caller
        // fails before any byte is indexed.
        if (store == nullptr || store->GetLevelData(0, 0) == nullptr)
            return {};
        const uint8_t* level = store->GetLevelData(0, 0);
        // The size follows the texture's own format: a 4 x 4 texture with four bytes per pixel
        // gives 64 bytes, a 64 x 64 one with a single byte gives 4096.
        const size_t size = static_cast<size_t>(store->GetLevelWidth(0)) *
                            static_cast<size_t>(store->GetLevelHeight(0)) *
                            static_cast<size_t>(GetBytesPerPixel(store->GetFormat()));
        return std::vector<uint8_t>(level, level + size);
    }
    // Meant for formats of four bytes per pixel only. There is no range check, so the caller must
    // have asserted the size first: index 15 reads bytes 60 to 63.
    static BuiltinTexel Texel(const std::vector<uint8_t>& bytes, size_t index)
    {
        return {bytes[4 * index], bytes[4 * index + 1], bytes[4 * index + 2], bytes[4 * index + 3]};
    }
};

TEST(BuiltinTextureSetGeneratorTest, RotationGeneratorStartsWithTheKnownSequence)
{
    // The first two values differ only in their low 11 bits, while the third is far away. The
    // rotation table shows the same pattern: its texels 0 and 1 are equal and texel 2 differs.
    RandomState random = MakeBuiltinRotationRandom();
    EXPECT_EQ(random.Next(), 0x714AC516u);
    EXPECT_EQ(random.Next(), 0x714AC336u);
    EXPECT_EQ(random.Next(), 0x215638C0u);
}

struct AttenuationCase
{
    const char* name;
    // Grows with the square of the distance, with 1 at the light's range: the expected values fall
    // as 1 / (1 + 25 * x), which is an inverse square law only if x is already squared.
    float x;
    float expected;
};
// At 0.5 the divisor is 1 + 25 * 0.5 = 13.5. The fade starts at 0.64, where the divisor is 17 and
// the factor still 1. At 0.82, half way from 0.64 to 1, the divisor is 21.5 and the factor 0.5.
// From 1 on the result is exactly 0.
const AttenuationCase kAttenuationCases[] = {
    {"AtTheLight", 0.0f, 1.0f},
    {"Half", 0.5f, 1.0f / 13.5f},
    {"JustBeforeTheFade", 0.64f, 1.0f / 17.0f},
    {"HalfWayThroughTheFade", 0.82f, 0.5f / 21.5f},
    {"AtTheRange", 1.0f, 0.0f},
    {"BeyondTheRange", 2.0f, 0.0f},
};
class LightAttenuationCurveTest : public testing::TestWithParam<AttenuationCase>
{
};
TEST_P(LightAttenuationCurveTest, FollowsTheInverseSquareLawAndFadesToZero)
{
    EXPECT_NEAR(LightAttenuationCurve(GetParam().x), GetParam().expected, 1e-6f);
}
// The name generator's result becomes part of the test name, so each case name must be unique and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Graphics, LightAttenuationCurveTest, testing::ValuesIn(kAttenuationCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Each plain texture, found through the name it is bound to: every texel and
// the number of mip levels.
struct PlainTextureCase
{
    // The name looked up among the device's slots; objectName is the texture's own name. They
    // differ because several bindings can share one texture.
    const char* binding;
    const char* objectName;
    BuiltinTexel texel;
    int32_t mipCount;
};
// Black and red have alpha 0, not 255. Red is the one with a mip chain: 4 x 4, 2 x 2 and 1 x 1
// make its three levels.
const PlainTextureCase kPlainTextureCases[] = {
    {"white", "VeltoWhite", {255, 255, 255, 255}, 1},
    {"black", "VeltoBlack", {0, 0, 0, 0}, 1},
    {"red", "VeltoRed", {255, 0, 0, 0}, 3},
    {"grey", "VeltoGrey", {127, 127, 127, 127}, 1},
    {"bump", "VeltoNormalMap", {127, 127, 255, 127}, 1},
};
// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one the device fixture already derives from.
class BuiltinPlainTextureTest : public BuiltinTextureSetTest, public testing::WithParamInterface<PlainTextureCase>
{
};
TEST_P(BuiltinPlainTextureTest, HoldsItsColourInEveryTexel)
{
    ASSERT_TRUE(BuiltinTextureSet::Create());
    const PlainTextureCase& c = GetParam();
    Texture2D* texture = Bound(c.binding);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), c.objectName);
    EXPECT_EQ(texture->GetMipmapCount(), c.mipCount);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    const std::vector<uint8_t> bytes = Bytes(*texture);
    // 4 x 4 texels of four bytes. The three levels of the red texture do not change this, since
    // Bytes reads level 0 alone.
    ASSERT_EQ(bytes.size(), 64u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(Texel(bytes, i), c.texel) << i;
}
INSTANTIATE_TEST_SUITE_P(Graphics, BuiltinPlainTextureTest, testing::ValuesIn(kPlainTextureCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.objectName); });

TEST_F(BuiltinTextureSetTest, DefaultsStandInForEachDimensionAndAnyTakesThe2DDefault)
{
    // Before Create a default is the plain ID 0, not an error, so callers may ask at any time.
    EXPECT_EQ(GetDefaultTextureID(2), 0);
    ASSERT_TRUE(BuiltinTextureSet::Create());

    const TextureID flat = GetDefaultTextureID(2);
    Texture2D* fallback = ObjectCast<Texture2D>(FindTextureByID(flat));
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName(), "VeltoDefault2D");
    EXPECT_EQ(fallback->GetDataWidth(), 16);
    const std::vector<uint8_t> bytes = Bytes(*fallback);
    ASSERT_EQ(bytes.size(), 16u * 16u * 4u);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(Texel(bytes, i), (BuiltinTexel{128, 128, 128, 128})) << i;

    EXPECT_EQ(GetDefaultTextureValue(2).textureID, flat);
    EXPECT_EQ(GetDefaultTextureValue(2).dimension, 2);
    // "Any" binds the 2D default, but its record keeps ID 0.
    EXPECT_EQ(GetDefaultTextureID(1), flat);
    EXPECT_EQ(GetDefaultTextureValue(1).textureID, 0);
    EXPECT_EQ(GetDefaultTextureValue(1).dimension, 1);
    // This device has no volumes or arrays; every device has cubes.
    for (int32_t dimension : {0, 3, 5, 6, 7, -1})
        EXPECT_EQ(GetDefaultTextureID(dimension), 0) << dimension;
    const Cubemap* cube = ObjectCast<Cubemap>(FindTextureByID(GetDefaultTextureID(4)));
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "VeltoDefaultCube");
    // Face 5 is the last of the six, so this also shows that the faces after the first were
    // filled.
    EXPECT_EQ(cube->GetStore()->GetLevelData(5, 0)[0], 128);
    EXPECT_EQ(GetDefaultTextureValue(4).textureID, cube->GetTextureID());
    // The two lookups treat an unknown dimension differently: the value lookup falls back to the
    // 2D record, whereas the ID lookup above gives 0 for 7 and -1.
    EXPECT_EQ(GetDefaultTextureValue(42).dimension, 2);

    // Destroy must both delete the textures and clear the recorded IDs. If only the textures went,
    // the lookups would go on handing out an ID that resolves to nothing.
    BuiltinTextureSet::Destroy();
    EXPECT_EQ(GetDefaultTextureID(1), 0);
    EXPECT_EQ(GetDefaultTextureValue(2).textureID, 0);
    EXPECT_EQ(FindTextureByID(flat), nullptr);
}

TEST_F(BuiltinTextureSetTest, RotationTableStartsWithTheGeneratorsFirstTexels)
{
    ASSERT_TRUE(BuiltinTextureSet::Create());
    Texture2D* rotation = Bound("velto_RandomRotation16");
    ASSERT_NE(rotation, nullptr);
    EXPECT_STREQ(rotation->GetName(), "VeltoRandomRotation");
    const std::vector<uint8_t> bytes = Bytes(*rotation);
    ASSERT_EQ(bytes.size(), 16u * 16u * 4u);
    // In these texels the first and last channels are equal and the middle two add up to 255, as
    // in 192 + 63 and 241 + 14.
    EXPECT_EQ(Texel(bytes, 0), (BuiltinTexel{17, 192, 63, 17}));
    EXPECT_EQ(Texel(bytes, 1), (BuiltinTexel{17, 192, 63, 17}));
    EXPECT_EQ(Texel(bytes, 2), (BuiltinTexel{69, 241, 14, 69}));

    // A set made again after Destroy is the same set.
    BuiltinTextureSet::Destroy();
    // The same bytes come back only if the generator starts afresh with each Create; one that kept
    // its state between sets would give a different table.
    ASSERT_TRUE(BuiltinTextureSet::Create());
    EXPECT_EQ(Bytes(*Bound("velto_RandomRotation16")), bytes);
}

TEST_F(BuiltinTextureSetTest, DitherPatternKHasKTexelsSetBelowEightAndKPlusOneFromEight)
{
    ASSERT_TRUE(BuiltinTextureSet::Create());
    Texture2D* mask = Bound("_DitherMaskLOD2D");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetTextureFormat(), static_cast<int32_t>(TextureFormat::Alpha8));
    EXPECT_EQ(mask->GetSettings().m_FilterMode, 0);
    const std::vector<uint8_t> bytes = Bytes(*mask);
    ASSERT_EQ(bytes.size(), 256u);
    for (int32_t k = 0; k < 16; ++k)
    {
        int32_t set = 0;
        for (int32_t j = 0; j < 16; ++j)
        {
            // The 16 texels of a pattern lie next to each other, so pattern 8 is bytes 128 to 143.
            const uint8_t value = bytes[static_cast<size_t>(16 * k + j)];
            EXPECT_TRUE(value == 0 || value == 255) << k << " " << j;
            set += value == 255 ? 1 : 0;
        }
        // A count of 8 is skipped so that the last pattern can be full: pattern 0 sets none, 7
        // sets 7, 8 sets 9 and 15 sets all 16.
        EXPECT_EQ(set, k <= 7 ? k : k + 1) << "pattern " << k;
    }
}

// The two lookups take 16 bits where the device has R16, 8 bits otherwise,
// and hold the same curves.
struct LookupFormatCase
{
    const char* name;
    bool r16;
    TextureFormat format;
    // The largest value the format stores, which is what a curve value of 1 becomes.
    float scale;
};
const LookupFormatCase kLookupFormatCases[] = {
    {"WithR16", true, TextureFormat::R16, 65535.0f},
    {"WithoutR16", false, TextureFormat::Alpha8, 255.0f},
};
class BuiltinLookupFormatTest : public BuiltinTextureSetTest, public testing::WithParamInterface<LookupFormatCase>
{
};
TEST_P(BuiltinLookupFormatTest, AttenuationAndSpecularLookupsFollowTheDevice)
{
    const LookupFormatCase& c = GetParam();
    // Set for both cases, so neither relies on the fixture's default, and before Create, which
    // picks the format from it.
    GetGraphicsCaps().textureFormatSupported[static_cast<int32_t>(TextureFormat::R16)] = c.r16;
    ASSERT_TRUE(BuiltinTextureSet::Create());
    Texture2D* attenuation = GetBuiltinAttenuationTexture();
    ASSERT_NE(attenuation, nullptr);
    EXPECT_STREQ(attenuation->GetName(), "VeltoAttenuation");
    EXPECT_EQ(attenuation->GetTextureFormat(), static_cast<int32_t>(c.format));
    EXPECT_EQ(attenuation->GetSettings().m_WrapMode, 1);
    Texture2D* specular = Bound("velto_NHxRoughness");
    ASSERT_NE(specular, nullptr);
    EXPECT_EQ(specular->GetTextureFormat(), static_cast<int32_t>(c.format));
    EXPECT_EQ(specular->GetDataWidth(), 256);
    EXPECT_EQ(specular->GetDataHeight(), 64);

    const std::vector<uint8_t> bytes = Bytes(*attenuation);
    const auto sample = [&](int32_t x)
    {
        if (!c.r16)
            return static_cast<float>(bytes[static_cast<size_t>(x)]);
        uint16_t value = 0;
        // The bytes have no 16-bit alignment guarantee, so the value is copied out instead of read
        // through a cast pointer.
        std::memcpy(&value, &bytes[2 * static_cast<size_t>(x)], sizeof(value));
        return static_cast<float>(value);
    };
    // Comes before the first call of sample, which indexes without a check.
    ASSERT_EQ(bytes.size(), 1024u * (c.r16 ? 2u : 1u));
    EXPECT_EQ(sample(0), c.scale);
    // Texel 512 of 1024 is the curve at 0.5, rounded to nearest. In 16 bits 65535 / 13.5 is 4854.4
    // and gives 4854; in 8 bits 255 / 13.5 is 18.9 and gives 19.
    EXPECT_EQ(sample(512), std::trunc(c.scale / 13.5f + 0.5f));
    EXPECT_EQ(sample(1023), 0.0f);
    // Smooth and falling: no step up anywhere along the ramp.
    for (int32_t x = 1; x < 1024; ++x)
        ASSERT_LE(sample(x), sample(x - 1)) << x;
}
INSTANTIATE_TEST_SUITE_P(Graphics, BuiltinLookupFormatTest, testing::ValuesIn(kLookupFormatCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BuiltinTextureSetTest, BindsTheNamesAndLeavesTheVolumeNameEmptyWithoutVolumes)
{
    ASSERT_TRUE(BuiltinTextureSet::Create());
    const struct
    {
        const char* binding;
        const char* objectName;
    } kBound[] = {{"gray", "VeltoGrey"},
                  {"grayscaleRamp", "VeltoGrayscaleRamp"},
                  {"greyscaleRamp", "VeltoGrayscaleRamp"},
                  {"lightmap", "VeltoBlack"},
                  {"velto_Lightmap", "VeltoBlack"},
                  {"velto_LightmapInd", "VeltoBlack"},
                  {"velto_ShadowMask", "VeltoWhite"},
                  {"velto_DynamicLightmap", "VeltoBlack"},
                  {"velto_DynamicDirectionality", "VeltoBlack"},
                  {"velto_DynamicNormal", "VeltoBlack"}};
    for (const auto& entry : kBound)
    {
        Texture2D* texture = Bound(entry.binding);
        ASSERT_NE(texture, nullptr) << entry.binding;
        EXPECT_STREQ(texture->GetName(), entry.objectName) << entry.binding;
        EXPECT_EQ(m_Device.GetBuiltinState().textures[SlotIndex(entry.binding)].values[1], kTexDim2D);
    }
    for (const char* cubeName : {"blackCube", "velto_SpecCube0"})
    {
        const BuiltinTextureSlot& slot = m_Device.GetBuiltinState().textures[SlotIndex(cubeName)];
        // The slot is compared by ID because Bound casts to Texture2D and these names hold a
        // cubemap.
        EXPECT_EQ(slot.values[0], GetBuiltinBlackCubeTextureID()) << cubeName;
        EXPECT_EQ(slot.values[1], kTexDimCube) << cubeName;
    }
    const Cubemap* blackCube = GetBuiltinBlackCubeTexture();
    ASSERT_NE(blackCube, nullptr);
    EXPECT_STREQ(blackCube->GetName(), "VeltoBlackCube");
    EXPECT_EQ(blackCube->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(blackCube->GetStore()->GetLevelData(3, 0)[3], 0);
    for (const char* empty : {"_DitherMaskLOD", "velto_SpecCube1"})
    {
        const BuiltinTextureSlot& slot = m_Device.GetBuiltinState().textures[SlotIndex(empty)];
        EXPECT_EQ(slot.values[0], 0) << empty;
        // An empty slot has no dimension either, so it never claims to be a volume or a cube while
        // its ID is 0.
        EXPECT_EQ(slot.values[1], kTexDimNone) << empty;
    }
    EXPECT_EQ(GetBuiltinBlackTextureID(), Bound("black")->GetTextureID());
    Texture2D* halo = GetBuiltinHaloTexture();
    ASSERT_NE(halo, nullptr);
    const std::vector<uint8_t> bytes = Bytes(*halo);
    ASSERT_EQ(bytes.size(), 64u * 64u);
    // The halo has one byte per pixel, so row 32, column 32 is byte 2080. The middle is full and
    // the corner is zero.
    EXPECT_EQ(bytes[32 * 64 + 32], 255);
    EXPECT_EQ(bytes[0], 0);
}

TEST_F(BuiltinTextureSetTest, TheSplashScreensWhiteTextureIsTheSetsOne)
{
    // White is the one texture made on request before the set exists. Asking for it does not count
    // as creating the set, and the black getter still returns null.
    Texture2D* early = GetBuiltinWhiteTexture();
    ASSERT_NE(early, nullptr);
    EXPECT_STREQ(early->GetName(), "VeltoWhite");
    EXPECT_FALSE(BuiltinTextureSet::IsCreated());
    EXPECT_EQ(GetBuiltinBlackTexture(), nullptr);

    ASSERT_TRUE(BuiltinTextureSet::Create());
    // Create takes over the early texture instead of making a second one, so a pointer obtained
    // before it stays valid.
    EXPECT_EQ(GetBuiltinWhiteTexture(), early);
    EXPECT_EQ(Bound("white"), early);
    EXPECT_EQ(Bound("velto_ShadowMask"), early);

    // Later calls keep the set as it is.
    const TextureID black = GetBuiltinBlackTextureID();
    ASSERT_TRUE(BuiltinTextureSet::Create());
    EXPECT_EQ(GetBuiltinBlackTextureID(), black);
    EXPECT_EQ(GetBuiltinWhiteTexture(), early);
}

TEST_F(BuiltinTextureSetTest, WithoutADeviceNothingIsMadeUntilOneExists)
{
    SetCurrentGfxDevice(nullptr);
    EXPECT_FALSE(BuiltinTextureSet::Create());
    EXPECT_FALSE(BuiltinTextureSet::IsCreated());
    EXPECT_EQ(GetBuiltinWhiteTexture(), nullptr);
    EXPECT_EQ(GetDefaultTextureID(2), 0);

    // The failed attempt must leave nothing behind that blocks a later one. The device is also put
    // back here for the rest of the test and its teardown.
    SetCurrentGfxDevice(&m_Device);
    EXPECT_TRUE(BuiltinTextureSet::Create());
    EXPECT_NE(GetDefaultTextureID(2), 0);
}

// The shutdown deletes every object; a second start in the same process must
// find a whole set again, not IDs of textures that are gone.
TEST_F(BuiltinTextureSetTest, ASetDestroyedBehindItsBackIsMadeAgain)
{
    ASSERT_TRUE(BuiltinTextureSet::Create());
    const TextureID firstDefault = GetDefaultTextureID(2);
    // The objects are deleted directly, without BuiltinTextureSet::Destroy, so the set still
    // records their IDs.
    DestroyObject(Bound("black"));
    DestroyObject(GetBuiltinWhiteTexture());

    Texture2D* white = GetBuiltinWhiteTexture();
    ASSERT_NE(white, nullptr);
    // The getter has to bind the new texture as well as make it; otherwise the slot would keep the
    // ID of the deleted one.
    EXPECT_EQ(Bound("white"), white);

    // White is alive again by now, so Create has to notice the loss from black and cannot judge
    // the set by white alone.
    ASSERT_TRUE(BuiltinTextureSet::Create());
    ASSERT_NE(Bound("black"), nullptr);
    EXPECT_STREQ(Bound("black")->GetName(), "VeltoBlack");
    // The 2D default was never deleted by the test, yet its ID changes: the whole set is made
    // anew, and the old default is deleted with it instead of being left over.
    EXPECT_NE(GetDefaultTextureID(2), firstDefault);
    EXPECT_NE(FindTextureByID(GetDefaultTextureID(2)), nullptr);
    EXPECT_EQ(FindTextureByID(firstDefault), nullptr);
}
} // namespace

// A device with volumes and arrays gets their grey defaults and the volume
// dither mask, whose depth planes are the 2D mask's patterns.
TEST_F(BuiltinTextureSetTest, VolumeAndArrayDefaultsExistWhereTheDeviceHasThem)
{
    // A reference to the shared capabilities, changed before Create so that it sees a device with
    // volumes and arrays.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.texture3DSupported = true;
    caps.texture2DArraySupported = true;
    caps.cubemapArraySupported = true;
    caps.maxTextureArraySlices = 64;
    ASSERT_TRUE(BuiltinTextureSet::Create());
    const auto* volume = ObjectCast<Texture3D>(FindTextureByID(GetDefaultTextureID(3)));
    const auto* array = ObjectCast<Texture2DArray>(FindTextureByID(GetDefaultTextureID(5)));
    const auto* cubes = ObjectCast<CubemapArray>(FindTextureByID(GetDefaultTextureID(6)));
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(array, nullptr);
    ASSERT_NE(cubes, nullptr);
    EXPECT_STREQ(volume->GetName(), "VeltoDefault3D");
    EXPECT_STREQ(array->GetName(), "VeltoDefault2DArray");
    EXPECT_STREQ(cubes->GetName(), "VeltoDefaultCubeArray");
    EXPECT_EQ(volume->GetData()[3], 128);
    EXPECT_EQ(array->GetData()[3], 128);
    // One cube of six faces with a single four-byte texel each: 6 * 4 = 24. Byte 23 is therefore
    // the last channel of the last face.
    ASSERT_EQ(cubes->GetDataSize(), 24u);
    EXPECT_EQ(cubes->GetData()[23], 128);
    EXPECT_EQ(GetDefaultTextureValue(6).dimension, 6);

    const BuiltinTextureSlot& slot = m_Device.GetBuiltinState().textures[SlotIndex("_DitherMaskLOD")];
    EXPECT_EQ(slot.values[1], kTexDim3D);
    const auto* mask = ObjectCast<Texture3D>(FindTextureByID(slot.values[0]));
    ASSERT_NE(mask, nullptr);
    EXPECT_STREQ(mask->GetName(), "VeltoDitherMask3D");
    ASSERT_EQ(mask->GetDataSize(), 256u);
    const std::vector<uint8_t> patterns = Bytes(*Bound("_DitherMaskLOD2D"));
    // Equal bytes in the same order mean that depth plane k is pattern k, so the counts checked
    // for the 2D mask hold for the volume too.
    EXPECT_EQ(std::vector<uint8_t>(mask->GetData(), mask->GetData() + 256), patterns);
}
