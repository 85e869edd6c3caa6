// Scene lookups of the build settings and the object text of logs.
#include "Runtime/services/ScriptFacingServices.h"

#include <gtest/gtest.h>

#include <memory>

#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
core::string ScriptFacingText(const char* text)
{
    return core::string(text, kMemString);
}

TEST(ScriptFacingServicesTest, ShortScenePathDropsTheExtensionAndTheAssetsFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Assets/Levels/Forest.velto", "Levels/Forest"},
        {"assets/Forest.velto", "Forest"},
        {"Other/Forest.velto", "Other/Forest"},
        {"Other.dir/Forest", "Other.dir/Forest"},
        {"Assets/", ""},
        {"", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_STREQ(BuildSettings::ShortScenePath(ScriptFacingText(path)).c_str(), expected) << path;
}

TEST(ScriptFacingServicesTest, FindSceneIndexByNameThenPathThenShortPath)
{
    // An unregistered instance: the lookup reads only the scene list.
    auto settings = std::make_unique<BuildSettings>(kMemBaseObject, kCreateObjectDefault);
    for (const char* scene : {"Assets/Menu.velto", "Assets/Levels/Forest.velto", "Assets/Other/Forest.velto",
                              "Assets/Levels/Desert.v1.velto"})
        settings->m_Scenes.PushBack(ScriptFacingText(scene));
    const std::pair<const char*, int32_t> cases[] = {
        {"menu", 0},                      // file name without extension, any case
        {"Forest", 1},                    // the lowest index wins
        {"Desert.v1", 3},                 // only the last '.' starts the extension
        {"Assets/Other/Forest.velto", 2}, // whole path
        {"other/forest", 2},              // short path, second pass
        {"Levels/Forest.velto", -1},      // neither whole nor short
        {"Fores", -1},                    // lengths must match
        {"", -1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(settings->FindSceneIndex(ScriptFacingText(text)), expected) << text;
}

TEST(ScriptFacingServicesTest, DescribeObjectForLog)
{
    EXPECT_STREQ(DescribeObjectForLog(nullptr).c_str(), "null");
    GameObject* enemy = NewTransformObject("Enemy");
    EXPECT_STREQ(DescribeObjectForLog(enemy).c_str(), "Enemy (VeltoEngine.GameObject)");
    EXPECT_STREQ(DescribeObjectForLog(enemy->GetTransform()).c_str(), "Enemy (VeltoEngine.Transform)");
    DestroyTransformObject(enemy);
}
} // namespace
