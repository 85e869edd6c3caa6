// The builder's refusals of content the game would stop on, on small source
// folders: a level's tower prefab without a tower-bar button, a stage the
// level catalogue lacks (in the manifest or on a level-select marker), a menu
// button naming a scene the build settings do not list, a text table with a
// repeated key or a short row, and
// what play would not show (inactive monster prefabs, GUI elements outside
// their camera's view, materials without shaders, renderers without meshes).
// Each refusal names the file, the object's key and the field.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/Tests/ContentTestSupport.h"

namespace
{

// The sources: a level with two tower prefabs of the shared assets file and a
// text table, and a GUI scene whose camera's button root holds a button for
// each. The GUI scene reaches the level scene first, so its file numbers for
// the shared assets differ from the level's.
constexpr const char* kPrefabs = R"(["sharedassets0.assets#TowerA", "sharedassets0.assets#TowerB"])";
constexpr const char* kTexts = R"([{"columns": ["Play", "Play", "Spielen"]}, {"columns": ["Quit", "Quit", "Ende"]}])";
constexpr const char* kButtonA =
    R"({"gameObject": "ButtonA", "components": [{"script": "tovanix.GUITowerButton", "fields": {"towerPrefab": "sharedassets0.assets#TowerA"}}]})";
constexpr const char* kButtonB =
    R"({"gameObject": "ButtonB", "components": [{"script": "tovanix.GUITowerButton", "fields": {"towerPrefab": "sharedassets0.assets#TowerB"}}]})";

std::string GuiCamera()
{
    return R"({"gameObject": "GUI", "components": [{"script": "tovanix.GUICamera", "fields": )"
           R"({"overlayTarget": "level0#Battle", "towerButtonsRoot": "Buttons"}}]})";
}

std::string Gui(const std::string& rootChildren, const std::string& more = std::string())
{
    return "[" + GuiCamera() + R"(, {"gameObject": "Buttons", "children": [)" + rootChildren + "]}" + more + "]";
}

struct RefusalCase
{
    const char* name;
    // Empty: the default sources.
    std::string prefabs;
    std::string texts;
    std::string gui;
    std::string stage;
    // Empty: the content is accepted.
    std::string expected;
};

void PrintTo(const RefusalCase& refusal, std::ostream* out)
{
    *out << refusal.name;
}

const RefusalCase kRefusalCases[] = {
    {"Accepted", "", "", "", "", ""},
    {"TowerWithoutButton",
     R"(["sharedassets0.assets#TowerA", "sharedassets0.assets#TowerB", "sharedassets0.assets#TowerC"])", "", "", "",
     R"(level0: "Battle/tovanix.Level": towerPrefabs[2]: the tower prefab "sharedassets0.assets#TowerC" has no )"
     R"(tower-bar button (no tovanix.GUITowerButton on a child of a tovanix.GUICamera's towerButtonsRoot takes it))"},
    // A button for another object of the same name is not the prefab's.
    {"ButtonForAnotherObjectOfTheSameName", R"(["sharedassets0.assets#TowerA", "sharedassets0.assets#TowerA2"])", "",
     "", "", R"(towerPrefabs[1]: the tower prefab "sharedassets0.assets#TowerA2" has no tower-bar button)"},
    // Only the root's direct children register buttons.
    {"ButtonOutsideTheRoot", "", "", Gui(kButtonA, std::string(", ") + kButtonB), "",
     R"(level0: "Battle/tovanix.Level": towerPrefabs[1]: the tower prefab "sharedassets0.assets#TowerB" has no)"},
    {"ButtonBelowAChildOfTheRoot", "", "",
     Gui(R"({"gameObject": "Row", "children": [)" + std::string(kButtonA) + "]}, " + kButtonB), "",
     R"(towerPrefabs[0]: the tower prefab "sharedassets0.assets#TowerA" has no tower-bar button)"},
    // Of two buttons on one child, the first is the one found.
    {"SecondButtonOnAChild", "", "",
     Gui(R"({"gameObject": "Both", "components": [)"
         R"({"script": "tovanix.GUITowerButton", "fields": {"towerPrefab": "sharedassets0.assets#TowerA"}},)"
         R"({"script": "tovanix.GUITowerButton", "key": "Second", "fields": {"towerPrefab": "sharedassets0.assets#TowerB"}}]})"),
     "", R"(towerPrefabs[1]: the tower prefab "sharedassets0.assets#TowerB" has no tower-bar button)"},
    {"NoGuiCamera", "", "", "[]", "",
     R"(towerPrefabs[0]: the tower prefab "sharedassets0.assets#TowerA" has no tower-bar button (the content has )"
     R"(no tovanix.GUICamera to hold one))"},
    {"EmptyPrefabEntry", R"(["sharedassets0.assets#TowerA", null])", "", "", "",
     R"(level0: "Battle/tovanix.Level": towerPrefabs[1]: names no tower prefab)"},
    {"StageOutsideTheCatalogue", "", "", "", "Stage_99",
     R"(content.json: stages: the stage "Stage_99" of "level0" is not in the level catalogue)"},
    {"RepeatedTextKey", "",
     R"([{"columns": ["Play", "Play", "Spielen"]}, {"columns": ["Quit", "Quit", "Ende"]}, {"columns": ["Play", "Go", "Los"]}])",
     "", "", R"(level0: "Texts/tovanix.Localizer": texts[2]: the key "Play" is used twice (texts[0] has it too))"},
    {"RowOfTwoColumns", "", R"([{"columns": ["Play", "Play", "Spielen"]}, {"columns": ["Quit", "Quit"]}])", "", "",
     R"(level0: "Texts/tovanix.Localizer": texts[1]: the row "Quit" has 2 columns; a row needs at least three)"},
    {"EmptyRow", "", R"([{"columns": []}])", "", "",
     R"(level0: "Texts/tovanix.Localizer": texts[0]: an empty row, without a key)"},
    // The build settings list Stage_11, BattleGUI and StageSelect.
    {"MenuButtonAndMarkerOfTheBuild", "", "",
     Gui(std::string(kButtonA) + ", " + kButtonB,
         R"(, {"gameObject": "Back", "components": [{"script": "tovanix.SceneButton", "fields": {"scene": "StageSelect"}}]})"
         R"(, {"gameObject": "Stage 11", "components": [{"script": "tovanix.PlanetStageIcon", "fields": {"stageNumber": 11}}]})"),
     "", ""},
    {"MenuButtonNamingASceneNotBuilt", "", "",
     Gui(std::string(kButtonA) + ", " + kButtonB,
         R"(, {"gameObject": "Back", "components": [{"script": "tovanix.SceneButton", "fields": {"scene": "StageSelekt"}}]})"),
     "",
     R"(level1: "Back/tovanix.SceneButton": scene: the scene "StageSelekt" is not in the build settings' scene list )"
     R"((globalgamemanagers: "BuildSettings"))"},
    // The effect components' records are scene data: each list of them is
    // set from the source, not refused as an unknown field.
    {"EffectRecordsInSceneData", "", "",
     Gui(std::string(kButtonA) + ", " + kButtonB,
         R"(, {"gameObject": "Effects", "components": [)"
         R"({"script": "tovanix.SheetAnimator", "fields": {"sequences": [{"frames": [0, 1], "frameTime": 0.2}]}}, )"
         R"({"script": "tovanix.AnimationWrapSetter", "fields": {"entries": [{"clipIndex": 1, "wrapMode": 2}]}}, )"
         R"({"script": "tovanix.MaterialUvScroller", "fields": {"entries": [{"propertyName": "_MainTex", )"
         R"("speed": {"x": 0.5, "y": 0}}]}}, )"
         R"({"script": "tovanix.EffectSequencer", "fields": {"steps": [{"kind": 3, "mode": 2, "delay": 0.5}]}}]})"),
     "", ""},
    {"MarkerOutsideTheCatalogue", "", "",
     Gui(std::string(kButtonA) + ", " + kButtonB,
         R"(, {"gameObject": "Stage 99", "components": [{"script": "tovanix.PlanetStageIcon", "fields": {"stageNumber": 99}}]})"),
     "",
     R"(level1: "Stage 99/tovanix.PlanetStageIcon": stageNumber: the marker's stage 99 is not in the level catalogue)"},
};

class RefusalTest : public testing::TestWithParam<RefusalCase>
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartTestContentRuntime()); }

    void SetUp() override { ASSERT_FALSE(m_Temp.Path().empty()); }
    void Write(const std::string& name, const std::string& text) const { WriteText(m_Temp.Join(name), text); }

    ContentTempFolder m_Temp;
};

std::string Or(const std::string& value, const std::string& fallback)
{
    return value.empty() ? fallback : value;
}

TEST_P(RefusalTest, CheckRefusesNamingTheObject)
{
    const RefusalCase& refusal = GetParam();
    Write("content.json", R"({"files": [{"name": "globalgamemanagers", "source": "managers.json"}, )"
                          R"({"name": "level0", "source": "level0.json"}, )"
                          R"({"name": "level1", "source": "level1.json"}, )"
                          R"({"name": "sharedassets0.assets", "source": "shared.json"}], )"
                          R"("stages": [{"scene": "level0", "stage": ")" +
                              Or(refusal.stage, "Stage_11") + R"("}]})");
    Write("managers.json", R"({"objects": [{"class": "BuildSettings", "key": "BuildSettings", "pathID": 11, )"
                           R"("fields": {"scenes": ["Assets/Scenes/Stage_11.velto", "Assets/Scenes/BattleGUI.velto", )"
                           R"("Assets/Scenes/StageSelect.velto"]}}, )"
                           R"({"class": "PlayerSettings"}, {"class": "InputManager"}, {"class": "GraphicsSettings"}, )"
                           R"({"class": "QualitySettings"}, {"class": "RuntimeInitializeOnLoadManager"}]})");
    Write("shared.json", R"({"objects": [{"gameObject": "TowerA"}, {"gameObject": "TowerB"}, )"
                         R"({"gameObject": "TowerC"}, {"gameObject": "TowerA", "key": "TowerA2"}]})");
    Write("level0.json", R"({"objects": [{"gameObject": "Battle", "components": [{"script": "tovanix.Level", )"
                         R"("fields": {"towerPrefabs": )" +
                             Or(refusal.prefabs, kPrefabs) +
                             R"(}}]}, {"gameObject": "Texts", "components": [{"script": "tovanix.Localizer", )"
                             R"("fields": {"texts": )" +
                             Or(refusal.texts, kTexts) + "}}]}]}");
    Write("level1.json", R"({"objects": )" + Or(refusal.gui, Gui(std::string(kButtonA) + ", " + kButtonB)) + "}");

    ContentBuilder builder(m_Temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    const bool accepted = builder.Check();
    EXPECT_EQ(accepted, refusal.expected.empty()) << builder.Error();
    if (!refusal.expected.empty())
    {
        EXPECT_NE(builder.Error().find(refusal.expected), std::string::npos) << builder.Error();
    }
}

INSTANTIATE_TEST_SUITE_P(ContentChecks, RefusalTest, testing::ValuesIn(kRefusalCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The rules on what would be unseen in play, each on one small source: a
// wave's inactive monster prefab, a GUI element outside its camera's view, a
// material without a shader, a mesh renderer without a mesh with vertices.
struct UnseenCase
{
    const char* name;
    // The objects of "level0" (a scene with the GUI camera) and of
    // "sharedassets0.assets".
    std::string scene;
    std::string shared;
    // Empty: the content is accepted.
    std::string expected;
};

void PrintTo(const UnseenCase& unseen, std::ostream* out)
{
    *out << unseen.name;
}

constexpr const char* kSquare = R"({"class": "Mesh", "name": "Square", "generate": {"mesh": {"shape": "quad"}}})";

// A GUI camera at z -10 seeing 10 units high and, at 16:9, 17.8 wide, with
// one element placed as given, under a panel placed as given (with the
// components given) when one is.
std::string GuiScene(const std::string& elementTransform, const std::string& elementFields = "{}",
                     const std::string& panelTransform = "", const std::string& panelComponents = "")
{
    const std::string element = R"({"gameObject": "Element", "fields": )" + elementFields + R"(, "transform": )" +
                                elementTransform + R"(, "components": [
            {"class": "MeshFilter", "fields": {"m_Mesh": "Square"}},
            {"class": "MeshRenderer", "fields": {"m_Materials": ["M"]}}]})";
    return std::string("[") + kSquare + R"(, {"class": "Material", "name": "M", "fields": {"m_Shader": "S"}},
        {"class": "Shader", "name": "S", "generate": {"shader": "unlit-colour"}},
        {"gameObject": "GUI", "transform": {"m_LocalPosition": {"x": 0, "y": 0, "z": -10}}, "components": [
            {"class": "Camera", "fields": {"orthographic": true, "orthographic size": 5}},
            {"script": "tovanix.GUICamera"}]}, )" +
           (panelTransform.empty()
                ? element
                : R"({"gameObject": "Panel", "transform": )" + panelTransform +
                      (panelComponents.empty() ? "" : R"(, "components": [)" + panelComponents + "]") +
                      R"(, "children": [)" + element + "]}") +
           "]";
}

std::string Renderer(const std::string& components)
{
    return std::string("[") + kSquare + R"(, {"gameObject": "Thing", "components": [)" + components +
           R"(, {"class": "MeshRenderer"}]}])";
}

std::string Wave(const std::string& prefabFields)
{
    return R"([{"gameObject": "Wave", "components": [{"script": "tovanix.Wave", "fields": )" + prefabFields + "}]}]";
}

const UnseenCase kUnseenCases[] = {
    {"ActiveMonsterPrefab", Wave(R"({"monsterPrefab": "sharedassets0.assets#Walker"})"),
     R"([{"gameObject": "Walker"}])", ""},
    {"InactiveMonsterPrefab", Wave(R"({"monsterPrefab": "sharedassets0.assets#Walker"})"),
     R"([{"gameObject": "Walker", "fields": {"m_IsActive": false}}])",
     R"(level0.json: objects[0].components[0].fields.monsterPrefab: the monster prefab "sharedassets0.assets#Walker" )"
     R"(is stored inactive (shared.json: objects[0].fields.m_IsActive), so the wave's copies of it stay inactive)"},
    {"InactiveBossPrefab", Wave(R"({"bossPrefab": "sharedassets0.assets#Boss"})"),
     R"([{"gameObject": "Boss", "fields": {"m_IsActive": false}}])",
     R"(level0.json: objects[0].components[0].fields.bossPrefab: the boss prefab "sharedassets0.assets#Boss")"},
    {"GuiElementInView", GuiScene(R"({"m_LocalPosition": {"x": 8, "y": -4, "z": 0}})"), "[]", ""},
    {"GuiElementBesideTheView", GuiScene(R"({"m_LocalPosition": {"x": 9.5, "y": 0, "z": 0}})"), "[]",
     R"(level0.json: objects[4].components[1]: the GUI element "Element" lies beside the view of "GUI" )"
     R"((level0.json: objects[3].components[0]): it spans x 9 to 10)"},
    // A scaled parent carries the element out of the view.
    {"GuiElementMovedByItsParent",
     GuiScene(R"({"m_LocalPosition": {"x": 0, "y": 0.8, "z": 0}})", "{}",
              R"({"m_LocalScale": {"x": 1, "y": 20, "z": 1}})"),
     "[]", R"(the GUI element "Element" lies above or below the view of "GUI")"},
    {"GuiElementBehindTheCamera", GuiScene(R"({"m_LocalPosition": {"x": 0, "y": 0, "z": -20}})"), "[]",
     R"(the GUI element "Element" lies in front of the near or behind the far plane of the view of "GUI")"},
    // A hidden panel may wait outside the view until it is shown.
    {"HiddenGuiElementOutsideTheView",
     GuiScene(R"({"m_LocalPosition": {"x": 50, "y": 0, "z": 0}})", R"({"m_IsActive": false})"), "[]", ""},
    // The tower menu opens beside its tower, wherever it rests in the scene.
    {"TowerMenuRestingOutsideTheView",
     GuiScene(R"({"m_LocalPosition": {"x": 0, "y": 0, "z": 0}})", "{}",
              R"({"m_LocalPosition": {"x": 0, "y": 10000, "z": 0}})", R"({"script": "tovanix.TowerMenu"})"),
     "[]", ""},
    {"MaterialWithoutShader", R"([{"class": "Material", "name": "Plain"}])", "[]",
     R"(level0.json: objects[0].fields.m_Shader: the material "Plain" names no shader)"},
    {"MeshRendererWithoutFilter", Renderer(R"({"script": "tovanix.Wave"})"), "[]",
     R"(level0.json: objects[1].components[1]: the mesh renderer of "Thing" has no MeshFilter beside it)"},
    {"MeshRendererOnAnEmptyFilter", Renderer(R"({"class": "MeshFilter"})"), "[]",
     R"(level0.json: objects[1].components[1]: the mesh renderer of "Thing" draws nothing: its MeshFilter )"
     R"((level0.json: objects[1].components[0].fields.m_Mesh) names no mesh with vertices)"},
    {"MeshRendererOnAMeshWithoutVertices",
     R"([{"class": "Mesh", "name": "Bounds only"}, {"gameObject": "Thing", "components": [)"
     R"({"class": "MeshFilter", "fields": {"m_Mesh": "Bounds only"}}, {"class": "MeshRenderer"}]}])",
     "[]", R"(the mesh renderer of "Thing" draws nothing)"},
    {"MeshRendererOnAGeneratedMesh", Renderer(R"({"class": "MeshFilter", "fields": {"m_Mesh": "Square"}})"), "[]", ""},
    // Scripts that build the mesh themselves need the filter only.
    {"MeshRendererOfAGuiQuadScript", Renderer(R"({"class": "MeshFilter"}, {"script": "tovanix.FastGUITextureC"})"),
     "[]", ""},
    {"MeshRendererOfATextMesh", Renderer(R"({"class": "TextMesh"})"), "[]", ""},
};

class UnseenTest : public testing::TestWithParam<UnseenCase>
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartTestContentRuntime()); }

    ContentTempFolder m_Temp;
};

TEST_P(UnseenTest, CheckRefusesWhatPlayWouldNotShow)
{
    const UnseenCase& unseen = GetParam();
    WriteText(m_Temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}, )"
                                           R"({"name": "sharedassets0.assets", "source": "shared.json"}]})");
    WriteText(m_Temp.Join("level0.json"), R"({"objects": )" + unseen.scene + "}");
    WriteText(m_Temp.Join("shared.json"), R"({"objects": )" + unseen.shared + "}");
    ContentBuilder builder(m_Temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    const bool accepted = builder.Check();
    EXPECT_EQ(accepted, unseen.expected.empty()) << builder.Error();
    if (!unseen.expected.empty())
    {
        EXPECT_NE(builder.Error().find(unseen.expected), std::string::npos) << builder.Error();
    }
}

INSTANTIATE_TEST_SUITE_P(ContentChecks, UnseenTest, testing::ValuesIn(kUnseenCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
} // namespace
