/*
 * Checks that the indices tying renderers, systems and atlases of a scene mapping together stay
 * consistent while scenes are appended and removed. All tests but the lookup one build their
 * mappings with SceneMappingOfScene, whose IDs and hashes follow from its arguments, so the
 * expected values can be worked out by hand. A mapping that receives or loses scenes first gets
 * its own range from ResetSceneRanges. Validate serves as the check of the whole mapping, and the
 * parameterised test at the end damages one entry at a time to pin down its messages.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The second half is the complement of the first, so different values differ in both halves and no
// value gives a hash whose halves are both zero.
Hash128 SceneMappingHash(uint64_t value)
{
    Hash128 hash;
    hash.hash1 = value;
    hash.hash2 = ~value;
    return hash;
}

// A scene whose systems have the given renderer counts; system s uses atlas
// s / systemsPerAtlas, renderer IDs count up from firstID, input hashes from
// firstHash.
EnlightenSceneMapping SceneMappingOfScene(std::initializer_list<uint32_t> renderersPerSystem, int32_t systemsPerAtlas,
                                          int32_t firstID, uint64_t firstHash)
{
    // No scene ranges are filled in here: a test that appends to or removes from the result calls
    // ResetSceneRanges on it first.
    EnlightenSceneMapping mapping;
    int32_t systemIndex = 0;
    for (uint32_t count : renderersPerSystem)
    {
        EnlightenSystemInformation system;
        // Taken before this system's renderers are pushed, so it is the index of the first of
        // them. A system with a count of 0 would get the index where the next block starts.
        system.rendererIndex = uint32_t(mapping.m_Renderers.size());
        system.rendererSize = count;
        system.atlasIndex = systemIndex / systemsPerAtlas;
        system.inputSystemHash = SceneMappingHash(firstHash + uint64_t(systemIndex));
        system.radiositySystemHash = SceneMappingHash(1000 + firstHash + uint64_t(systemIndex));
        mapping.m_Systems.PushBack(system);
        for (uint32_t r = 0; r < count; ++r)
        {
            EnlightenRendererInformation renderer;
            // The array grows with each push, so IDs run on across systems: counts {2, 1} from ID
            // 10 give 10 and 11 to system 0 and 12 to system 1.
            renderer.renderer = firstID + int32_t(mapping.m_Renderers.size());
            renderer.systemId = systemIndex;
            mapping.m_Renderers.PushBack(renderer);
        }
        // The first system of each group opens the group's atlas. Counts {2, 1, 1} with two
        // systems per atlas give atlas 0 to systems 0 and 1, and atlas 1 to system 2.
        if (systemIndex % systemsPerAtlas == 0)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 64;
            atlas.firstSystemId = systemIndex;
            mapping.m_SystemAtlases.PushBack(atlas);
        }
        ++systemIndex;
    }
    mapping.m_Probesets.PushBack(SceneMappingHash(firstHash + 500));
    // The renderers went straight into the array, so the lookup has to be built before
    // FindRenderer can answer for them.
    mapping.RebuildRendererLookup();
    return mapping;
}

void ExpectSceneMappingValid(const EnlightenSceneMapping& mapping)
{
    core::string error;
    EXPECT_TRUE(mapping.Validate(error)) << error.c_str();
}
} // namespace

TEST(EnlightenSceneMappingTest, LookupKeepsLowestIndexOfRepeatedRenderer)
{
    EnlightenSceneMapping mapping;
    for (int32_t id : {7, 3, 7})
    {
        EnlightenRendererInformation renderer;
        renderer.renderer = id;
        // The index doubles as the system ID, so the two entries for renderer 7 differ in content.
        // No systems exist here; the lookup needs only the renderer array.
        renderer.systemId = int32_t(mapping.m_Renderers.size());
        mapping.m_Renderers.PushBack(renderer);
    }
    mapping.RebuildRendererLookup();
    EXPECT_EQ(mapping.FindRenderer(7), &mapping.m_Renderers[0]);
    EXPECT_EQ(mapping.FindRenderer(3), &mapping.m_Renderers[1]);
    // 5 falls between the stored IDs and 8 above them, so a search that answers with a neighbour
    // instead of an exact match would be caught on either side.
    EXPECT_EQ(mapping.FindRenderer(5), nullptr);
    EXPECT_EQ(mapping.FindRenderer(8), nullptr);
}

TEST(EnlightenSceneMappingTest, SystemQueriesOutOfRangeAnswerEmpty)
{
    const EnlightenSceneMapping mapping = SceneMappingOfScene({2, 1}, 1, 10, 1);
    // With two systems, -1 and 2 are the nearest indices outside the range on either side.
    for (int32_t index : {-1, 2})
    {
        EXPECT_EQ(mapping.GetRendererCountOfSystem(index), 0) << index;
        EXPECT_EQ(mapping.GetRenderersOfSystem(index), nullptr) << index;
    }
    EXPECT_EQ(mapping.GetRendererCountOfSystem(0), 2);
    EXPECT_EQ(mapping.GetRenderersOfSystem(1), &mapping.m_Renderers[2]);
    // Renderer 12 is the third one and belongs to system 1, whose input hash is 1 + 1 = 2. An
    // unknown renderer gives a default hash instead of an error.
    EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(12), SceneMappingHash(2));
    EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(99), Hash128());
    EXPECT_EQ(mapping.FindSystemAtlas(SceneMappingHash(2)), &mapping.m_SystemAtlases[1]);
}

TEST(EnlightenSceneMappingTest, AppendMovesTheAppendedIndicesBehindTheCurrentBlocks)
{
    // 3 systems and 4 atlases (the fourth atlas of a system the test adds by hand).
    EnlightenSceneMapping current = SceneMappingOfScene({1, 2, 1}, 1, 10, 1);
    // The extra atlas makes the atlas count (4) differ from the system count (3). Shifting the
    // appended atlas indices by the number of systems would give 3 below instead of 4.
    EnlightenSystemAtlasInformation extraAtlas;
    extraAtlas.firstSystemId = 2;
    current.m_SystemAtlases.PushBack(extraAtlas);
    current.ResetSceneRanges(1);
    const EnlightenSceneMapping loaded = SceneMappingOfScene({2, 1}, 1, 50, 100);

    current.AppendScene(2, loaded);

    ASSERT_EQ(current.m_Systems.size(), 5u);
    // Each kind of index moves by the size of its own block: atlases by 4, renderers by 1 + 2 + 1
    // = 4, systems by 3. The second appended system started at renderer 2 and so ends at 6; the
    // atlas that named system 1 now names system 4.
    EXPECT_EQ(current.m_Systems[3].atlasIndex, 4);
    EXPECT_EQ(current.m_Systems[4].atlasIndex, 5);
    EXPECT_EQ(current.m_Systems[3].rendererIndex, 4u);
    EXPECT_EQ(current.m_Systems[4].rendererIndex, 6u);
    EXPECT_EQ(current.m_SystemAtlases[5].firstSystemId, 4);
    ASSERT_EQ(current.m_SceneRanges.size(), 2u);
    EXPECT_EQ(current.m_SceneRanges[1].sceneHandle, 2);
    EXPECT_EQ(current.m_SceneRanges[1].first, 3);
    EXPECT_EQ(current.m_SceneRanges[1].count, 2);
    // The probe set of the appended mapping is not taken over, so the count stays at one.
    EXPECT_EQ(current.m_Probesets.size(), 1u);
    // The lookup answers the appended renderers without another rebuild.
    const EnlightenRendererInformation* appended = current.FindRenderer(52);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(appended->systemId, 4);
    ExpectSceneMappingValid(current);
}

TEST(EnlightenSceneMappingTest, RemovingScenesRestoresTheOthersAndReportsTheShift)
{
    // After both appends scene 1 holds systems 0 and 1, scene 2 systems 2 to 4 and scene 3 system
    // 5. Their renderer blocks hold 3, 4 and 1 entries, their atlases 2, 2 and 1.
    EnlightenSceneMapping mapping = SceneMappingOfScene({1, 2}, 1, 10, 1);
    mapping.ResetSceneRanges(1);
    mapping.AppendScene(2, SceneMappingOfScene({2, 1, 1}, 2, 50, 100));
    mapping.AppendScene(3, SceneMappingOfScene({1}, 1, 80, 200));
    ASSERT_EQ(mapping.m_SystemAtlases.size(), 5u);

    // The middle scene: its two atlases (2 and 3) go, the last scene's atlas 4 moves to 2.
    const LightmapIndexShift middle = mapping.RemoveScene(1);
    // The threshold is the first atlas index behind the removed block in the old numbering.
    // Indices from there on move down by two, lower ones stay.
    EXPECT_EQ(middle.threshold, 4u);
    EXPECT_EQ(middle.delta, -2);
    EXPECT_EQ(middle.Apply(4), 2);
    EXPECT_EQ(middle.Apply(1), 1);
    // Both values lie above the threshold and still come back unchanged, so Apply cannot be a
    // plain compare and add.
    EXPECT_EQ(middle.Apply(0xFFFE), 0xFFFE);
    EXPECT_EQ(middle.Apply(0xFFFF), 0xFFFF);
    ASSERT_EQ(mapping.m_Systems.size(), 3u);
    EXPECT_EQ(mapping.m_Systems[2].atlasIndex, 2);
    // The last scene's renderer block started at 3 + 4 = 7 and moves down by the four removed
    // renderers.
    EXPECT_EQ(mapping.m_Systems[2].rendererIndex, 3u);
    EXPECT_EQ(mapping.m_SceneRanges[1].first, 2);
    // No rebuild is called here: RemoveScene itself has to leave a lookup that has dropped the old
    // IDs and points at the moved entries.
    EXPECT_EQ(mapping.FindRenderer(50), nullptr);
    ASSERT_NE(mapping.FindRenderer(80), nullptr);
    EXPECT_EQ(mapping.FindRenderer(80)->systemId, 2);
    ExpectSceneMappingValid(mapping);

    // The last scene: nothing behind it moves.
    EXPECT_TRUE(mapping.RemoveScene(1).IsEmpty());
    ExpectSceneMappingValid(mapping);

    // The only scene left: everything goes but the probe sets.
    EXPECT_TRUE(mapping.RemoveScene(0).IsEmpty());
    EXPECT_TRUE(mapping.m_Renderers.empty());
    EXPECT_TRUE(mapping.m_Systems.empty());
    EXPECT_TRUE(mapping.m_SystemAtlases.empty());
    EXPECT_TRUE(mapping.m_SceneRanges.empty());
    EXPECT_TRUE(mapping.m_RendererLookup.empty());
    EXPECT_EQ(mapping.m_Probesets.size(), 1u);
}

TEST(EnlightenSceneMappingTest, TerrainChunksFollowTheirSystems)
{
    // A 2 × 3 terrain over systems 1..6 (renderer 11 first), one plain system before it.
    EnlightenSceneMapping mapping = SceneMappingOfScene({1, 1, 1, 1, 1, 1, 1}, 7, 10, 1);
    mapping.m_TerrainChunks.PushBack(EnlightenTerrainChunksInformation{1, 2, 3});
    mapping.ResetSceneRanges(1);

    Vector4f scaleOffset;
    // The hash 6 is that of system 5, chunk 5 - 1 = 4 of the grid. With two chunks a row that is
    // column 0, row 2, hence the offset (0, 2/3) at the scale (1/2, 1/3).
    ASSERT_TRUE(mapping.GetTerrainChunkLightmapST(11, SceneMappingHash(1 + 5), scaleOffset));
    EXPECT_FLOAT_EQ(scaleOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(scaleOffset.y, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(scaleOffset.z, 0.0f);
    EXPECT_FLOAT_EQ(scaleOffset.w, 2.0f / 3.0f);
    // Renderer 12 belongs to the second chunk, but only the renderer of the grid's first system
    // identifies the terrain. In the next line the renderer is right and the hash names system 0,
    // outside the grid.
    EXPECT_FALSE(mapping.GetTerrainChunkLightmapST(12, SceneMappingHash(1 + 5), scaleOffset));
    EXPECT_FALSE(mapping.GetTerrainChunkLightmapST(11, SceneMappingHash(1), scaleOffset));
    int32_t chunksX = 0;
    int32_t chunksY = 0;
    EXPECT_TRUE(mapping.FindTerrainChunksBySystemHash(SceneMappingHash(2), &chunksX, &chunksY));
    EXPECT_EQ(chunksX, 2);
    EXPECT_EQ(chunksY, 3);

    // Appended after another scene's system, the grid moves with its systems.
    EnlightenSceneMapping current = SceneMappingOfScene({1}, 1, 90, 300);
    current.ResetSceneRanges(5);
    current.AppendScene(6, mapping);
    EXPECT_EQ(current.m_TerrainChunks[0].firstSystemId, 2);
    ASSERT_TRUE(current.GetTerrainChunkLightmapST(11, SceneMappingHash(1 + 5), scaleOffset));
    // Removing the first scene moves it back; removing its own scene drops it.
    current.RemoveScene(0);
    EXPECT_EQ(current.m_TerrainChunks[0].firstSystemId, 1);
    // The terrain's scene moved up to range 0 with the removal before, so the same index now
    // removes it.
    current.RemoveScene(0);
    EXPECT_TRUE(current.m_TerrainChunks.empty());
}

struct BrokenSceneMappingCase
{
    const char* name;
    // The lambdas in the table capture nothing, which is what lets them convert to this plain
    // function pointer.
    void (*breakIt)(EnlightenSceneMapping&);
    const char* message;
};

// The intact mapping has two systems, three renderers and two atlases: system 0 owns renderers 0
// and 1, system 1 owns renderer 2. The upper bound in the first message is exclusive: a block of 9
// from index 2 gives 2..11.
const BrokenSceneMappingCase kBrokenSceneMappingCases[] = {
    {"RendererBlockPastTheEnd", [](EnlightenSceneMapping& m) { m.m_Systems[1].rendererSize = 9; },
     "system 1 names renderers 2..11 of 3"},
    {"RendererOfAnotherSystem", [](EnlightenSceneMapping& m) { m.m_Renderers[1].systemId = 1; },
     "renderer 1 of system 0 names system 1"},
    {"RendererOutsideEverySystem", [](EnlightenSceneMapping& m) { m.m_Systems[1].rendererSize = 0; },
     "renderer 2 lies outside the block of its system 1"},
    {"AtlasIndexOutOfRange", [](EnlightenSceneMapping& m) { m.m_Systems[0].atlasIndex = 2; },
     "system 0 names atlas 2 of 2"},
    {"NegativeAtlasIndex", [](EnlightenSceneMapping& m) { m.m_Systems[0].atlasIndex = -1; },
     "system 0 names atlas -1 of 2"},
    {"AtlasFirstSystemOutOfRange", [](EnlightenSceneMapping& m) { m.m_SystemAtlases[1].firstSystemId = 5; },
     "atlas 1 names first system 5 of 2"},
    {"TerrainPastTheSystems",
     [](EnlightenSceneMapping& m) {
         // Two chunks from system 1 need systems 1 and 2, but the last system is 1.
         m.m_TerrainChunks.PushBack(EnlightenTerrainChunksInformation{1, 2, 1});
     },
     "terrain 0 names 2 x 1 chunks from system 1 of 2"},
};

class BrokenSceneMappingTest : public testing::TestWithParam<BrokenSceneMappingCase>
{
};

TEST_P(BrokenSceneMappingTest, ValidateNamesTheBrokenEntry)
{
    EnlightenSceneMapping mapping = SceneMappingOfScene({2, 1}, 1, 10, 1);
    // Shows that the mapping was valid before, so the error below comes from the one change.
    ExpectSceneMappingValid(mapping);
    GetParam().breakIt(mapping);
    core::string error;
    EXPECT_FALSE(mapping.Validate(error));
    EXPECT_STREQ(error.c_str(), GetParam().message);
}

// The name becomes part of the test's name, so it must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(GI, BrokenSceneMappingTest, testing::ValuesIn(kBrokenSceneMappingCases),
                         [](const auto& p) { return std::string(p.param.name); });
