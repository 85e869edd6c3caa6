/*
 * Checks that a texture property in a ShaderPropertySheet stays in step with three vectors named
 * after it: the property name plus _ST, _TexelSize or _HDR. Most tests fill a fresh sheet through
 * the texture setters, then read the vectors back by full name, so a setter that wrote to the
 * wrong slot is noticed. The texture value also carries an index for its scale and offset vector,
 * and several tests make that index stale, absent or out of range. In those cases the sheet has to
 * find the vector again by name. The fixture needs the property name table to exist before any
 * FastPropertyName is built.
 */
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"

namespace
{
class SheetTexturesTest : public TextureDeviceFixture
{
protected:
    // The table is created only when absent, so tests that run in the same process share one table
    // and name indices made earlier stay usable.
    void SetUp() override
    {
        TextureDeviceFixture::SetUp();
        if (!IsPropertyNameTableCreated())
            InitPropertyNameTable();
    }

    // Reaches the vector through the texture value and a suffix, the route that VectorByName
    // leaves out. A failed lookup gives an empty vector, which can't equal an expected set of four
    // numbers.
    static std::vector<float> Aux(const ShaderPropertySheet& sheet, const char* name, const char* suffix)
    {
        // No test expects -9, so a call that reports success without writing still shows up as a
        // mismatch.
        float out[4] = {-9, -9, -9, -9};
        if (!sheet.GetTextureAuxiliary(sheet.FindTextureValueOffset(FastPropertyName(name)), suffix, out))
            return {};
        return {out[0], out[1], out[2], out[3]};
    }
    // The vector looked up by its full name, independent of the stored index.
    static std::vector<float> VectorByName(const ShaderPropertySheet& sheet, const char* name)
    {
        const int32_t index = sheet.FindProperty(FastPropertyName(name), kShaderPropVector);
        if (index < 0)
            return {};
        float out[4];
        sheet.GetVector(index, out);
        return {out[0], out[1], out[2], out[3]};
    }
};

TEST_F(SheetTexturesTest, NewTexturePropertiesOwnTheirThreeAuxiliaryVectors)
{
    ShaderPropertySheet sheet;
    sheet.GetOrAddTextureProperty(FastPropertyName("_MainTex"));
    // Scale (1, 1) and offset (0, 0) come first and last in the vector, so the default leaves
    // texture coordinates unchanged.
    EXPECT_EQ(VectorByName(sheet, "_MainTex_ST"), (std::vector<float>{1, 1, 0, 0}));
    EXPECT_EQ(VectorByName(sheet, "_MainTex_TexelSize"), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(VectorByName(sheet, "_MainTex_HDR"), (std::vector<float>{1, 1, 0, 0}));
    const int32_t index = sheet.FindProperty(FastPropertyName("_MainTex_ST"), kShaderPropVector);
    // Bit 31 of the descriptor must be set on an auxiliary vector. The copying test checks the
    // same bit on a vector that came from another sheet.
    EXPECT_NE(sheet.DescriptorAt(index) & (1u << 31), 0u);
    const TexturePropertyValue value =
        sheet.GetTextureValue(sheet.FindTextureValueOffset(FastPropertyName("_MainTex")));
    // No declaration was passed, so the value holds texture 0, declared dimension 1 and -1 in
    // place of a default texture name.
    EXPECT_EQ(value.textureID, 0);
    EXPECT_EQ(value.declaredDimension, 1);
    EXPECT_EQ(value.defaultTextureName, -1);
}

TEST_F(SheetTexturesTest, AuxiliaryVectorsAreStillFoundAfterFloatsMoveTheVectorGroup)
{
    ShaderPropertySheet sheet;
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    texture->m_Width = 32;
    texture->m_Height = 16;
    // The order matters: the texture and its vectors go in before the two floats, so a position
    // remembered now can be out of date by the time the scale is written.
    sheet.SetTexture(FastPropertyName("_A"), texture);
    sheet.SetFloat(FastPropertyName("_F1"), 0, 1.0f);
    sheet.SetFloat(FastPropertyName("_F2"), 0, 2.0f);
    const float scale[2] = {2, 3};
    const float offset[2] = {0.25f, 0.5f};
    sheet.SetTextureScaleOffset(FastPropertyName("_A"), scale, offset);
    EXPECT_EQ(VectorByName(sheet, "_A_ST"), (std::vector<float>{2, 3, 0.25f, 0.5f}));
    // Both routes must agree. If only the lookup by name gave the new values, the index kept with
    // the texture would be pointing elsewhere.
    EXPECT_EQ(Aux(sheet, "_A", "_ST"), (std::vector<float>{2, 3, 0.25f, 0.5f}));
    EXPECT_EQ(Aux(sheet, "_A", "_TexelSize"), (std::vector<float>{1, 1, 32, 16}));
    // Components count through scale x, scale y, offset x, offset y. Component 3 is therefore
    // offset y: 0.5 becomes 7 and the other three keep their values.
    sheet.SetTextureScaleOffsetComponent(FastPropertyName("_A"), 3, 7.0f);
    EXPECT_EQ(VectorByName(sheet, "_A_ST"), (std::vector<float>{2, 3, 0.25f, 7.0f}));
}

TEST_F(SheetTexturesTest, SetTextureStoresIdentityDimensionAndSizes)
{
    ShaderPropertySheet sheet;
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    texture->m_Width = 8;
    texture->m_Height = 4;
    sheet.SetTexture(FastPropertyName("_MainTex"), texture);
    const TexturePropertyValue value =
        sheet.GetTextureValue(sheet.FindTextureValueOffset(FastPropertyName("_MainTex")));
    EXPECT_EQ(value.textureID, texture->GetTextureID());
    EXPECT_EQ(value.dimension, kTexDim2D);
    EXPECT_EQ(VectorByName(sheet, "_MainTex_TexelSize"), (std::vector<float>{1, 1, 8, 4}));

    // Assigning null keeps the property but empties it: its offset can still be looked up, while
    // identity, dimension and texel size go back to their defaults.
    sheet.SetTexture(FastPropertyName("_MainTex"), nullptr);
    const TexturePropertyValue cleared =
        sheet.GetTextureValue(sheet.FindTextureValueOffset(FastPropertyName("_MainTex")));
    EXPECT_EQ(cleared.textureID, 0);
    EXPECT_EQ(cleared.dimension, 0);
    EXPECT_EQ(VectorByName(sheet, "_MainTex_TexelSize"), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(SheetTexturesTest, MismatchedDimensionIsLoggedAndStoredAnyway)
{
    ShaderPropertySheet sheet;
    const TexturePropertyDeclaration cube{kTexDimCube, "white"};
    sheet.AddTextureProperty(FastPropertyName("_Cube"), &cube);
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    // Capture starts just before the assignment, so the count of one belongs to SetTexture and not
    // to the set-up above.
    ScopedLogCapture log;
    sheet.SetTexture(FastPropertyName("_Cube"), texture);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match");
    const TexturePropertyValue value = sheet.GetTextureValue(sheet.FindTextureValueOffset(FastPropertyName("_Cube")));
    // The error is only a report. The 2D texture is stored in the cube property all the same, and
    // the declared default name survives the assignment.
    EXPECT_EQ(value.textureID, texture->GetTextureID());
    EXPECT_EQ(value.defaultTextureName, FastPropertyName("white").index);

    // Neither clearing the cube property nor putting a 2D texture into a kTexDimAny property may
    // log, so the count below is still the one from the mismatch.
    sheet.SetTexture(FastPropertyName("_Cube"), nullptr);
    const TexturePropertyDeclaration any{kTexDimAny, nullptr};
    sheet.AddTextureProperty(FastPropertyName("_Any"), &any);
    sheet.SetTexture(FastPropertyName("_Any"), texture);
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(SheetTexturesTest, ScaleAndOffsetSnapOnlyAsPairs)
{
    ShaderPropertySheet sheet;
    const float nearOne[2] = {1.0000005f, 1.0f};
    const float zero[2] = {0.0000005f, 0.0f};
    sheet.SetTextureScaleOffset(FastPropertyName("_T"), nearOne, zero);
    EXPECT_EQ(VectorByName(sheet, "_T_ST"), (std::vector<float>{1, 1, 0, 0}));
    // The second scale component is far from 1, so the first must keep its 1.0000005. Vector
    // equality compares floats exactly, which is what tells that value from 1.
    const float mixed[2] = {1.0000005f, 2.0f};
    sheet.SetTextureScaleOffset(FastPropertyName("_T"), mixed, zero);
    EXPECT_EQ(VectorByName(sheet, "_T_ST"), (std::vector<float>{1.0000005f, 2.0f, 0, 0}));
}

TEST_F(SheetTexturesTest, ByIDWithSizeAndFromInfoSetTexelAndHDR)
{
    ShaderPropertySheet sheet;
    // The sizes are passed before their reciprocals but stored after them: 64 x 32 ends up as
    // (1/64, 1/32, 64, 32).
    sheet.SetTextureByIDWithSize(FastPropertyName("_G"), 42, 64, 32, 1.0f / 64, 1.0f / 32);
    EXPECT_EQ(VectorByName(sheet, "_G_TexelSize"), (std::vector<float>{1.0f / 64, 1.0f / 32, 64, 32}));
    EXPECT_EQ(sheet.GetTextureValue(sheet.FindTextureValueOffset(FastPropertyName("_G"))).dimension, kTexDim2D);
    // Texture 0 wins over the 64 x 32 passed with it, and the texel size returns to all ones.
    sheet.SetTextureByIDWithSize(FastPropertyName("_G"), 0, 64, 32, 0, 0);
    EXPECT_EQ(VectorByName(sheet, "_G_TexelSize"), (std::vector<float>{1, 1, 1, 1}));

    TexturePropertyInfo info;
    info.textureID = 7;
    info.dimension = kTexDim2D;
    info.hdrDecode[0] = 5;
    sheet.SetTextureFromInfo(FastPropertyName("_G"), &info);
    EXPECT_EQ(VectorByName(sheet, "_G_HDR"), (std::vector<float>{5, 1, 0, 0}));
    // A null info resets the decode values as well, so the 5 from the previous texture does not
    // linger.
    sheet.SetTextureFromInfo(FastPropertyName("_G"), nullptr);
    EXPECT_EQ(VectorByName(sheet, "_G_HDR"), (std::vector<float>{1, 1, 0, 0}));
}

TEST_F(SheetTexturesTest, CopyingAPropertyBringsItsAuxiliaryVectorsByName)
{
    ShaderPropertySheet source;
    source.SetTextureByID(FastPropertyName("_X"), 9, kTexDim2D, 0);
    const float scale[2] = {4, 4};
    const float offset[2] = {0.5f, 0};
    source.SetTextureScaleOffset(FastPropertyName("_X"), scale, offset);

    ShaderPropertySheet target;
    // This float gives the target a different layout from the source, so a vector index taken over
    // from the source would not fit here.
    target.SetFloat(FastPropertyName("_Before"), 0, 1.0f);
    target.CopyTexturePropertyFrom(source, FastPropertyName("_X"));
    const TexturePropertyValue value = target.GetTextureValue(target.FindTextureValueOffset(FastPropertyName("_X")));
    EXPECT_EQ(value.textureID, 9);
    // The index is -1 after the copy: the vector is present, but its place has yet to be looked
    // up.
    EXPECT_EQ(value.scaleOffsetIndex, -1);
    EXPECT_EQ(VectorByName(target, "_X_ST"), (std::vector<float>{4, 4, 0.5f, 0}));
    const int32_t index = target.FindProperty(FastPropertyName("_X_ST"), kShaderPropVector);
    EXPECT_NE(target.DescriptorAt(index) & (1u << 31), 0u);
    // The next write finds the vector again instead of adding a second one.
    const int32_t before = target.PropertyCount();
    // Scale and offset are swapped on purpose of contrast: the result (0.5, 0, 4, 4) can't be
    // confused with the copied (4, 4, 0.5, 0).
    target.SetTextureScaleOffset(FastPropertyName("_X"), offset, scale);
    EXPECT_EQ(target.PropertyCount(), before);
    EXPECT_EQ(VectorByName(target, "_X_ST"), (std::vector<float>{0.5f, 0, 4, 4}));
}

TEST_F(SheetTexturesTest, ACopiedValueWithForeignIndicesDoesNotWritePastTheVectors)
{
    ShaderPropertySheet sheet;
    TexturePropertyValue value;
    value.textureID = 3;
    // This sheet holds nowhere near 500 vectors. The write below has to reject the index and go by
    // the name _Y_ST instead.
    value.scaleOffsetIndex = 500;
    sheet.SetTextureValue(FastPropertyName("_Y"), value);
    const float scale[2] = {2, 2};
    const float offset[2] = {0, 0};
    sheet.SetTextureScaleOffset(FastPropertyName("_Y"), scale, offset);
    EXPECT_EQ(VectorByName(sheet, "_Y_ST"), (std::vector<float>{2, 2, 0, 0}));
}
} // namespace
