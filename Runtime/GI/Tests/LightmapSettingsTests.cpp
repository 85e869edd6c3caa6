/*
 * Checks how the light maps and GI systems of several scenes share one settings manager, what that
 * manager publishes for rendering, and how its stored form is read back. The base fixture puts a
 * manager into the manager table, and the static scene calls, which take no manager argument, act
 * on it. Most merge tests load a scene with five maps and then a second one with three, and
 * compare the indices on the renderers with the merged lists. The stored-form tests write a
 * manager to bytes and read it through several readers, sometimes under an older version number.
 * The fixture owns the managers, textures and probes that the tests create.
 */
#include "Runtime/GI/LightmapSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/GI/LightmapSettingsTransfer.h"
#include "Runtime/GI/Tests/GITestDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/PostLoadQueue.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"

namespace
{
const TestClassRegistration s_LightmapSettingsClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        LightProbes::RegisterClass();
        LightmapSettings::RegisterClass();
    });

// The two handles differ from each other and from the 99 that the unload cases use for a scene
// that was never loaded.
constexpr int32_t kLightmapFirstScene = 11;
constexpr int32_t kLightmapSecondScene = 12;

// Assigns no textures. Tests about merging look only at counts and indices, and the one that
// checks textures fills in the fields it needs.
dynamic_array<LightmapData> LightmapSets(size_t count)
{
    dynamic_array<LightmapData> sets;
    sets.Resize(count);
    return sets;
}

// Builds a mapping in which atlas, system and renderer correspond one to one. With (2, 900),
// system 0 covers renderer 900 and system 1 covers renderer 901, each with an atlas of its own.
EnlightenSceneMapping LightmapMappingWithAtlases(int32_t atlasCount, int32_t firstRendererID)
{
    EnlightenSceneMapping mapping;
    for (int32_t a = 0; a < atlasCount; ++a)
    {
        EnlightenSystemInformation system;
        // rendererIndex and rendererSize describe a half-open range in m_Renderers, so system a
        // covers a..a+1. Both arrays grow by one per pass, which keeps the range in bounds.
        system.rendererIndex = uint32_t(a);
        system.rendererSize = 1;
        system.atlasIndex = a;
        system.inputSystemHash.hash1 = uint64_t(firstRendererID + a);
        mapping.m_Systems.PushBack(system);
        EnlightenRendererInformation renderer;
        renderer.renderer = firstRendererID + a;
        // System numbers start at 0 in every mapping built here, whatever the renderer IDs are.
        // They are positions in this mapping's own m_Systems.
        renderer.systemId = a;
        mapping.m_Renderers.PushBack(renderer);
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = a;
        mapping.m_SystemAtlases.PushBack(atlas);
    }
    // The arrays were filled directly, so the lookup is rebuilt once they are complete and before
    // anyone calls FindRenderer.
    mapping.RebuildRendererLookup();
    return mapping;
}

// The active scene's manager in slot 27 over a recording device with the
// builtin textures, and the renderers of a second, additively loaded scene.
class LightmapSettingsTest : public RenderersFixture
{
protected:
    void SetUp() override
    {
        RenderersFixture::SetUp();
        m_Graphics.Install();
        m_Current = NewManager();
        // OnSceneLoaded and OnSceneUnloaded get no manager from the tests. Filling this slot is
        // what makes m_Current the one they change.
        SetManagerInTable(kLightmapSettingsSlot, m_Current);
    }
    void TearDown() override
    {
        // The slot is emptied first so that the table never points at a destroyed manager. The
        // graphics device is removed after the objects, which are therefore still destroyed with
        // it installed.
        SetManagerInTable(kLightmapSettingsSlot, nullptr);
        for (Object* object : m_Owned)
            DestroyObject(object);
        m_Owned.clear();
        m_Graphics.Remove();
        RenderersFixture::TearDown();
    }
    // The fixture owns the result: TearDown destroys it, even when a failed ASSERT ends the test
    // early. Callers must not destroy it themselves.
    LightmapSettings* NewManager()
    {
        auto* manager = NewTestObject<LightmapSettings>();
        m_Owned.push_back(manager);
        return manager;
    }
    Texture2D* NewLightmapTexture()
    {
        auto* texture = NewTestObject<Texture2D>();
        m_Owned.push_back(texture);
        return texture;
    }
    // The first scene: five light maps and two atlases, loaded on its own.
    void LoadFirstScene()
    {
        m_Current->SetLightmaps(LightmapSets(5));
        m_Current->GetEnlightenSceneMapping() = LightmapMappingWithAtlases(2, 900);
        // The lists are filled before this call, which records them as the block of scene 11: five
        // maps from index 0. The second scene's block can then start at 5.
        LightmapSettings::OnSceneLoaded(kLightmapFirstScene, nullptr, 0);
    }
    // The second scene, with three light maps, one atlas and renderers of the
    // given baked indices (real-time index 0 on the first, none on the others).
    void LoadSecondScene(std::initializer_list<uint16_t> bakedIndices, int32_t loadMode = 1)
    {
        LightmapSettings* loaded = NewManager();
        loaded->SetLightmaps(LightmapSets(3));
        loaded->GetEnlightenSceneMapping() = LightmapMappingWithAtlases(1, 950);
        PostLoadQueue queue;
        // The loaded manager travels in the same queue as its renderers, so one call sees both the
        // lists to append and the indices to shift.
        queue.Add(loaded);
        for (uint16_t index : bakedIndices)
        {
            TestMeshRenderer& renderer = AddRendererObject("lit");
            renderer.GetRendererData().settings.lightmapIndex = index;
            // Has to be evaluated before the push below, because an empty m_Renderers is what
            // marks the first renderer. 0xFFFF means that the renderer has no real-time map.
            renderer.GetRendererData().settings.realtimeLightmapIndex = m_Renderers.empty() ? 0 : 0xFFFF;
            m_Renderers.push_back(&renderer);
            queue.Add(&renderer);
        }
        // The queue is a local variable, so the pointer is good only for the duration of this
        // call.
        LightmapSettings::OnSceneLoaded(kLightmapSecondScene, reinterpret_cast<LoadedObjectList*>(&queue), loadMode);
    }
    // Follows the order in which renderers were added, so the result lines up entry by entry with
    // the list given to LoadSecondScene.
    std::vector<uint16_t> BakedIndices() const
    {
        std::vector<uint16_t> indices;
        for (TestMeshRenderer* renderer : m_Renderers)
            indices.push_back(renderer->GetRendererData().settings.lightmapIndex);
        return indices;
    }

    GITestDevice m_Graphics;
    LightmapSettings* m_Current = nullptr;
    std::vector<Object*> m_Owned;
    // These pointers are not in m_Owned, so the loop in TearDown does not destroy the renderers.
    std::vector<TestMeshRenderer*> m_Renderers;
};

// The first scene brings five maps and two atlases, so the second scene's baked indices move by 5
// (0, 1, 2 become 5, 6, 7) and its real-time index moves by 2. 0xFFFE and 0xFFFF are markers and
// not positions, so they must come through unshifted.
TEST_F(LightmapSettingsTest, AdditiveLoadShiftsTheSceneIntoTheMergedLists)
{
    LoadFirstScene();
    LoadSecondScene({0, 1, 2, 0xFFFE, 0xFFFF});

    EXPECT_EQ(BakedIndices(), (std::vector<uint16_t>{5, 6, 7, 0xFFFE, 0xFFFF}));
    EXPECT_EQ(m_Renderers[0]->GetRendererData().settings.realtimeLightmapIndex, 2);
    // Adding the atlas offset to the marker would wrap in 16 bits: 0xFFFF + 2 gives 1, a real
    // index.
    EXPECT_EQ(m_Renderers[1]->GetRendererData().settings.realtimeLightmapIndex, 0xFFFF);
    EXPECT_EQ(m_Current->GetLightmaps().size(), 8u);
    ASSERT_EQ(m_Current->GetLightmapSceneRanges().size(), 2u);
    EXPECT_EQ(m_Current->GetLightmapSceneRanges()[1].first, 5);
    EXPECT_EQ(m_Current->GetLightmapSceneRanges()[1].count, 3);
    // The published record has to grow together with the list, without a separate call to refresh
    // it.
    EXPECT_EQ(m_Current->GetSharedData().GetLightmapTextureCount(), 8);
    EXPECT_EQ(m_Current->GetEnlightenSceneMapping().m_SystemAtlases.size(), 3u);
    // 950 is the second scene's renderer, so finding it shows that the lookup covers the appended
    // entries as well.
    EXPECT_NE(m_Current->GetEnlightenSceneMapping().FindRenderer(950), nullptr);
}

// One scene to unload, and the state expected afterwards for the second scene's renderers and the
// merged lists.
struct LightmapUnloadCase
{
    const char* name;
    int32_t unloaded;
    std::vector<uint16_t> baked;
    // Expected real-time index of the first renderer, the only one that starts with a real-time
    // map.
    uint16_t realtime;
    size_t lightmapsLeft;
};

// Each case starts from baked indices 5, 6, 7, real-time index 2 and eight maps. Removing scene 11
// takes out five maps and two atlases ahead of the second block, so 5 becomes 0, 2 becomes 0 and
// three maps stay. Removing scene 12 takes out the last block, and with nothing behind it no index
// moves. Handle 99 matches no block.
const LightmapUnloadCase kLightmapUnloadCases[] = {
    {"FirstSceneMovesTheRestBack", kLightmapFirstScene, {0, 1, 2, 0xFFFE, 0xFFFF}, 0, 3},
    {"LastSceneMovesNothing", kLightmapSecondScene, {5, 6, 7, 0xFFFE, 0xFFFF}, 2, 5},
    {"UnknownSceneChangesNothing", 99, {5, 6, 7, 0xFFFE, 0xFFFF}, 2, 8},
};

class LightmapUnloadTest : public LightmapSettingsTest, public testing::WithParamInterface<LightmapUnloadCase>
{
};

TEST_P(LightmapUnloadTest, RemainingRenderersFollowTheirBlocks)
{
    LoadFirstScene();
    LoadSecondScene({0, 1, 2, 0xFFFE, 0xFFFF});
    // The renderers are still alive here, even in the case that unloads their own scene, so their
    // indices can be read after the call.
    LightmapSettings::OnSceneUnloaded(GetParam().unloaded);
    EXPECT_EQ(BakedIndices(), GetParam().baked);
    EXPECT_EQ(m_Renderers[0]->GetRendererData().settings.realtimeLightmapIndex, GetParam().realtime);
    EXPECT_EQ(m_Current->GetLightmaps().size(), GetParam().lightmapsLeft);
    EXPECT_EQ(size_t(m_Current->GetSharedData().GetLightmapTextureCount()), GetParam().lightmapsLeft);
}

// The case name becomes part of the test name, so gtest needs it to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(GI, LightmapUnloadTest, testing::ValuesIn(kLightmapUnloadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A load mode passed to OnSceneLoaded, and whether the second scene should be appended to the
// first or stand alone.
struct LightmapLoadModeCase
{
    int32_t mode;
    bool merges;
};

class LightmapLoadModeTest : public LightmapSettingsTest, public testing::WithParamInterface<LightmapLoadModeCase>
{
};

TEST_P(LightmapLoadModeTest, OnlyAdditiveModesMerge)
{
    LoadFirstScene();
    LoadSecondScene({0}, GetParam().mode);
    const dynamic_array<SceneIndexRange>& ranges = m_Current->GetLightmapSceneRanges();
    const EnlightenSceneMapping& mapping = m_Current->GetEnlightenSceneMapping();
    if (GetParam().merges)
    {
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[1].sceneHandle, kLightmapSecondScene);
        EXPECT_EQ(mapping.m_SceneRanges.size(), 2u);
        // The renderer's index 0 moves behind the first scene's five maps. In the other branch it
        // has to stay 0.
        EXPECT_EQ(BakedIndices(), std::vector<uint16_t>{5});
    }
    else
    {
        // The load installed its own manager already; the ranges name that scene alone.
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0].sceneHandle, kLightmapSecondScene);
        // The fixture leaves m_Current in the slot with its five maps, and the queued manager's
        // three are not appended. The count is therefore 5, now under the second scene's handle.
        EXPECT_EQ(ranges[0].count, 5);
        ASSERT_EQ(mapping.m_SceneRanges.size(), 1u);
        EXPECT_EQ(mapping.m_SceneRanges[0].sceneHandle, kLightmapSecondScene);
        EXPECT_EQ(BakedIndices(), std::vector<uint16_t>{0});
    }
}

INSTANTIATE_TEST_SUITE_P(GI, LightmapLoadModeTest,
                         testing::Values(LightmapLoadModeCase{0, false}, LightmapLoadModeCase{1, true},
                                         LightmapLoadModeCase{2, false}, LightmapLoadModeCase{4, false},
                                         LightmapLoadModeCase{5, true}),
                         [](const auto& p) { return "Mode" + std::to_string(p.param.mode); });

TEST_F(LightmapSettingsTest, AdditiveLoadTakesTheLoadedProbesOnlyWhenTheyHoldPositions)
{
    auto* current = NewTestObject<LightProbes>();
    auto* empty = NewTestObject<LightProbes>();
    auto* filled = NewTestObject<LightProbes>();
    m_Owned.insert(m_Owned.end(), {current, empty, filled});
    dynamic_array<Vector3f> positions;
    positions.PushBack(Vector3f(0, 0, 0));
    dynamic_array<SphericalHarmonicsL2> coefficients;
    coefficients.Resize(1);
    // One position goes with one set of coefficients. The tetrahedron list is left empty on
    // purpose: the last two checks need probes that count as present but have no tetrahedra.
    ASSERT_TRUE(filled->SetProbeData(positions, coefficients, dynamic_array<ProbeTetrahedron>(), positions));
    m_Current->SetLightProbesInstanceID(current->GetInstanceID());

    // A loaded scene with no light maps or systems still hands over its probes,
    // but only probes with positions.
    for (auto [loadedProbes, expected] : {std::pair{empty, current}, std::pair{filled, filled}})
    {
        LightmapSettings* loaded = NewManager();
        loaded->SetLightProbesInstanceID(loadedProbes->GetInstanceID());
        PostLoadQueue queue;
        queue.Add(loaded);
        LightmapSettings::OnSceneLoaded(kLightmapSecondScene, reinterpret_cast<LoadedObjectList*>(&queue), 1);
        // The order of the pairs matters, since m_Current carries over from one pass to the next.
        // The empty probes are tried while the current ones are still set; once the filled ones
        // have taken over, the current ones would no longer be found.
        EXPECT_EQ(m_Current->GetLightProbes(), expected);
    }
    EXPECT_TRUE(m_Current->HasLightProbes());
    EXPECT_FALSE(m_Current->HasLightProbeTetrahedra());
}

// The limit is inclusive: 65530 + 3 = 65533 is accepted and one more map is refused. The highest
// index is then 65532, which stays below the markers 0xFFFE and 0xFFFF.
TEST_F(LightmapSettingsTest, AppendStopsAtTheLightmapLimit)
{
    m_Current->SetLightmaps(LightmapSets(65530));
    m_Current->AppendLightmaps(kLightmapFirstScene, LightmapSets(3));
    EXPECT_EQ(m_Current->GetLightmaps().size(), 65533u);

    // Capturing starts after the accepted append, so the single error counted below belongs to the
    // refused one.
    ScopedLogCapture log;
    m_Current->AppendLightmaps(kLightmapSecondScene, LightmapSets(1));
    EXPECT_EQ(m_Current->GetLightmaps().size(), 65533u);
    // A refused append must leave no range behind. The one range is that of the three appended
    // maps, as the 65530 set directly belong to no scene's range.
    EXPECT_EQ(m_Current->GetLightmapSceneRanges().size(), 1u);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Can't append 1 lightmaps, since that would exceed the 65533 lightmaps limit. ");
}

TEST_F(LightmapSettingsTest, RefusedAppendLeavesNoRendererOnAnotherScenesMap)
{
    // The renderers are shifted before the append is refused; a shift that
    // would reach past the last index reads "no light map", never a wrapped one.
    m_Current->SetLightmaps(LightmapSets(65533));
    ScopedLogCapture log;
    // With 65533 maps present, index 0 moves to 65533, which is already past the last map. Index 4
    // would move to 65537, which wraps to 1 in 16 bits and would show another scene's map. Both
    // must end at or above the list size.
    LoadSecondScene({0, 4});
    EXPECT_EQ(m_Current->GetLightmaps().size(), 65533u);
    for (uint16_t index : BakedIndices())
        EXPECT_GE(index, m_Current->GetLightmaps().size());
    EXPECT_EQ(log.Errors().size(), 1u);
}

// Black stands in both for a reference that finds no object and for a texture that was never
// assigned, so a published set has a usable ID in every field.
TEST_F(LightmapSettingsTest, PublishedTexturesUseBlackForMissingOnes)
{
    const int32_t black = GetBuiltinBlackTextureID();
    // Without this check, the comparisons with black could pass on IDs that were simply left at
    // zero.
    ASSERT_NE(black, 0);
    Texture2D* colour = NewLightmapTexture();
    Texture2D* mask = NewLightmapTexture();
    dynamic_array<LightmapData> sets = LightmapSets(2);
    sets[0].m_Lightmap = PPtr<Texture2D>(InstanceID(987654)); // names nothing
    sets[1].m_Lightmap = colour;
    m_Current->SetLightmaps(sets);

    const SharedLightmapSettingsData& data = m_Current->GetSharedData();
    ASSERT_EQ(data.GetLightmapTextureCount(), 2);
    EXPECT_EQ(data.GetLightmapTextures()[0].m_Lightmap, black);
    EXPECT_EQ(data.GetLightmapTextures()[0].m_DirLightmap, black);
    EXPECT_EQ(data.GetLightmapTextures()[0].m_ShadowMask, black);
    EXPECT_EQ(data.GetLightmapTextures()[1].m_Lightmap, colour->GetTextureID());
    // The flag follows the sets and not the published IDs: the shadow mask fields hold black here,
    // yet no set has a mask.
    EXPECT_FALSE(data.m_HasShadowMask);
    // With two sets, 2 is the first index out of range. That and the "no light map" marker both
    // give null, so a caller can pass a renderer's index without checking it first.
    EXPECT_EQ(data.FindLightmapTextures(2), nullptr);
    EXPECT_EQ(data.FindLightmapTextures(0xFFFF), nullptr);

    sets[1].m_ShadowMask = mask;
    m_Current->SetLightmaps(sets);
    // The record is fetched again after the change, because a change may put a different record in
    // its place.
    EXPECT_TRUE(m_Current->GetSharedData().m_HasShadowMask);
    EXPECT_EQ(m_Current->GetSharedData().GetLightmapTextures()[1].m_ShadowMask, mask->GetTextureID());

    // Going back to no maps has to clear the array pointer and the shadow mask flag too, not just
    // the count.
    m_Current->SetLightmaps(LightmapSets(0));
    EXPECT_EQ(m_Current->GetSharedData().GetLightmapTextureCount(), 0);
    EXPECT_EQ(m_Current->GetSharedData().GetLightmapTextures(), nullptr);
    EXPECT_FALSE(m_Current->GetSharedData().m_HasShadowMask);
}

// AcquireSharedData takes a reference, and while it is held a change goes into a new record. A
// holder can therefore go on reading its counts and arrays while the manager moves on.
TEST_F(LightmapSettingsTest, HeldRecordKeepsItsArraysAcrossAChange)
{
    m_Current->SetLightmaps(LightmapSets(2));
    const LightmapTextureIDs realtime[1] = {{4, 5, 6}};
    m_Current->SetDynamicLightmapTextures(realtime, 1);
    SharedLightmapSettingsData* held = m_Current->AcquireSharedData();

    m_Current->SetLightmaps(LightmapSets(4));
    m_Current->SetDynamicLightmapTextures(nullptr, 0);
    m_Current->SetLightmapsMode(kLightmapsModeNonDirectional);

    EXPECT_NE(&m_Current->GetSharedData(), held);
    EXPECT_EQ(held->GetLightmapTextureCount(), 2);
    ASSERT_EQ(held->GetDynamicLightmapTextureCount(), 1);
    EXPECT_EQ(held->GetDynamicLightmapTextures()[0].m_ShadowMask, 6);
    // No mode was set before the record was taken, so this is the default, and the later switch to
    // non-directional must not reach it.
    EXPECT_EQ(held->m_LightmapsMode, kLightmapsModeCombinedDirectional);
    EXPECT_EQ(m_Current->GetSharedData().GetLightmapTextureCount(), 4);
    EXPECT_EQ(m_Current->GetSharedData().GetDynamicLightmapTextureCount(), 0);
    // Gives back the reference taken by AcquireSharedData. The record may be gone after this, so
    // held must not be used again.
    held->Unref(kMemDefault);

    // A copy of a record with nothing published allocates nothing.
    SharedLightmapSettingsData empty;
    SharedLightmapSettingsData copy(empty);
    EXPECT_EQ(copy.GetLightmapTextures(), nullptr);
    EXPECT_EQ(copy.GetDynamicLightmapTextures(), nullptr);
    // A copy starts with a reference count of its own.
    EXPECT_EQ(copy.GetRefCount(), 1);
}

TEST_F(LightmapSettingsTest, ANewActiveSceneTakesOverTheMergedLightmapsAndGISystems)
{
    // Two scenes whose light-map settings come from their loaded objects by
    // the slot's class; the scene manager and the slot's class go back as
    // they were however the test ends.
    struct SceneManagerScope
    {
        // slotClass refers to the table entry itself, so assigning to it changes the table.
        // Members are initialised in declaration order, so savedClass copies the old class before
        // the constructor body overwrites it.
        const RuntimeClassInfo*& slotClass = GetManagerTable().classes[kLightmapSettingsSlot];
        const RuntimeClassInfo* savedClass = slotClass;
        SceneManagerScope()
        {
            CreateRuntimeSceneManager();
            slotClass = LightmapSettings::GetClassInfoStatic();
        }
        ~SceneManagerScope()
        {
            DestroyRuntimeSceneManager();
            slotClass = savedClass;
        }
    } scope;
    RuntimeSceneManager& scenes = *RuntimeSceneManagerInstance();
    LightmapSettings* next = NewManager();
    VeltoScene* sceneOf[2] = {scenes.CreateEmptyScene(), scenes.CreateEmptyScene()};
    LightmapSettings* managers[2] = {m_Current, next};
    for (int32_t i = 0; i < 2; ++i)
    {
        ASSERT_NE(sceneOf[i], nullptr);
        PostLoadQueue queue;
        queue.Add(managers[i]);
        RuntimeSceneManager::AssignLevelManagers(*sceneOf[i], &queue);
        // Level managers are numbered from the first level slot, so the table slot has to be
        // reduced by kFirstLevelManagerSlot. The check ensures that the scene picked up the queued
        // manager before the rest of the test depends on it.
        ASSERT_EQ(sceneOf[i]->GetLevelManager(kLightmapSettingsSlot - kFirstLevelManagerSlot), managers[i]);
    }
    m_Current->SetLightmaps(LightmapSets(3));
    m_Current->GetEnlightenSceneMapping() = LightmapMappingWithAtlases(2, 900);
    const LightmapTextureIDs realtime[2] = {{1, 2, 3}, {4, 5, 6}};
    m_Current->SetDynamicLightmapTextures(realtime, 2);
    next->SetLightmapsMode(kLightmapsModeNonDirectional);

    // Only handles are passed, so both managers are reached through the level managers assigned
    // above. The new scene's manager then holds the previous one's maps, GI systems and real-time
    // textures.
    LightmapSettings::OnActiveSceneChanged(sceneOf[0]->GetHandle(), sceneOf[1]->GetHandle());
    EXPECT_EQ(next->GetSharedData().GetLightmapTextureCount(), 3);
    EXPECT_EQ(next->GetEnlightenSceneMapping().m_SystemAtlases.size(), 2u);
    EXPECT_NE(next->GetEnlightenSceneMapping().FindRenderer(900), nullptr);
    ASSERT_EQ(next->GetSharedData().GetDynamicLightmapTextureCount(), 2);
    EXPECT_EQ(next->GetSharedData().GetDynamicLightmapTextures()[1].m_ShadowMask, 6);
    // The new scene's own directionality mode stays.
    EXPECT_EQ(next->GetLightmapsMode(), kLightmapsModeNonDirectional);
    // Without a previous scene nothing changes.
    m_Current->SetLightmaps(LightmapSets(1));
    // Handle 0 stands for no previous scene. The old manager now has one map, so a takeover here
    // would show as 1 instead of 3.
    LightmapSettings::OnActiveSceneChanged(0, sceneOf[1]->GetHandle());
    EXPECT_EQ(next->GetSharedData().GetLightmapTextureCount(), 3);
}

TEST_F(LightmapSettingsTest, DecodeValues)
{
    // With no light maps set, the decode values have to match those of the plain (0, 0) encoding.
    const Vector4f none = m_Current->GetLightmapDecodeValues();
    const Vector4f plain = GetHDRDecodeValues(0, 0);
    EXPECT_EQ(none.x, plain.x);
    EXPECT_EQ(none.y, plain.y);

    // The reader replaces the source of the active colour space, so both results can be checked
    // without changing a project setting.
    SetActiveColorSpaceReader([] { return 0; });
    EXPECT_FLOAT_EQ(GetDynamicLightmapDecodeValues().y, 0.45454547f);
    SetActiveColorSpaceReader([] { return 1; });
    EXPECT_FLOAT_EQ(GetDynamicLightmapDecodeValues().y, 1.0f);
    EXPECT_FLOAT_EQ(GetDynamicLightmapDecodeValues().x, 5.0f);
    // Takes the reader out again so that later tests don't inherit it. The checks above are
    // EXPECTs, which do not leave the function, so this line is reached even when one fails.
    SetActiveColorSpaceReader(nullptr);
}

// ------------------------------------------------------------ stored form

// The environment settings as data of version 1 stored them.
struct LightmapOldGISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;
    // Not stored itself. It decides whether m_DynamicEnv appears in the data, so that data without
    // the field can be produced as well.
    bool storeDynamicEnv = false;
    bool m_DynamicEnv = false;
};
} // namespace

// Gives the old struct the type name GISettings, so that its tree describes a value the current
// GISettings can be read from.
VELTO_STRUCT_SERIALIZE_TRAITS(LightmapOldGISettings, "GISettings")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LightmapOldGISettings& value)
{
    // The version mark is what sends the reader down its upgrade path for version 1.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "m_BounceScale", value.m_BounceScale);
    TransferField(transfer, "m_IndirectOutputScale", value.m_IndirectOutputScale);
    TransferField(transfer, "m_AlbedoBoost", value.m_AlbedoBoost);
    TransferField(transfer, "m_TemporalCoherenceThreshold", value.m_TemporalCoherenceThreshold);
    TransferField(transfer, "m_EnvironmentLightingMode", value.m_EnvironmentLightingMode);
    TransferField(transfer, "m_EnableBakedLightmaps", value.m_EnableBakedLightmaps);
    TransferField(transfer, "m_EnableRealtimeLightmaps", value.m_EnableRealtimeLightmaps);
    // The type tree and the bytes both come from this function with the same value, so they agree
    // on whether the field is there.
    if (value.storeDynamicEnv)
        TransferField(transfer, "m_DynamicEnv", value.m_DynamicEnv);
    // Either two or three bools come before this point, and the alignment pads after them in both
    // cases.
    TransferAlign(transfer);
}

namespace
{
TEST(LightmapGISettingsStoredFormTest, VersionOneTakesTheModeFromDynamicEnv)
{
    struct Case
    {
        bool stored;
        bool dynamicEnv;
        uint32_t expected;
    };
    // A stored false gives mode 1 and a stored true gives mode 0. Data without the field also
    // gives 0, just as if it had been true.
    for (const Case& c : {Case{false, false, 0u}, Case{true, false, 1u}, Case{true, true, 0u}})
    {
        LightmapOldGISettings old;
        old.m_EnvironmentLightingMode = 7; // ignored at version 1
        old.storeDynamicEnv = c.stored;
        old.m_DynamicEnv = c.dynamicEnv;
        TypeTree tree;
        BuildValueTree(old, tree);
        const ByteArray bytes = WriteValue(old);
        GISettings read;
        // Neither this 5 nor the stored 7 is an expected result, so a value left alone or copied
        // straight across makes the check fail.
        read.m_EnvironmentLightingMode = 5;
        ASSERT_TRUE(ReadTolerant(tree, bytes, read));
        EXPECT_EQ(read.m_EnvironmentLightingMode, c.expected) << c.stored << c.dynamicEnv;
    }
}

// The change is made only in what is written: the settings in memory keep the baked mode, while
// the bytes carry the real-time one.
TEST(LightmapGISettingsStoredFormTest, BakedEnvironmentWithoutBakedMapsIsStoredRealtime)
{
    GISettings settings;
    settings.m_EnvironmentLightingMode = kGIEnvironmentBaked;
    settings.m_EnableBakedLightmaps = false;
    const ByteArray bytes = WriteValue(settings);
    EXPECT_EQ(settings.m_EnvironmentLightingMode, uint32_t(kGIEnvironmentBaked));
    GISettings read;
    // Starts at the opposite value, so the real-time mode found below must have come from the
    // bytes.
    read.m_EnvironmentLightingMode = kGIEnvironmentBaked;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    EXPECT_EQ(read.m_EnvironmentLightingMode, uint32_t(kGIEnvironmentRealtime));
    EXPECT_FALSE(read.m_EnableBakedLightmaps);
}

class LightmapSettingsStoredFormTest : public LightmapSettingsTest
{
protected:
    // Writes the manager, marks its stored tree with version and reads it back
    // through the tolerant reader, as data of that version would load.
    LightmapSettings* ReadAsVersion(LightmapSettings& source, int16_t version)
    {
        TypeTree tree;
        TypeTreeBuilder builder(tree, kTransferNoOptions, &source, sizeof(LightmapSettings));
        source.Transfer(builder);
        // Only the version on the root entry changes, while the bytes keep the current layout.
        // This exercises the conversions that depend on the version, not differences in the
        // fields. The returned manager belongs to the fixture.
        tree.GetEntry(0).m_Version = version;
        const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source.Transfer(t); });
        LightmapSettings* read = NewManager();
        EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { read->Transfer(t); }));
        return read;
    }
};

TEST_F(LightmapSettingsStoredFormTest, OlderVersionsUpgradeTheDirectionalityMode)
{
    struct Case
    {
        int16_t version;
        int32_t stored;
        int32_t expected;
    };
    // Version 3 turns a stored 0 into 1. Version 8 turns 2 into 1 but leaves 0 alone, and version
    // 9 keeps 2 as it is.
    for (const Case& c : {Case{3, 0, 1}, Case{8, 2, 1}, Case{8, 0, 0}, Case{9, 2, 2}})
    {
        LightmapSettings* source = NewManager();
        source->SetLightmapsMode(c.stored);
        EXPECT_EQ(ReadAsVersion(*source, c.version)->GetLightmapsMode(), c.expected) << c.version << " " << c.stored;
    }
    LightmapSettings* source = NewManager();
    source->GetGISettings().m_EnableRealtimeLightmaps = true;
    source->GetGISettings().m_EnableBakedLightmaps = false;
    // Real-time on and baked off come back the other way round when read as version 1. The
    // reference stays valid because the fixture keeps the manager until TearDown.
    const GISettings& v1 = ReadAsVersion(*source, 1)->GetGISettings();
    EXPECT_TRUE(v1.m_EnableBakedLightmaps);
    EXPECT_FALSE(v1.m_EnableRealtimeLightmaps);
}

// The same source is read by the direct, the byte-swapped and the tolerant reader, and all three
// must give the same manager.
TEST_F(LightmapSettingsStoredFormTest, EveryBackEndRoundTripsTheMappingAndFindsItsRenderers)
{
    LightmapSettings* source = NewManager();
    source->GetEnlightenSceneMapping() = LightmapMappingWithAtlases(3, 700);
    source->GetEnlightenSceneMapping().m_Probesets.PushBack(Hash128{5, 6});
    source->GetEnlightenSceneMapping().m_TerrainChunks.PushBack(EnlightenTerrainChunksInformation{0, 3, 1});
    source->SetLightmapsMode(kLightmapsModeNonDirectional);
    source->GetGISettings().m_AlbedoBoost = 2.5f;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source->Transfer(t); });

    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, source, sizeof(LightmapSettings));
    source->Transfer(builder);
    // Swapping needs the tree, because the bytes alone do not show where one value ends and the
    // next begins.
    const ByteArray swapped = SwapByTree(tree, bytes);

    LightmapSettings* direct = NewManager();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    LightmapSettings* fromSwapped = NewManager();
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(swapped, [&](SwappedBinaryRead& t) { fromSwapped->Transfer(t); }));
    // Uses the current version, so no upgrade alters the values that are compared below.
    LightmapSettings* tolerant = ReadAsVersion(*source, LightmapSettings::kVersion);

    for (LightmapSettings* read : {direct, fromSwapped, tolerant})
    {
        const EnlightenSceneMapping& mapping = read->GetEnlightenSceneMapping();
        EXPECT_EQ(read->GetLightmapsMode(), kLightmapsModeNonDirectional);
        EXPECT_FLOAT_EQ(read->GetGISettings().m_AlbedoBoost, 2.5f);
        ASSERT_EQ(mapping.m_Systems.size(), 3u);
        ASSERT_EQ(mapping.m_Probesets.size(), 1u);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro argument at the comma inside the braces.
        EXPECT_EQ(mapping.m_Probesets[0], (Hash128{5, 6}));
        ASSERT_EQ(mapping.m_TerrainChunks.size(), 1u);
        EXPECT_EQ(mapping.m_TerrainChunks[0].numChunksInX, 3);
        for (int32_t id : {700, 701, 702})
        {
            // Nothing here rebuilds the lookup after reading, so finding the renderer shows that
            // loading did it. Renderer 701, for example, must lead to system 1.
            const EnlightenRendererInformation* renderer = mapping.FindRenderer(id);
            ASSERT_NE(renderer, nullptr) << id;
            EXPECT_EQ(renderer->systemId, id - 700);
        }
    }
}

// One bad system empties the whole mapping, although system 0 is still valid. The read itself
// succeeds, so the rest of the manager can load.
TEST_F(LightmapSettingsStoredFormTest, DamagedMappingLoadsEmptyWithOneError)
{
    LightmapSettings* source = NewManager();
    source->GetEnlightenSceneMapping() = LightmapMappingWithAtlases(2, 700);
    // With a rendererSize of 1 this makes the range 40..41, which is the range the error message
    // has to name.
    source->GetEnlightenSceneMapping().m_Systems[1].rendererIndex = 40; // past the two renderers
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source->Transfer(t); });

    // Created after the write, so only errors raised by reading are counted.
    ScopedLogCapture log;
    LightmapSettings* read = NewManager();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("system 1 names renderers 40..41 of 2"), std::string::npos) << log.Errors()[0];
    EXPECT_TRUE(read->GetEnlightenSceneMapping().m_Systems.empty());
    EXPECT_TRUE(read->GetEnlightenSceneMapping().m_Renderers.empty());
    EXPECT_EQ(read->GetEnlightenSceneMapping().FindRenderer(700), nullptr);
}
} // namespace
