// A camera's shadow cache: it lends a light's results to later passes of the
// same render and gives the maps back to the pool when the render ends or the
// player shuts down.
#include <algorithm>

#include <gtest/gtest.h>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"

namespace
{
// Fills shadow caches with made-up results and checks when their maps are handed back, using the
// test texture service's list of released IDs as the witness. That list is shared, so each test
// empties it just before the steps it watches. The cache is emptied in four ways here: a direct
// clear, the end of a render, the shadow shutdown and a change of the camera's target.
class ShadowCacheTest : public CameraFixture
{
protected:
    // Exactly one entry must match, so a map returned twice fails an expected release just as one
    // never returned does.
    static bool Released(int32_t texture)
    {
        const std::vector<int32_t>& released = CameraTestTextures().released;
        return std::count(released.begin(), released.end(), texture) == 1;
    }
    static CachedShadowResults Results(RenderTextureID map, int32_t cascades)
    {
        CachedShadowResults results;
        results.shadowMap = map;
        results.cascadeCount = cascades;
        return results;
    }
};

TEST_F(ShadowCacheTest, TheFirstResultsOfALightStayUntilTheCacheIsCleared)
{
    CameraShadowCache cache;
    EXPECT_EQ(nullptr, cache.Find(7));
    // Map 0 stands for results without a map: light 7 still gets an entry, but clearing releases
    // nothing for it, which leaves 902 alone in the list below.
    cache.Insert(Results(0, 1), 7);
    cache.Insert(Results(901, 4), 7);
    cache.Insert(Results(902, 2), 8);
    ASSERT_NE(nullptr, cache.Find(7));
    EXPECT_EQ(0, cache.Find(7)->shadowMap) << "a second insert keeps the first results";
    EXPECT_EQ(1, cache.Find(7)->cascadeCount);
    EXPECT_EQ(902, cache.Find(8)->shadowMap);

    CameraTestTextures().released.clear();
    cache.Clear();
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(nullptr, cache.Find(8));
    EXPECT_EQ(std::vector<int32_t>{902}, CameraTestTextures().released) << "only held maps go back, once";
    EXPECT_FALSE(Released(901)) << "the dropped copy's map was never the cache's";
}

TEST_F(ShadowCacheTest, RenderEndAndShutdownGiveTheMapsBack)
{
    Camera& first = NewCamera("first");
    Camera& second = NewCamera("second");
    CameraTestTextures().released.clear();

    first.GetShadowCache().Insert(Results(911, 1), 3);
    first.StandaloneRender(Camera::kRenderFlagSetViewport, nullptr, "",
                           &Camera::DefaultPerformRenderFunction::Instance());
    EXPECT_TRUE(first.GetShadowCache().IsEmpty()) << "a render ends with an empty cache";
    EXPECT_TRUE(Released(911));

    first.GetShadowCache().Insert(Results(912, 1), 3);
    // Both cameras use light key 3, yet each cache holds its own entry, so the single release call
    // below has to reach every camera: 912 and 913.
    second.GetShadowCache().Insert(Results(913, 1), 3);
    ReleaseShadowResources();
    EXPECT_TRUE(first.GetShadowCache().IsEmpty());
    EXPECT_TRUE(second.GetShadowCache().IsEmpty());
    EXPECT_TRUE(Released(912));
    EXPECT_TRUE(Released(913));
}
TEST_F(ShadowCacheTest, ANewTargetGivesTheMapsBackAndTheSameTargetKeepsThem)
{
    Camera& camera = NewCamera("camera");
    const int32_t texture = AddRenderTexture(64, 32);
    // Set before the insert, because a change of target would empty the cache.
    camera.SetTargetTexture(texture);
    CameraTestTextures().released.clear();

    camera.GetShadowCache().Insert(Results(921, 1), 3);
    camera.SetTargetTexture(texture);
    EXPECT_NE(nullptr, camera.GetShadowCache().Find(3)) << "the same target keeps the results";
    camera.SetTargetTexture(0);
    EXPECT_TRUE(camera.GetShadowCache().IsEmpty());
    EXPECT_TRUE(Released(921));
}
} // namespace
