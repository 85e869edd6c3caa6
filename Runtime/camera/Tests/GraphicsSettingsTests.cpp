/*
 * Checks how the graphics settings are stored, read back, looked up, reset and used at graphics
 * start-up. The tests change the fixture's object from Settings(). The two storage tests write it
 * to bytes and read these into a second object, which they destroy themselves, so a value in the
 * copy can only come from the bytes or from the read code.
 */
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/ShaderVariantCollection.h"

namespace
{
using GraphicsSettingsTest = CameraFixture;

const TestClassRegistration s_RegisterPreloadedCollectionClass([] { ShaderVariantCollection::RegisterClass(); });

// The object's own bytes: eight built-in settings of (int32 mode, 12-byte
// PPtr), two empty vectors, two PPtrs, the sort mode and axis, three tier
// blocks of 3 x int32 + 3 bytes padded to 16, and two flag bytes padded to 4.
TEST_F(GraphicsSettingsTest, BinaryLayoutPadsTierBlocksAndUsesTwelveBytePointers)
{
    GraphicsSettings& settings = Settings();
    // Values are set in two tiers and in the trailing flags, so a padding error in an earlier
    // block shifts what is read back.
    settings.m_TierSettings[0].renderingPath = 3;
    settings.m_TierSettings[0].useHDR = true;
    settings.m_TierSettings[1].hdrMode = 2;
    settings.m_LightsUseColorTemperature = true;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { settings.Transfer(transfer); });
    // 128 + 8 + 24 + 16 + 48 + 4 = 228 bytes.
    const size_t expected = 8 * 16 + 4 + 4 + 12 + 12 + 4 + 12 + 3 * 16 + 4;
    EXPECT_EQ(bytes.size(), expected);

    GraphicsSettings* copy = NewTestObject<GraphicsSettings>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    EXPECT_EQ(copy->m_TierSettings[0].renderingPath, 3);
    EXPECT_TRUE(copy->m_TierSettings[0].useHDR);
    EXPECT_EQ(copy->m_TierSettings[1].hdrMode, 2);
    EXPECT_TRUE(copy->m_LightsUseColorTemperature);
    // Left unset on purpose: it shows that the two neighbouring flag bytes are not swapped.
    EXPECT_FALSE(copy->m_LightsUseLinearIntensity);
    DestroyObject(copy);
}

TEST_F(GraphicsSettingsTest, TolerantReadOfVersionTenClearsTheLightFlags)
{
    GraphicsSettings& settings = Settings();
    settings.m_LightsUseLinearIntensity = true;
    settings.m_LightsUseColorTemperature = true;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { settings.Transfer(transfer); });
    TypeTree tree;
    // The tolerant read needs a tree describing the stored bytes. Running the same Transfer()
    // through the builder keeps the tree in step with the writer.
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    settings.Transfer(builder);

    for (int16_t version : {int16_t(10), int16_t(12)})
    {
        // Only the version in the tree changes while the bytes stay the same with both flags set.
        // The difference between the two rounds thus comes from the version alone: 10 clears the
        // flags, 12 keeps them.
        const_cast<TypeTreeEntry&>(tree.Root().Entry()).m_Version = version;
        GraphicsSettings* copy = NewTestObject<GraphicsSettings>();
        ASSERT_TRUE(
            ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { copy->Transfer(transfer); }));
        EXPECT_EQ(copy->m_LightsUseLinearIntensity, version > 10) << version;
        EXPECT_EQ(copy->m_LightsUseColorTemperature, version > 10) << version;
        DestroyObject(copy);
    }
}

TEST_F(GraphicsSettingsTest, BuiltinShaderTypesMapToTheirSettings)
{
    GraphicsSettings& settings = Settings();
    EXPECT_EQ(&settings.GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred), &settings.m_LegacyDeferred);
    EXPECT_EQ(&settings.GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows), &settings.m_ScreenSpaceShadows);
    EXPECT_EQ(&settings.GetBuiltinShaderSettings(kBuiltinShaderLensFlare), &settings.m_LensFlare);
    // A type without a setting of its own, above the range or negative, falls back to the deferred
    // setting.
    EXPECT_EQ(&settings.GetBuiltinShaderSettings(9), &settings.m_Deferred);
    EXPECT_EQ(&settings.GetBuiltinShaderSettings(-1), &settings.m_Deferred);
}

TEST_F(GraphicsSettingsTest, ResetKeepsShadersAndAlwaysIncludedList)
{
    GraphicsSettings& settings = Settings();
    settings.m_Deferred.m_Mode = 0;
    // The ids need not name real objects, because only the stored references are compared.
    settings.m_Deferred.m_Shader = PPtr<Shader>(42);
    settings.m_AlwaysIncludedShaders.push_back(PPtr<Shader>(7));
    settings.m_PreloadedShaders.push_back(ShaderVariantCollectionRef{8});
    settings.m_TransparencySortMode = 3;
    settings.m_TierSettings[2].useHDR = true;
    // Modes, sorting and tiers go back to their defaults and the preloaded list is emptied, while
    // the shader reference and the always-included list survive.
    settings.Reset();
    EXPECT_EQ(settings.m_Deferred.m_Mode, 1);
    EXPECT_EQ(settings.m_Deferred.m_Shader.GetInstanceID(), 42);
    EXPECT_EQ(settings.m_AlwaysIncludedShaders.size(), 1u);
    EXPECT_TRUE(settings.m_PreloadedShaders.empty());
    EXPECT_EQ(settings.m_TransparencySortMode, 0);
    EXPECT_FALSE(settings.m_TierSettings[2].useHDR);
    EXPECT_EQ(settings.m_TransparencySortAxis.z, 1.0f);
}
// Graphics start-up warms each preloaded collection in list order; an entry
// naming no collection is skipped.
TEST_F(GraphicsSettingsTest, StartUpWarmsThePreloadedCollectionsAndSkipsWhatIsNotOne)
{
    GraphicsSettings& settings = Settings();
    auto* collection = NewTestObject<ShaderVariantCollection>();
    // This id names no collection. It stands first, so the warm-up has to get past it to reach the
    // real one.
    settings.m_PreloadedShaders.push_back(ShaderVariantCollectionRef{0x7ffff0f1});
    settings.m_PreloadedShaders.push_back(ShaderVariantCollectionRef{collection->GetInstanceID()});
    EXPECT_FALSE(collection->IsWarmedUp());
    WarmUpPreloadedShaders();
    EXPECT_TRUE(collection->IsWarmedUp());
    DestroyObject(collection);
}
} // namespace
