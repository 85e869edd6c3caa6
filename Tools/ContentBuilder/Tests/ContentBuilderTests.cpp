// The content builder on the sample sources and on small broken ones: the
// sample is written, read back through the engine's serialized-file reader
// and persistent manager, and every object's stored fields equal what the
// builder made; builds are byte-identical; bad sources stop with the file and
// the JSON path.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Platform/kit/UserDefaults.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/ContentSeed.h"
#include "Tools/ContentBuilder/FieldData.h"
#include "Tools/ContentBuilder/Tests/ContentTestSupport.h"
#include "Tools/datafolder/DataFolderFiles.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
namespace fs = std::filesystem;

const std::string kSampleSources = VELTO_CONTENT_SOURCE_DIR;
// The first stage's scene file: the build lists the title and the menus first.
const std::string kSampleStageScene = "level6";

class ContentBuilderTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartTestContentRuntime()); }
};

// Where two dumps differ, "" when nowhere. Numbers compare as the stored
// values: a float's text, parsed again, may lie a double's last digit away
// from the float itself, and goes back to the same float.
std::string FirstDifference(const rapidjson::Value& a, const rapidjson::Value& b, const std::string& path)
{
    if (a.GetType() != b.GetType())
        return path + ": kind";
    if (a.IsNumber())
    {
        if (a.IsDouble() != b.IsDouble() || a.IsInt64() != b.IsInt64() || a.IsUint64() != b.IsUint64())
            return path + ": number kind";
        if (a.IsDouble() ? a.GetFloat() != b.GetFloat() : !(a == b))
            return path + ": value";
        return "";
    }
    if (a.IsArray())
    {
        if (a.Size() != b.Size())
            return path + ": length";
        for (rapidjson::SizeType i = 0; i < a.Size(); ++i)
            if (std::string at = FirstDifference(a[i], b[i], path + "[" + std::to_string(i) + "]"); !at.empty())
                return at;
        return "";
    }
    if (a.IsObject())
    {
        if (a.MemberCount() != b.MemberCount())
            return path + ": members";
        for (auto x = a.MemberBegin(), y = b.MemberBegin(); x != a.MemberEnd(); ++x, ++y)
        {
            const std::string at = path + "." + x->name.GetString();
            if (!(x->name == y->name))
                return at + ": name";
            if (std::string inner = FirstDifference(x->value, y->value, at); !inner.empty())
                return inner;
        }
        return "";
    }
    return a == b ? "" : path + ": value";
}

TEST_F(ContentBuilderTest, SampleReadsBackThroughTheSerializedFileReaderFieldForField)
{
    ContentTempFolder temp;
    ContentBuilder builder(kSampleSources);
    ASSERT_TRUE(builder.Load()) << builder.Error();
    ASSERT_TRUE(builder.Check()) << builder.Error();
    const std::string folder = temp.Join("Data");
    ContentBuilder::FileBytes files;
    ASSERT_TRUE(builder.WriteFolder(folder, &files)) << builder.Error();
    for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "level1",
                             "sharedassets0.assets", "sharedassets0.assets.resource"})
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;

    // The builder's own dump of every object it made, by file and path ID.
    std::map<std::pair<std::string, int64_t>, std::string> made;
    for (const auto& object : builder.Objects())
    {
        std::string dump;
        ASSERT_TRUE(DumpFieldData(object->tree, object->data.data(), object->data.size(), dump)) << object->key;
        made[{object->file, object->pathID}] = dump;
        // The document form (what the content checks read) is the text's parse;
        // data cut short fits neither.
        rapidjson::Document direct;
        rapidjson::Document parsed;
        ASSERT_TRUE(DumpFieldData(object->tree, object->data.data(), object->data.size(), direct)) << object->key;
        ASSERT_FALSE(parsed.Parse(dump.data(), dump.size()).HasParseError()) << object->key;
        EXPECT_EQ(FirstDifference(direct, parsed, ""), "") << object->key;
        if (!object->data.empty())
        {
            EXPECT_FALSE(DumpFieldData(object->tree, object->data.data(), object->data.size() - 1, direct));
            EXPECT_TRUE(direct.IsNull()) << object->key;
        }
    }
    size_t compared = 0;
    for (const std::string& name : builder.FileNames())
    {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        const std::vector<uint8_t> bytes = ReadBytes(path);
        SerializedFile* file = new SerializedFile();
        ASSERT_EQ(file->Open(path.c_str(), nullptr, 1 << 16, kTransferNoOptions, 0, -1), SerializedFile::kOpened);
        EXPECT_EQ(file->GetVersion(), 17);
        EXPECT_TRUE(file->HasTypeTrees());
        for (const SerializedObjectEntry& entry : file->GetObjects())
        {
            const TypeTree* tree = file->GetTypes()[entry.m_TypeIndex].m_TypeTree;
            ASSERT_NE(tree, nullptr);
            ASSERT_LE(size_t(entry.m_ByteStart) + entry.m_ByteSize, bytes.size());
            std::string dump;
            ASSERT_TRUE(DumpFieldData(*tree, bytes.data() + entry.m_ByteStart, entry.m_ByteSize, dump));
            const auto expected = made.find({name, entry.m_PathID});
            ASSERT_NE(expected, made.end()) << "path ID " << entry.m_PathID;
            EXPECT_EQ(dump, expected->second) << "path ID " << entry.m_PathID;
            ++compared;
        }
        if (name == kSampleStageScene)
        {
            // The monsters are reached through the shared assets file.
            ASSERT_EQ(file->GetExternals().size(), 1u);
            EXPECT_EQ(file->GetExternals()[0].m_PathName, core::string("sharedassets0.assets"));
        }
        file->Release();
    }
    EXPECT_EQ(compared, builder.Objects().size());
}

// {"m_Values": an array of 2-byte values, "m_Tail": a byte}: the stored
// defaults' array is copied when the JSON leaves it out, and a short one
// fails at the first value it cannot hold.
TEST(FieldDataTest, StoredArraysCopyAndFailAtTheFirstMissingValue)
{
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "Thing");
    const TypeTreeIterator values = tree.AddChild(tree.Root());
    tree.SetTypeName(values, "vector");
    tree.SetFieldName(values, "m_Values");
    const TypeTreeIterator array = tree.AddChild(values);
    tree.SetTypeName(array, "Array");
    tree.SetFieldName(array, "Array");
    tree.GetEntry(array).m_IsArray = 1;
    const TypeTreeIterator size = tree.AddChild(array);
    tree.SetTypeName(size, "int");
    tree.SetFieldName(size, "size");
    tree.GetEntry(size).m_ByteSize = 4;
    const TypeTreeIterator element = tree.AddChild(array);
    tree.SetTypeName(element, "SInt16");
    tree.SetFieldName(element, "data");
    tree.GetEntry(element).m_ByteSize = 2;
    const TypeTreeIterator tail = tree.AddChild(tree.Root());
    tree.SetTypeName(tail, "UInt8");
    tree.SetFieldName(tail, "m_Tail");
    tree.GetEntry(tail).m_ByteSize = 1;

    struct Case
    {
        const char* name;
        std::vector<uint8_t> defaults;
        const char* error;
    };
    const Case cases[] = {
        {"whole", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, ""},
        {"the last value cut short", {3, 0, 0, 0, 1, 2, 3, 4, 5}, "t.json.m_Values[2]: the stored data ends early"},
        {"no value at all", {3, 0, 0, 0, 1, 2, 3}, "t.json.m_Values[1]: the stored data ends early"},
        {"no tail", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6}, "t.json.m_Tail: the stored data ends early"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        dynamic_array<uint8_t> defaults(kMemTempAlloc);
        for (uint8_t byte : test.defaults)
            defaults.PushBack(byte);
        std::vector<uint8_t> out;
        std::string error;
        const bool written = WriteFieldData(tree, defaults, nullptr, ContentReferenceResolver(), "t.json", out, error);
        EXPECT_EQ(error, test.error);
        EXPECT_EQ(written, error.empty());
        if (written)
        {
            EXPECT_EQ(out, test.defaults);
        }
    }
}

TEST_F(ContentBuilderTest, SampleSceneLoadsThroughThePersistentManagerWithItsScriptFields)
{
    ContentTempFolder temp;
    const std::string folder = temp.Join("Data");
    {
        ContentBuilder builder(kSampleSources);
        ASSERT_TRUE(builder.Load() && builder.WriteFolder(folder)) << builder.Error();
    }
    AsyncReadManager::Initialize();
    PersistentManager* manager = PersistentManagerInstance();
    ASSERT_NE(manager, nullptr);
    manager->SetFileOpener(&OpenSerializedFileForManager);
    for (const std::string& name : {kSampleStageScene, std::string("sharedassets0.assets")})
        manager->SetPathRemap(core::string(name.c_str()), core::string((folder + "/" + name).c_str()));
    // The built-in shaders a material names are read from the file written beside.
    manager->SetPathRemap(core::string(kBuiltinResourcesPath),
                          core::string((folder + "/velto default resources").c_str()));

    // Path IDs follow the source: the two cameras (3 each), the battle object
    // with its transform and three scripts, then the wave manager's object.
    int cameras = 0;
    ::MonoBehaviour* level = nullptr;
    std::vector<::MonoBehaviour*> waves;
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    manager->PathIDsInFile(core::string(kSampleStageScene.c_str()), pathIDs);
    for (int64_t pathID : pathIDs)
    {
        Object* object = ResolveInstanceID(manager->InstanceIDForPath(core::string(kSampleStageScene.c_str()), pathID));
        ASSERT_NE(object, nullptr) << pathID;
        if (std::string(object->GetClassName()) == "Camera")
            ++cameras;
        if (auto* behaviour = ObjectCast<::MonoBehaviour>(object))
        {
            const std::string className = behaviour->ScriptClassName();
            if (className == "Level")
                level = behaviour;
            if (className == "Wave")
                waves.push_back(behaviour);
        }
    }
    manager->FinishPendingObjects();
    EXPECT_EQ(cameras, 2);
    ASSERT_NE(level, nullptr);
    auto* levelFields = reinterpret_cast<tovanix::Level*>(level->GetInstance());
    ASSERT_NE(levelFields, nullptr);
    EXPECT_EQ(levelFields->startLives, 10);
    EXPECT_EQ(levelFields->startMoney, 800);
    ASSERT_NE(level->GetGameObject(), nullptr);
    EXPECT_STREQ(level->GetGameObject()->GetName(), "Battle");

    ASSERT_EQ(waves.size(), 3u);
    const int32_t counts[] = {6, 8, 10};
    for (size_t i = 0; i < waves.size(); ++i)
    {
        auto* wave = reinterpret_cast<tovanix::Wave*>(waves[i]->GetInstance());
        ASSERT_NE(wave, nullptr);
        EXPECT_EQ(wave->count, counts[i]);
        // The wave objects are children of the wave manager's object.
        Transform* parent = waves[i]->GetGameObject()->GetTransform()->GetParent();
        ASSERT_NE(parent, nullptr);
        EXPECT_STREQ(parent->GetGameObject()->GetName(), "Waves");
    }
    // A reference into the shared assets file resolves to the monster there.
    auto* first = reinterpret_cast<tovanix::Wave*>(waves[0]->GetInstance());
    ASSERT_NE(first->monsterPrefab.Get(), nullptr);
    EXPECT_EQ(first->monsterPrefab->get_name()->ToUtf8(), "FlyerMedium");

    // The material's texture entry (a map of the property sheet) names the
    // generated texture beside it.
    Material* material = nullptr;
    TextRendering::Font* font = nullptr;
    manager->PathIDsInFile(core::string("sharedassets0.assets"), pathIDs);
    for (int64_t pathID : pathIDs)
    {
        Object* object = ResolveInstanceID(manager->InstanceIDForPath(core::string("sharedassets0.assets"), pathID));
        if (auto* found = ObjectCast<Material>(object);
            found != nullptr && std::string(found->GetName()) == "FieldMaterial")
            material = found;
        if (auto* found = ObjectCast<TextRendering::Font>(object))
            font = found;
    }
    manager->FinishPendingObjects();
    ASSERT_NE(material, nullptr);
    Texture* texture = material->GetTexture(FastPropertyName("_MainTex"));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "FieldMask");

    // The HUD's font is a dynamic one with the atlas it packs glyphs into and
    // a material on the text shader showing that atlas: what a text mesh
    // needs to draw anything.
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_FALSE(font->GetCore().m_FontData.empty());
    Texture2D* atlas = font->GetTexture2D();
    ASSERT_NE(atlas, nullptr);
    auto* fontMaterial = ObjectCast<Material>(ResolveInstanceID(font->GetMaterial()));
    ASSERT_NE(fontMaterial, nullptr);
    ASSERT_NE(fontMaterial->m_Shader.Resolve(), nullptr);
    EXPECT_STREQ(fontMaterial->m_Shader.Resolve()->GetName(), "Hidden/Internal-Text");
    EXPECT_EQ(fontMaterial->GetTexture(FastPropertyName("_MainTex")), atlas);
}

// The game is made for touch screens and plays at the phones' level,
// "Simple": the stored settings keep all six built-in levels (setting the
// current index must not cut the list) and select one without multisampling.
TEST_F(ContentBuilderTest, SampleSelectsTheSimpleQualityLevelOfTheSixBuiltInOnes)
{
    ContentBuilder builder(kSampleSources);
    ASSERT_TRUE(builder.Load()) << builder.Error();
    const auto made = std::find_if(builder.Objects().begin(), builder.Objects().end(),
                                   [](const auto& object) { return object->key == "QualitySettings"; });
    ASSERT_NE(made, builder.Objects().end());
    std::string dump;
    ASSERT_TRUE(DumpFieldData((*made)->tree, (*made)->data.data(), (*made)->data.size(), dump));
    rapidjson::Document json;
    ASSERT_FALSE(json.Parse(dump.c_str()).HasParseError()) << dump;
    ASSERT_TRUE(json.IsObject() && json.HasMember("m_CurrentQuality") && json.HasMember("m_QualitySettings")) << dump;
    const rapidjson::Value& levels = json["m_QualitySettings"];
    ASSERT_TRUE(levels.IsArray());
    ASSERT_EQ(levels.Size(), 6u);
    const int current = json["m_CurrentQuality"].GetInt();
    ASSERT_EQ(current, 2);
    EXPECT_STREQ(levels[2]["name"].GetString(), "Simple");
    EXPECT_EQ(levels[2]["antiAliasing"].GetInt(), 0);
    EXPECT_STREQ(levels[5]["name"].GetString(), "Fantastic");
    EXPECT_EQ(levels[5]["antiAliasing"].GetInt(), 2);
}

TEST_F(ContentBuilderTest, BuildsAreByteIdenticalAndTheHashFollowsTheSources)
{
    ContentTempFolder temp;
    ContentBuilder::FileBytes first;
    ContentBuilder::FileBytes second;
    {
        ContentBuilder builder(kSampleSources);
        ASSERT_TRUE(builder.Load() && builder.WriteFolder(temp.Join("one"), &first)) << builder.Error();
    }
    {
        ContentBuilder builder(kSampleSources);
        ASSERT_TRUE(builder.Load() && builder.WriteFolder(temp.Join("two"), &second)) << builder.Error();
    }
    for (const auto& file : first)
        EXPECT_EQ(ReadBytes(temp.Join("one/" + file.first)), ReadBytes(temp.Join("two/" + file.first))) << file.first;
    EXPECT_EQ(ContentBuilder::ContentHash(first), ContentBuilder::ContentHash(second));

    // One wave's count changed: another hash.
    const std::string sources = temp.Join("sources");
    fs::copy(kSampleSources, sources, fs::copy_options::recursive);
    const std::string stageSource = sources + "/" + kSampleStageScene + ".json";
    std::string stage;
    {
        std::ifstream stream(stageSource);
        stage.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    const size_t at = stage.find("\"count\": 8");
    ASSERT_NE(at, std::string::npos);
    stage.replace(at, 10, "\"count\": 9");
    WriteText(stageSource, stage);
    ContentBuilder changed(sources);
    ContentBuilder::FileBytes third;
    ASSERT_TRUE(changed.Load() && changed.Serialize(third)) << changed.Error();
    EXPECT_NE(ContentBuilder::ContentHash(third), ContentBuilder::ContentHash(first));
}

// A particle system's seed comes from its source, never from the clock the
// engine seeds new systems with, so content builds alike on every run.
TEST_F(ContentBuilderTest, AParticleSystemTakesItsSeedFromTheSource)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    WriteText(temp.Join("level0.json"), R"({"objects": [
        {"gameObject": "Plain", "components": [{"class": "ParticleSystem"}]},
        {"gameObject": "Seeded", "components": [{"class": "ParticleSystem", "fields": {"randomSeed": 5}}]}]})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    std::vector<int32_t> seeds;
    for (const auto& made : builder.Objects())
        if (auto* particles = ObjectCast<ParticleSystem>(made->object))
        {
            // What the build stores, read back into the builder's object.
            dynamic_array<uint8_t> stored(kMemTempAlloc);
            stored.Resize(made->data.size());
            std::copy(made->data.begin(), made->data.end(), stored.begin());
            ASSERT_TRUE(ReadObjectFromMemory(*particles, stored, kTransferNoOptions));
            seeds.push_back(particles->GetMainSettings().randomSeed);
        }
    EXPECT_EQ(seeds, (std::vector<int32_t>{0, 5}));
}

// A game's own image beside the engine's: the data's script manager names the
// images, and a script component finds its class in the first that has it;
// a name no image of the tool answers, or a class in none of the data's
// images, is refused with the file and field.
TEST_F(ContentBuilderTest, AGameOfItsOwnBringsItsScriptImage)
{
    const std::string manager = R"({"class": "MonoManager", "key": "MonoManager", "fields": {"m_AssemblyNames": )";
    const std::string cube = R"({"gameObject": "Cube", "components": [{"class": "MeshRenderer"}, )";
    struct Case
    {
        const char* images;
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {R"(["VeltoEngine.dll", "Extra.dll"])", "extra.Spinner", ""},
        {R"(["VeltoEngine.dll", "Nowhere.dll"])", "extra.Spinner",
         "level0.json: objects[0].fields.m_AssemblyNames[1]: no script image \"Nowhere.dll\" is registered with "
         "this tool"},
        // Registered with the tool, but not among the data's images.
        {R"(["VeltoEngine.dll", "Extra.dll"])", "tovanix.Wave",
         "level0.json: objects[1].components[1].script: unknown script class \"tovanix.Wave\" (in none of the "
         "script images VeltoEngine.dll, Extra.dll)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.images + std::string(" ") + c.script);
        ContentTempFolder temp;
        WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
        WriteText(temp.Join("level0.json"),
                  R"({"objects": [)" + manager + c.images + "}}, " + cube + R"({"script": ")" + c.script +
                      R"(", "fields": {"degreesPerSecond": 45, "target": "Cube/MeshRenderer"}}]}]})");
        ContentBuilder builder(temp.Path());
        if (*c.error != '\0')
        {
            EXPECT_FALSE(builder.Load());
            EXPECT_EQ(builder.Error(), c.error);
            continue;
        }
        ASSERT_TRUE(builder.Load()) << builder.Error();
        const ContentBuilder::MadeObject* spinner = nullptr;
        const MonoScript* script = nullptr;
        for (const auto& made : builder.Objects())
        {
            if (made->key == "Cube/extra.Spinner")
                spinner = made.get();
            if (auto* found = ObjectCast<MonoScript>(made->object))
                script = found;
        }
        ASSERT_NE(spinner, nullptr);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(std::string(script->GetAssemblyName().c_str()), kExtraImageName);
        std::string dump;
        ASSERT_TRUE(DumpFieldData(spinner->tree, spinner->data.data(), spinner->data.size(), dump));
        EXPECT_NE(dump.find("\"degreesPerSecond\":45"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("\"target\":null"), std::string::npos) << dump;
    }
}

// A renderer whose material's generated shader has no pass for the rendering
// path its scene's camera draws with builds, with a warning naming it: the
// "lit" shader has forward passes only, and a camera left at -1 takes the
// graphics settings' tier, vertex lit by default.
TEST_F(ContentBuilderTest, AShaderWithoutAPassForTheCamerasPathIsWarnedOf)
{
    struct Case
    {
        const char* path;
        const char* shader;
        bool warned;
        // The camera's culling mask: only renderers on a layer it sees count.
        const char* cullingMask = "4294967295";
    };
    const Case cases[] = {
        {"-1", "lit", true},           {"0", "lit", true},       {"1", "lit", false},      {"0", "unlit-colour", false},
        {"-1", "unlit-colour", false}, {"0", "lit", false, "0"}, {"0", "lit", false, "2"}, {"0", "lit", true, "1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + c.shader + " mask " + c.cullingMask);
        ContentTempFolder temp;
        WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
        WriteText(temp.Join("level0.json"),
                  std::string(R"({"objects": [{"class": "GraphicsSettings", "key": "GraphicsSettings"},
            {"class": "Shader", "name": "Look", "generate": {"shader": ")") +
                      c.shader + R"("}},
            {"class": "Mesh", "name": "Box Mesh", "generate": {"mesh": {"shape": "box", "size": [1, 1, 1]}}},
            {"class": "Material", "name": "Paint", "fields": {"m_Shader": "Look"}},
            {"gameObject": "Eye", "components": [{"class": "Camera", "fields": {"m_RenderingPath": )" +
                      c.path + R"(, "m_CullingMask": {"m_Bits": )" + c.cullingMask + R"(}}}]},
            {"gameObject": "Box", "components": [{"class": "MeshFilter", "fields": {"m_Mesh": "Box Mesh"}},
                {"class": "MeshRenderer", "fields": {"m_Materials": ["Paint"]}}]}]})");
        ContentBuilder builder(temp.Path());
        ASSERT_TRUE(builder.Load()) << builder.Error();
        ASSERT_TRUE(builder.Check()) << builder.Error();
        if (!c.warned)
        {
            EXPECT_TRUE(builder.Warnings().empty()) << builder.Warnings().front();
            continue;
        }
        ASSERT_EQ(builder.Warnings().size(), 1u);
        EXPECT_EQ(builder.Warnings()[0],
                  "level0.json: objects[5].components[1]: the material \"Paint\" has the \"lit\" shader, which has no "
                  "pass for the vertex-lit rendering path of the camera \"Eye\": the camera draws nothing of it "
                  "(\"m_RenderingPath\": 1 draws it forward)");
    }
}

// A UI element's game object has a rectangle transform: its anchors, size and
// pivot come from the source.
TEST_F(ContentBuilderTest, AGameObjectMayHaveARectangleTransform)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    WriteText(temp.Join("level0.json"), R"({"objects": [{"gameObject": "Canvas", "rectTransform": {},
        "children": [{"gameObject": "Button", "rectTransform": {"m_AnchorMin": {"x": 0.5, "y": 0},
        "m_AnchorMax": {"x": 0.5, "y": 0}, "m_SizeDelta": {"x": 160, "y": 40}, "m_Pivot": {"x": 0.5, "y": 0}}}]}]})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    const UI::RectTransform* button = nullptr;
    for (const auto& made : builder.Objects())
        if (made->key == "Button/RectTransform")
        {
            button = ObjectCast<UI::RectTransform>(made->object);
            dynamic_array<uint8_t> stored(kMemTempAlloc);
            stored.Resize(made->data.size());
            std::copy(made->data.begin(), made->data.end(), stored.begin());
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(ReadObjectFromMemory(*const_cast<UI::RectTransform*>(button), stored, kTransferNoOptions));
        }
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetAnchorMin().x, 0.5f);
    EXPECT_EQ(button->GetSizeDelta().x, 160.0f);
    EXPECT_EQ(button->GetSizeDelta().y, 40.0f);
    EXPECT_EQ(button->GetPivot().y, 0.0f);

    WriteText(temp.Join("level0.json"),
              R"({"objects": [{"gameObject": "Canvas", "rectTransform": {}, "transform": {}}]})");
    ContentBuilder both(temp.Path());
    EXPECT_FALSE(both.Load());
    EXPECT_EQ(
        both.Error(),
        "level0.json: objects[0].rectTransform: a game object has a \"transform\" or a \"rectTransform\", not both");
}

// The field reference: the classes a source names, and a class's stored
// fields with their types and the defaults a source leaves in place.
TEST_F(ContentBuilderTest, TheFieldReferenceListsClassesAndDescribesTheirFields)
{
    const std::vector<std::string> names = ContentClassNames();
    for (const char* named : {"Light", "Material", "BuildSettings", "MeshRenderer"})
        EXPECT_NE(std::find(names.begin(), names.end(), named), names.end()) << named;
    // Made by the builder, or the registry's placeholder: never named by a source.
    for (const char* made :
         {"GameObject", "Transform", "RectTransform", "MonoScript", "MonoBehaviour", "[UNREGISTERED]"})
        EXPECT_EQ(std::find(names.begin(), names.end(), made), names.end()) << made;
    // The engine's classes, then the script classes of the registered images
    // (the game's and the UI library's behaviours), each part in name order;
    // what a component cannot name as its script is left out.
    const auto firstScript =
        std::find_if(names.begin(), names.end(), [](const std::string& name) { return name.find('.') != name.npos; });
    EXPECT_TRUE(std::is_sorted(names.begin(), firstScript));
    EXPECT_TRUE(std::is_sorted(firstScript, names.end()));
    for (const char* script : {"tovanix.Wave", "VeltoEngine.UI.Button", "VeltoEngine.UI.Text"})
        EXPECT_NE(std::find(firstScript, names.end(), script), names.end()) << script;
    for (const char* notAScript : {"VeltoEngine.MonoBehaviour", "VeltoEngine.UI.Graphic", "VeltoEngine.Vector3"})
        EXPECT_EQ(std::find(names.begin(), names.end(), notAScript), names.end()) << notAScript;
    // --classes prints a script class's component-menu path beside its name.
    EXPECT_EQ(ContentClassMenuPath("tovanix.SuperGUI"), "Scripts/GUI/SuperGUI");
    EXPECT_EQ(ContentClassMenuPath("tovanix.WaveNumberText"), "Scripts/GUI/TextWavesNum");
    EXPECT_EQ(ContentClassMenuPath("tovanix.Wave"), "");
    // The battle's paths: one path may serve several classes (the beams), and
    // a derived class does not take its base's (the level-end variants).
    const std::pair<const char*, const char*> battle[] = {
        {"tovanix.Level", "Scripts/Stage/Level"},
        {"tovanix.GameStatus", "Scripts/Stage/GameStatus"},
        {"tovanix.GameStatusNoDefeat", ""},
        {"tovanix.MonsterBoss", "Scripts/Stage/Monster Boss"},
        {"tovanix.Earthquake", "Scripts/Power Up's/Earthquake"},
        {"tovanix.TowerBulletLaser", "Scripts/Tower/TowerBulletLaser"},
        {"tovanix.TowerBulletSpriteBeam", "Scripts/Tower/TowerBulletLaser"},
    };
    for (const auto& [name, path] : battle)
        EXPECT_EQ(ContentClassMenuPath(name), path) << name;
    // The UI library's components, each under its own path (an outline is a
    // shadow and a toggle a selectable, with paths of their own).
    const std::pair<const char*, const char*> ui[] = {
        {"VeltoEngine.UI.EventSystem", "Event/Event System"},
        {"VeltoEngine.UI.StandaloneInputModule", "Event/Standalone Input Module"},
        {"VeltoEngine.UI.TouchInputModule", "Event/Touch Input Module"},
        {"VeltoEngine.UI.PhysicsRaycaster", "Event/Physics Raycaster"},
        {"VeltoEngine.UI.Physics2DRaycaster", "Event/Physics 2D Raycaster"},
        {"VeltoEngine.UI.GraphicRaycaster", "Event/Graphic Raycaster"},
        {"VeltoEngine.UI.EventTrigger", "Event/Event Trigger"},
        {"VeltoEngine.UI.Selectable", "UI/Selectable"},
        {"VeltoEngine.UI.Button", "UI/Button"},
        {"VeltoEngine.UI.Toggle", "UI/Toggle"},
        {"VeltoEngine.UI.ToggleGroup", "UI/Toggle Group"},
        {"VeltoEngine.UI.Slider", "UI/Slider"},
        {"VeltoEngine.UI.Scrollbar", "UI/Scrollbar"},
        {"VeltoEngine.UI.ScrollRect", "UI/Scroll Rect"},
        {"VeltoEngine.UI.Dropdown", "UI/Dropdown"},
        {"VeltoEngine.UI.InputField", "UI/Input Field"},
        {"VeltoEngine.UI.Text", "UI/Text"},
        {"VeltoEngine.UI.Image", "UI/Image"},
        {"VeltoEngine.UI.RawImage", "UI/Raw Image"},
        {"VeltoEngine.UI.Mask", "UI/Mask"},
        {"VeltoEngine.UI.RectMask2D", "UI/Rect Mask 2D"},
        {"VeltoEngine.UI.Shadow", "UI/Effects/Shadow"},
        {"VeltoEngine.UI.Outline", "UI/Effects/Outline"},
        {"VeltoEngine.UI.PositionAsUV1", "UI/Effects/Position As UV1"},
        {"VeltoEngine.UI.LayoutElement", "Layout/Layout Element"},
        {"VeltoEngine.UI.HorizontalLayoutGroup", "Layout/Horizontal Layout Group"},
        {"VeltoEngine.UI.VerticalLayoutGroup", "Layout/Vertical Layout Group"},
        {"VeltoEngine.UI.GridLayoutGroup", "Layout/Grid Layout Group"},
        {"VeltoEngine.UI.AspectRatioFitter", "Layout/Aspect Ratio Fitter"},
        {"VeltoEngine.UI.ContentSizeFitter", "Layout/Content Size Fitter"},
        {"VeltoEngine.UI.CanvasScaler", "Layout/Canvas Scaler"},
    };
    for (const auto& [name, path] : ui)
        EXPECT_EQ(ContentClassMenuPath(name), path) << name;
    // The order within a menu, where a class gives one.
    const std::pair<const char*, int32_t> orders[] = {
        {"VeltoEngine.UI.Toggle", 31},
        {"VeltoEngine.UI.ToggleGroup", 32},
        {"VeltoEngine.UI.HorizontalLayoutGroup", 150},
        {"VeltoEngine.UI.VerticalLayoutGroup", 0},
        {"tovanix.SuperGUI", 0},
    };
    for (const auto& [name, order] : orders)
        EXPECT_EQ(ContentClassMenuOrder(name), order) << name;
    // The fields' editor tooltips, listed with their own class only; a field
    // attribute declared before or after the tooltip leaves it in place.
    using Tooltips = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ContentClassFieldTooltips("VeltoEngine.UI.Selectable"),
              (Tooltips{{"m_Interactable", "Can the Selectable be interacted with?"}}));
    EXPECT_EQ(ContentClassFieldTooltips("VeltoEngine.UI.Toggle"),
              (Tooltips{{"m_On", "Is the toggle currently on or off?"}}));
    const Tooltips scaler = ContentClassFieldTooltips("VeltoEngine.UI.CanvasScaler");
    ASSERT_EQ(scaler.size(), 10u);
    EXPECT_EQ(scaler.front(), (std::pair<std::string, std::string>{
                                  "scaleMode", "Determines how UI elements in the Canvas are scaled."}));
    EXPECT_EQ(scaler.back().first, "dynamicPixelsPerUnit");
    EXPECT_EQ(scaler.back().second,
              "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text.");
    EXPECT_TRUE(ContentClassFieldTooltips("tovanix.Wave").empty());
    EXPECT_TRUE(ContentClassFieldTooltips("tovanix.NoSuchThing").empty());
    EXPECT_EQ(ContentClassMenuPath("Camera"), "");

    std::string text;
    std::string error;
    ASSERT_TRUE(DescribeContentClass("Camera", text, error)) << error;
    EXPECT_EQ(text.rfind("Camera\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n  m_ClearFlags (unsigned int) = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  m_RenderingPath (int) = -1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  m_GameObject (PPtr<GameObject>) = null  [set by the builder]\n"), std::string::npos)
        << text;
    // A particle system's seed is described as a build stores it, not drawn from the clock.
    ASSERT_TRUE(DescribeContentClass("ParticleSystem", text, error)) << error;
    EXPECT_NE(text.find("\n  randomSeed (int) = 0\n"), std::string::npos) << text;
    EXPECT_FALSE(DescribeContentClass("Spaceship", text, error));
    EXPECT_EQ(error, "unknown class \"Spaceship\" (--classes lists them)");
    // A script class, as the builder makes its component.
    ASSERT_TRUE(DescribeContentClass("tovanix.Wave", text, error)) << error;
    EXPECT_EQ(text.rfind("tovanix.Wave\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n  monsterPrefab (PPtr<$GameObject>) = null\n"), std::string::npos) << text;
    EXPECT_FALSE(DescribeContentClass("tovanix.NoSuchThing", text, error));
    EXPECT_NE(error.find("unknown script class \"tovanix.NoSuchThing\""), std::string::npos) << error;
    // The UI library's classes are described from its own image.
    ASSERT_TRUE(DescribeContentClass("VeltoEngine.UI.InputField", text, error)) << error;
    EXPECT_NE(text.find("\n  m_TextGraphic (PPtr<$Text>) = null\n"), std::string::npos) << text;
}

// What --describe marks as set by the builder is what a build refuses from a
// source, and a field the source may set is not marked.
TEST_F(ContentBuilderTest, TheFieldReferenceMarksTheFieldsTheBuilderSets)
{
    struct Case
    {
        const char* className;
        const char* field;
        const char* objects; // a source setting the field
        bool builderSets;
    };
    const Case cases[] = {
        {"Camera", "m_GameObject",
         R"([{"gameObject": "A", "components": [{"class": "Camera", "fields": {"m_GameObject": null}}]}])", true},
        {"Camera", "m_Enabled",
         R"([{"gameObject": "A", "components": [{"class": "Camera", "fields": {"m_Enabled": 0}}]}])", false},
        {"tovanix.Wave", "m_Script",
         R"([{"gameObject": "A", "components": [{"script": "tovanix.Wave", "fields": {"m_Script": null}}]}])", true},
        {"tovanix.Wave", "m_GameObject",
         R"([{"gameObject": "A", "components": [{"script": "tovanix.Wave", "fields": {"m_GameObject": null}}]}])",
         true},
        {"tovanix.Wave", "count",
         R"([{"gameObject": "A", "components": [{"script": "tovanix.Wave", "fields": {"count": 2}}]}])", false},
        {"BuildSettings", "m_Version", R"([{"class": "BuildSettings", "fields": {"m_Version": "1"}}])", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + "." + c.field);
        std::string text;
        std::string error;
        ASSERT_TRUE(DescribeContentClass(c.className, text, error)) << error;
        const size_t line = text.find(std::string("\n  ") + c.field + " (");
        ASSERT_NE(line, std::string::npos) << text;
        const std::string row = text.substr(line + 1, text.find('\n', line + 1) - line - 1);
        EXPECT_EQ(row.size() > 22 && row.compare(row.size() - 22, 22, "  [set by the builder]") == 0, c.builderSets)
            << row;

        ContentTempFolder temp;
        WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
        WriteText(temp.Join("level0.json"), std::string(R"({"objects": )") + c.objects + "}");
        ContentBuilder builder(temp.Path());
        const bool loaded = builder.Load();
        EXPECT_EQ(builder.Error().find(std::string(c.field) + ": set by the builder") != std::string::npos,
                  c.builderSets)
            << builder.Error();
        if (!c.builderSets)
        {
            EXPECT_TRUE(loaded) << builder.Error();
        }
    }
}

// Floats print at the precision they are stored: the shortest text that
// reads back as the same float, in --describe and in the builder's dumps.
TEST_F(ContentBuilderTest, TheFieldReferencePrintsFloatsAsStored)
{
    std::string text;
    std::string error;
    ASSERT_TRUE(DescribeContentClass("Camera", text, error)) << error;
    for (const char* row :
         {"\n  near clip plane (float) = 0.3\n", "\n  far clip plane (float) = 1000.0\n", "\"r\":0.19215687,"})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;

    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    WriteText(temp.Join("level0.json"), R"({"objects": [{"gameObject": "A", "components": [{"script": "tovanix.Wave",
        "fields": {"startDelay": 0.1, "walkTime": 16777217, "spawnInterval": 1e-30}}]}]})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    for (const auto& made : builder.Objects())
    {
        if (made->key != "A/tovanix.Wave")
            continue;
        std::string dump;
        ASSERT_TRUE(DumpFieldData(made->tree, made->data.data(), made->data.size(), dump));
        // 16777217 is stored as the float 16777216; every text reads back as its float.
        for (const char* value : {"\"startDelay\":0.1,", "\"walkTime\":16777216.0,", "\"spawnInterval\":1e-30,"})
            EXPECT_NE(dump.find(value), std::string::npos) << value << "\n" << dump;
        return;
    }
    FAIL() << "no wave component was made";
}

// A user interface element: a RectTransform from "rectTransform", with the UI
// library's components from its image beside the engine's canvas.
TEST_F(ContentBuilderTest, AUserInterfaceElementGetsARectTransformAndTheLibrarysComponents)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    WriteText(temp.Join("level0.json"), R"({"objects": [
        {"gameObject": "Panel", "rectTransform": {"m_SizeDelta": {"x": 40, "y": 20}},
         "components": [{"class": "Canvas"},
                        {"script": "VeltoEngine.UI.GraphicRaycaster", "assembly": "VeltoEngine.UI.dll"}]}]})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    std::vector<std::string> made;
    for (const auto& object : builder.Objects())
    {
        if (auto* rect = ObjectCast<UI::RectTransform>(object->object))
        {
            // What the build stores, read back into the builder's object.
            dynamic_array<uint8_t> stored(kMemTempAlloc);
            stored.Resize(object->data.size());
            std::copy(object->data.begin(), object->data.end(), stored.begin());
            ASSERT_TRUE(ReadObjectFromMemory(*rect, stored, kTransferNoOptions));
            made.push_back("rect " + std::to_string(static_cast<int>(rect->GetSizeDelta().x)) + "x" +
                           std::to_string(static_cast<int>(rect->GetSizeDelta().y)));
        }
        if (auto* behaviour = ObjectCast<::MonoBehaviour>(object->object))
            made.push_back(std::string("script ") + behaviour->ScriptClassName());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"rect 40x20", "script GraphicRaycaster"}));
}

// A built-in resource named by name is the object its path ID names.
TEST_F(ContentBuilderTest, ABuiltinResourceIsNamedByNameAsByPathID)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    WriteText(temp.Join("level0.json"), R"({"objects": [
        {"class": "Material", "name": "byName",
         "fields": {"m_Shader": "Library/velto default resources#Hidden/Internal-Text"}},
        {"class": "Material", "name": "byPathID", "fields": {"m_Shader": "Library/velto default resources#47"}}]})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    std::map<std::string, std::string> shaders;
    for (const auto& made : builder.Objects())
    {
        rapidjson::Document dump;
        ASSERT_TRUE(DumpFieldData(made->tree, made->data.data(), made->data.size(), dump));
        const auto& shader = dump["m_Shader"];
        shaders[made->key] =
            std::to_string(shader["m_FileID"].GetInt64()) + "/" + std::to_string(shader["m_PathID"].GetInt64());
    }
    EXPECT_EQ(shaders["byName"], shaders["byPathID"]);
    EXPECT_EQ(shaders["byName"], "1/47");
}

// A physic material is stored with its values, and a collider names it by
// its key within the file.
TEST_F(ContentBuilderTest, AColliderNamesAPhysicMaterialOfItsFile)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    WriteText(temp.Join("level0.json"), R"({"objects": [
        {"class": "PhysicMaterial", "name": "Rubber",
         "fields": {"m_Bounciness": 0.75, "m_DynamicFriction": 0.25, "m_BounceCombine": 3}},
        {"gameObject": "Ball", "components": [{"class": "SphereCollider", "fields": {"m_Material": "Rubber"}}]}]})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    int64_t materialPathID = 0;
    std::string namedPathID;
    for (const auto& made : builder.Objects())
    {
        rapidjson::Document dump;
        ASSERT_TRUE(DumpFieldData(made->tree, made->data.data(), made->data.size(), dump));
        if (made->key == "Rubber")
        {
            materialPathID = made->pathID;
            EXPECT_STREQ(made->object->GetClassName(), "PhysicMaterial");
            EXPECT_EQ(dump["m_Bounciness"].GetFloat(), 0.75f);
            EXPECT_EQ(dump["m_DynamicFriction"].GetFloat(), 0.25f);
            EXPECT_EQ(dump["m_StaticFriction"].GetFloat(), 0.6f);
            EXPECT_EQ(dump["m_FrictionCombine"].GetInt(), 0);
            EXPECT_EQ(dump["m_BounceCombine"].GetInt(), 3);
        }
        else if (std::string(made->object->GetClassName()) == "SphereCollider")
        {
            const auto& material = dump["m_Material"];
            namedPathID =
                std::to_string(material["m_FileID"].GetInt64()) + "/" + std::to_string(material["m_PathID"].GetInt64());
        }
    }
    ASSERT_NE(materialPathID, 0);
    EXPECT_EQ(namedPathID, "0/" + std::to_string(materialPathID));
}

// A script object is a script class's data stored as an asset of its own:
// no game object, its name and script set, and a component names it by key.
// A component's class, or one without a name or key, is refused.
TEST_F(ContentBuilderTest, AScriptObjectIsAnAssetWithoutAGameObjectThatComponentsName)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    WriteText(temp.Join("level0.json"), R"({"objects": [
        {"script": "tovanix.ColorAsset", "name": "Accent", "fields": {"color": {"r": 1, "g": 0.5, "b": 0.25, "a": 1}}},
        {"gameObject": "Line", "components": [{"class": "TextMesh"},
            {"script": "tovanix.TextColorFromAsset", "fields": {"colorAsset": "Accent"}}]}]})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    int64_t assetPathID = 0;
    std::string named;
    for (const auto& made : builder.Objects())
    {
        rapidjson::Document dump;
        ASSERT_TRUE(DumpFieldData(made->tree, made->data.data(), made->data.size(), dump));
        if (made->key == "Accent")
        {
            assetPathID = made->pathID;
            EXPECT_STREQ(made->object->GetClassName(), "MonoBehaviour");
            EXPECT_EQ(dump["m_GameObject"]["m_PathID"].GetInt64(), 0);
            EXPECT_STREQ(dump["m_Name"].GetString(), "Accent");
            EXPECT_NE(dump["m_Script"]["m_PathID"].GetInt64(), 0);
            EXPECT_EQ(dump["color"]["g"].GetFloat(), 0.5f);
            EXPECT_EQ(dump["color"]["b"].GetFloat(), 0.25f);
        }
        else if (made->key == "Line/tovanix.TextColorFromAsset")
        {
            named = std::to_string(dump["colorAsset"]["m_FileID"].GetInt64()) + "/" +
                    std::to_string(dump["colorAsset"]["m_PathID"].GetInt64());
            EXPECT_NE(dump["m_GameObject"]["m_PathID"].GetInt64(), 0);
        }
    }
    ASSERT_NE(assetPathID, 0);
    EXPECT_EQ(named, "0/" + std::to_string(assetPathID));

    const struct
    {
        const char* object;
        const char* error;
    } refused[] = {
        {R"({"script": "tovanix.TextColorFromAsset", "name": "Tint"})",
         "level0.json: objects[0].script: \"tovanix.TextColorFromAsset\" is a component's class: put it on a game "
         "object"},
        {R"({"script": "tovanix.ColorAsset"})",
         "level0.json: objects[0]: a script object needs a \"name\" or a \"key\""},
        {R"({"script": "tovanix.ColorAsset", "name": "A", "generate": {}})",
         "level0.json: objects[0].generate: unknown member of a script object"},
    };
    for (const auto& c : refused)
    {
        WriteText(temp.Join("level0.json"), std::string(R"({"objects": [)") + c.object + "]}");
        ContentBuilder refusing(temp.Path());
        EXPECT_FALSE(refusing.Load()) << c.object;
        EXPECT_EQ(refusing.Error(), c.error);
    }
}

// A texture entry the source adds starts at scale (1, 1) unless it says
// otherwise: zeros would shrink the texture to one texel.
TEST_F(ContentBuilderTest, ANewTextureEntryStartsAtUnitScale)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    WriteText(temp.Join("level0.json"), R"({"objects": [
        {"class": "Material", "name": "plain", "fields": {"m_SavedProperties": {"m_TexEnvs": [
            ["_MainTex", {"m_Texture": null}],
            ["_Detail", {"m_Scale": {"x": 2, "y": 3}}]]}}}]})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    std::vector<std::pair<float, float>> scales;
    for (const auto& made : builder.Objects())
    {
        if (made->key != "plain")
            continue;
        rapidjson::Document dump;
        ASSERT_TRUE(DumpFieldData(made->tree, made->data.data(), made->data.size(), dump));
        for (const auto& entry : dump["m_SavedProperties"]["m_TexEnvs"].GetArray())
        {
            const auto& scale = entry["second"]["m_Scale"];
            scales.emplace_back(scale["x"].GetFloat(), scale["y"].GetFloat());
        }
    }
    EXPECT_EQ(scales, (std::vector<std::pair<float, float>>{{1.0f, 1.0f}, {2.0f, 3.0f}}));
}

TEST_F(ContentBuilderTest, WritingReplacesTheWholeFolderAndLeavesNoTemporaryOne)
{
    ContentTempFolder temp;
    const std::string folder = temp.Join("Data");
    fs::create_directories(folder);
    WriteText(folder + "/stale", "left from an older build");
    ContentBuilder builder(kSampleSources);
    // Named with a trailing separator: still the folder itself that is replaced.
    ASSERT_TRUE(builder.Load() && builder.WriteFolder(folder + "/")) << builder.Error();
    EXPECT_FALSE(fs::exists(folder + "/stale"));
    EXPECT_FALSE(fs::exists(folder + "/.partial"));
    EXPECT_TRUE(fs::exists(folder + "/level0"));
    EXPECT_FALSE(fs::exists(folder + ".partial"));
    EXPECT_FALSE(fs::exists(folder + ".old"));
}

// One broken source each: the manifest names level0.json, whose objects are
// the case's, and the error names the file and the path.
struct BadSourceCase
{
    const char* name;
    const char* objects;
    const char* expected;
    bool failsOnlyTheCheck = false;
};

const BadSourceCase kBadSourceCases[] = {
    {"UnknownClass", R"([{"class": "Spaceship", "name": "x"}])",
     "level0.json: objects[0].class: unknown class \"Spaceship\""},
    // The registry's placeholder name stands for no class the player reads.
    {"PlaceholderClassName", R"([{"class": "[UNREGISTERED]", "name": "x"}])",
     "level0.json: objects[0].class: unknown class \"[UNREGISTERED]\""},
    // A UI graphic is laid out in a rectangle: a plain transform stops the player.
    {"UIGraphicOnAPlainTransform",
     R"([{"gameObject": "Label", "components": [{"class": "CanvasRenderer"}, {"script": "VeltoEngine.UI.Text"}]}])",
     "level0.json: objects[0].transform: the game object \"Label\" of the UI element \"VeltoEngine.UI.Text\" needs a "
     "\"rectTransform\""},
    // A stored click the player would drop: no method of that name, or none
    // for its argument mode (ResetVisualsNow takes no int).
    {"StoredClickWithoutItsMethod",
     R"([{"gameObject": "B", "components": [{"script": "VeltoEngine.UI.Button", "fields": {"m_OnClick": )"
     R"({"m_StoredListeners": {"m_Entries": [{"m_Receiver": "B/VeltoEngine.UI.Button", "m_Method": "ResetVisuals", )"
     R"("m_ArgumentMode": 1, "m_State": 2}]}}}}]}])",
     "level0.json: objects[0].components[0].fields.m_OnClick.m_StoredListeners.m_Entries[0].m_Method: "
     "\"B/VeltoEngine.UI.Button\" (VeltoEngine.UI.Button) has no method \"ResetVisuals\" for argument mode 1"},
    {"StoredClickOfAnotherArgumentMode",
     R"([{"gameObject": "B", "components": [{"script": "VeltoEngine.UI.Button", "fields": {"m_OnClick": )"
     R"({"m_StoredListeners": {"m_Entries": [{"m_Receiver": "B/VeltoEngine.UI.Button", "m_Method": "ResetVisualsNow", )"
     R"("m_ArgumentMode": 3, "m_State": 2}]}}}}]}])",
     "m_Entries[0].m_Method: \"B/VeltoEngine.UI.Button\" (VeltoEngine.UI.Button) has no method \"ResetVisualsNow\" "
     "for argument mode 3"},
    {"UnknownComponentClass", R"([{"gameObject": "A", "components": [{"class": "Texture2D"}]}])",
     "level0.json: objects[0].components[0].class: unknown component class \"Texture2D\""},
    {"UnknownScriptClass", R"([{"gameObject": "A", "components": [{"script": "tovanix.NoSuchThing"}]}])",
     "level0.json: objects[0].components[0].script: unknown script class \"tovanix.NoSuchThing\""},
    {"UnknownField", R"([{"gameObject": "A", "components": [{"script": "tovanix.Level", "fields": {"lives": 3}}]}])",
     "level0.json: objects[0].components[0].fields.lives: unknown field of"},
    {"UnknownNestedField", R"([{"gameObject": "A", "transform": {"m_LocalPosition": {"x": 1, "w": 2}}}])",
     "level0.json: objects[0].transform.m_LocalPosition.w: unknown field of Vector3f"},
    {"WrongType", R"([{"gameObject": "A", "components": [{"script": "tovanix.Wave", "fields": {"count": "six"}}]}])",
     "level0.json: objects[0].components[0].fields.count: expected a whole number (int), found a string"},
    {"OutOfRange",
     R"([{"gameObject": "A", "components": [{"script": "tovanix.Wave", "fields": {"count": 3000000000}}]}])",
     "level0.json: objects[0].components[0].fields.count: value out of range for int"},
    {"DanglingReference",
     R"([{"gameObject": "A", "components": [{"script": "tovanix.Wave", "fields": {"monsterPrefab": "Nobody"}}]}])",
     "level0.json: objects[0].components[0].fields.monsterPrefab: dangling reference \"Nobody\""},
    {"ReferenceIntoUnknownFile",
     R"([{"gameObject": "A", "components": [{"script": "tovanix.Wave", "fields": {"monsterPrefab": "x.assets#M"}}]}])",
     "fields.monsterPrefab: reference to the unknown file \"x.assets\""},
    // A reference must name an object of the class its field takes, in an
    // engine field and in a script's alike.
    {"ReferenceOfTheWrongClass",
     R"([{"class": "Texture2D", "name": "t"},
            {"gameObject": "A", "components": [{"class": "MeshRenderer", "fields": {"m_Materials": ["t"]}}]}])",
     "level0.json: objects[1].components[0].fields.m_Materials[0]: the reference \"t\" is of class Texture2D; the "
     "field takes Material"},
    {"ScriptReferenceOfTheWrongClass",
     R"([{"class": "Texture2D", "name": "t"},
            {"gameObject": "A", "components": [{"script": "tovanix.Wave", "fields": {"monsterPrefab": "t"}}]}])",
     "level0.json: objects[1].components[0].fields.monsterPrefab: the reference \"t\" is of class Texture2D; the "
     "field takes GameObject"},
    {"UnknownBuiltinName",
     R"([{"class": "Material", "name": "m", "fields": {"m_Shader": "Library/velto default resources#Hidden/Nothing"}}])",
     "level0.json: objects[0].fields.m_Shader: no object is named \"Hidden/Nothing\" in \"Library/velto default "
     "resources\""},
    // A path ID gets the class check a name gets (10202 is the cube's mesh),
    // and one that no built-in object has is refused as a name is.
    {"BuiltinPathIDOfTheWrongClass",
     R"([{"class": "Material", "name": "m", "fields": {"m_Shader": "Library/velto default resources#10202"}}])",
     "level0.json: objects[0].fields.m_Shader: path ID 10202 in \"Library/velto default resources\" is of no class "
     "the field takes (Shader)"},
    {"UnknownBuiltinPathID",
     R"([{"class": "Material", "name": "m", "fields": {"m_Shader": "Library/velto default resources#999999"}}])",
     "level0.json: objects[0].fields.m_Shader: no object has the path ID 999999 in \"Library/velto default "
     "resources\""},
    // The order is stored once, with the script: two orders for it cannot both hold.
    {"TwoOrdersForOneScript",
     R"([{"gameObject": "A", "components": [{"script": "tovanix.Wave", "executionOrder": 5}]},
            {"gameObject": "B", "components": [{"script": "tovanix.Wave", "executionOrder": -5}]}])",
     "level0.json: objects[1].components[0].executionOrder: -5 differs from 5, stated for \"tovanix.Wave\""},
    {"OrderOfAnEngineComponent", R"([{"gameObject": "A", "components": [{"class": "Camera", "executionOrder": 1}]}])",
     "level0.json: objects[0].components[0].executionOrder: only a script component's script has an order"},
    {"DuplicateKey", R"([{"gameObject": "A"}, {"gameObject": "A"}])",
     "level0.json: objects[1]: the key \"A\" is used twice"},
    {"DuplicatePathID",
     R"([{"class": "Texture2D", "name": "a", "pathID": 4}, {"class": "Texture2D", "name": "b", "pathID": 4}])",
     "level0.json: objects[1].pathID: 4 is used twice"},
    {"StructureSetBySource",
     R"([{"gameObject": "A", "components": [{"class": "Camera", "fields": {"m_GameObject": null}}]}])",
     "level0.json: objects[0].components[0].fields.m_GameObject: set by the builder"},
    {"UnknownGenerator", R"([{"class": "Texture2D", "name": "t", "generate": {"video": {}}}])",
     "level0.json: objects[0].generate.video: unknown generator"},
    // A font of face bytes alone would lay text out and draw nothing.
    {"FontWithoutItsAtlas",
     R"([{"class": "Font", "name": "f", "generate": {"font": "DejaVuSans"}, "fields": {"m_DefaultMaterial": "f"}}])",
     "level0.json: objects[0].generate.font: a dynamic font needs m_Texture"},
    {"FontWithoutItsMaterial",
     R"([{"class": "Texture2D", "name": "a"},
            {"class": "Font", "name": "f", "generate": {"font": "DejaVuSans"}, "fields": {"m_Texture": "a"}}])",
     "level0.json: objects[1].generate.font: a dynamic font needs m_DefaultMaterial"},
    // Kinds the engine would clamp or misread at play.
    {"LightTypeOutOfRange", R"([{"gameObject": "L", "components": [{"class": "Light", "fields": {"m_Type": 7}}]}])",
     "level0.json: objects[0].components[0].fields.m_Type: 7 is no kind of Light.m_Type", true},
    {"ClearFlagsOutOfRange",
     R"([{"gameObject": "C", "components": [{"class": "Camera", "fields": {"m_ClearFlags": 0}}]}])",
     "level0.json: objects[0].components[0].fields.m_ClearFlags: 0 is no kind of Camera.m_ClearFlags", true},
    {"RenderingPathOutOfRange",
     R"([{"gameObject": "C", "components": [{"class": "Camera", "fields": {"m_RenderingPath": 4}}]}])",
     "level0.json: objects[0].components[0].fields.m_RenderingPath: 4 is no kind of Camera.m_RenderingPath", true},
    // Index 3 of a three-vertex mesh: the player would read past its vertices.
    {"MeshIndexPastItsVertices",
     R"([{"class": "Mesh", "name": "m", "fields": {"m_IndexBuffer": [0, 0, 1, 0, 3, 0],
                                                    "m_VertexData": {"m_VertexCount": 3}}}])",
     "level0.json: objects[0].fields.m_IndexBuffer: index 2 is 3, but the mesh \"m\" has 3 vertices", true},
    // Headers the player's reader refuses, refused by that reader here.
    {"TextureLargerThanTheLargestEdge",
     R"([{"class": "Texture2D", "name": "t", "fields": {"m_Width": 65536, "m_Height": 65536, "m_TextureFormat": 4}}])",
     "level0.json: objects[0]: the player refuses the stored texture \"t\" when it reads it (its header", true},
    {"SubmeshPastItsIndexBuffer",
     R"([{"class": "Mesh", "name": "m", "fields": {"m_SubMeshes": [{"indexCount": 2147483648}]}}])",
     "level0.json: objects[0]: the player refuses the stored mesh \"m\" when it reads it (its geometry", true},
    // Sixteen bytes into a generated clip's Ogg stream is no start of a sound.
    {"ClipDataThatIsNoSound",
     R"([{"class": "AudioClip", "name": "a", "generate": {"sound": {"seconds": 0.1}}},
            {"class": "AudioClip", "name": "b", "fields": {"m_Resource": {"m_Source": "level0.resource",
                                                                          "m_Offset": 16, "m_Size": 64}}}])",
     "level0.json: objects[1].fields.m_Resource: the clip \"b\": its data in \"level0.resource\" is not a sound the "
     "player opens",
     true},
    {"StageOutsideTheCatalogue", R"([])",
     "content.json: stages: the stage \"Stage_99\" of \"level0\" is not in the level catalogue", true},
    {"SceneListNamesAnotherStage",
     R"([{"class": "BuildSettings", "fields": {"scenes": ["Assets/Scenes/Stage_12.velto"]}}])",
     "content.json: stages: the build's scene 0 is \"Stage_12\", not the stage \"Stage_11\" of \"level0\"", true},
};

class BadSourceTest : public ContentBuilderTest, public testing::WithParamInterface<BadSourceCase>
{
};

TEST_P(BadSourceTest, StopsWithTheFileAndThePath)
{
    const BadSourceCase& bad = GetParam();
    ContentTempFolder temp;
    const bool stage = std::string(bad.name) == "StageOutsideTheCatalogue";
    WriteText(
        temp.Join("content.json"),
        std::string(R"({"files": [{"name": "level0", "source": "level0.json"}], "stages": [{"scene": "level0", )") +
            "\"stage\": \"" + (stage ? "Stage_99" : "Stage_11") + "\"}]}");
    WriteText(temp.Join("level0.json"), std::string(R"({"objects": )") + bad.objects + "}");
    ContentBuilder builder(temp.Path());
    const bool loaded = builder.Load();
    EXPECT_EQ(loaded, bad.failsOnlyTheCheck) << builder.Error();
    if (loaded)
    {
        EXPECT_FALSE(builder.Check());
    }
    EXPECT_NE(builder.Error().find(bad.expected), std::string::npos) << builder.Error();
    // A seed reads only the manifest: it refuses the stage outside the
    // catalogue as the check does, and leaves the objects' faults to the build.
    ContentBuilder seeding(temp.Path());
    EXPECT_EQ(seeding.LoadStages(), !stage) << seeding.Error();
    if (stage)
    {
        EXPECT_NE(seeding.Error().find(bad.expected), std::string::npos) << seeding.Error();
    }
}

INSTANTIATE_TEST_SUITE_P(ContentBuilder, BadSourceTest, testing::ValuesIn(kBadSourceCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The global managers' file: each manager sits at the path ID the player
// looks it up by, which the builder gives it, and one the player cannot start
// without is refused by name instead of a table index at start-up. One it
// runs without but resumes no coroutine without (DelayedCallManager) is
// added when the sources have none.
TEST_F(ContentBuilderTest, GlobalManagersTakeTheirTablePathIDs)
{
    const std::string startUp = R"({"class": "PlayerSettings"}, {"class": "InputManager"}, )"
                                R"({"class": "GraphicsSettings"}, {"class": "QualitySettings"}, )"
                                R"({"class": "RuntimeInitializeOnLoadManager"})";
    struct Case
    {
        std::string objects;
        std::string expected;
    };
    const Case cases[] = {
        {"[" + startUp + R"(, {"class": "BuildSettings"}, {"class": "TagManager"}])", ""},
        {"[" + startUp + "]", "managers.json: objects: no BuildSettings, which the player cannot start without"},
        {"[" + startUp + R"(, {"class": "BuildSettings", "pathID": 4}])",
         "managers.json: objects[5].pathID: 4 is not 11, where the player looks for the BuildSettings"},
        {"[" + startUp + R"(, {"class": "BuildSettings"}, {"class": "BuildSettings"}])",
         "managers.json: objects[6].class: a second BuildSettings (the first is managers.json: objects[5])"},
    };
    for (const Case& test : cases)
    {
        ContentTempFolder temp;
        WriteText(temp.Join("content.json"),
                  R"({"files": [{"name": "globalgamemanagers", "source": "managers.json"}]})");
        WriteText(temp.Join("managers.json"), R"({"objects": )" + test.objects + "}");
        ContentBuilder builder(temp.Path());
        EXPECT_EQ(builder.Load(), test.expected.empty()) << test.objects << ": " << builder.Error();
        if (!test.expected.empty())
        {
            EXPECT_NE(builder.Error().find(test.expected), std::string::npos) << builder.Error();
            continue;
        }
        std::map<std::string, int64_t> pathIDs;
        for (const auto& made : builder.Objects())
            pathIDs[made->object->GetClassInfo()->GetName()] = made->pathID;
        EXPECT_EQ(pathIDs, (std::map<std::string, int64_t>{{"PlayerSettings", 1},
                                                           {"InputManager", 2},
                                                           {"TagManager", 3},
                                                           {"GraphicsSettings", 7},
                                                           {"DelayedCallManager", 9},
                                                           {"BuildSettings", 11},
                                                           {"QualitySettings", 12},
                                                           {"RuntimeInitializeOnLoadManager", 20}}));
    }
}

// Outside text that is not JSON, or names files outside the source folder.
struct BadManifestCase
{
    const char* name;
    const char* manifest;
    const char* expected;
};

const BadManifestCase kBadManifestCases[] = {
    {"Truncated", R"({"files": [{"name": "level0", )", "content.json: offset 30: "},
    {"Malformed", R"({"files": [}])", "content.json: offset 11: "},
    {"TrailingBytes", R"({"files": []} x)", "content.json: offset 14: "},
    {"SourceOutsideTheFolder", R"({"files": [{"name": "level0", "source": "../level0.json"}]})",
     "content.json: files[0].source: expected a plain file name"},
    {"OutputOutsideTheFolder", R"({"files": [{"name": "../level0", "source": "level0.json"}]})",
     "content.json: files[0].name: expected a plain file name"},
    {"MissingSource", R"({"files": [{"name": "level0", "source": "absent.json"}]})", "absent.json: cannot read"},
    {"UnknownMember", R"({"files": [], "extra": 1})", "content.json: extra: unknown member"},
};

class BadManifestTest : public ContentBuilderTest, public testing::WithParamInterface<BadManifestCase>
{
};

TEST_P(BadManifestTest, StopsWithTheFileAndTheOffsetOrMember)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), GetParam().manifest);
    WriteText(temp.Join("level0.json"), R"({"objects": []})");
    ContentBuilder builder(temp.Path());
    EXPECT_FALSE(builder.Load());
    EXPECT_NE(builder.Error().find(GetParam().expected), std::string::npos) << builder.Error();
    // A seed refuses the manifest's own faults too; the sources it lists are
    // the build's to read.
    ContentBuilder seeding(temp.Path());
    const bool manifestFault = std::string(GetParam().name) != "MissingSource";
    EXPECT_EQ(seeding.LoadStages(), !manifestFault) << seeding.Error();
    if (manifestFault)
    {
        EXPECT_NE(seeding.Error().find(GetParam().expected), std::string::npos) << seeding.Error();
    }
}

INSTANTIATE_TEST_SUITE_P(ContentBuilder, BadManifestTest, testing::ValuesIn(kBadManifestCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ContentBuilderTest, OversizedSourceIsRefusedBeforeItIsRead)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    {
        std::ofstream big(temp.Join("level0.json"), std::ios::binary);
        big << R"({"objects": [)";
        big << std::string(kMaxContentSourceBytes, ' ');
        big << "]}";
    }
    ContentBuilder builder(temp.Path());
    EXPECT_FALSE(builder.Load());
    EXPECT_NE(builder.Error().find("level0.json: larger than"), std::string::npos) << builder.Error();
}

TEST_F(ContentBuilderTest, AListedFileCannotTakeTheNameOfAResourceFile)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"},)"
                                         R"( {"name": "level0.resource", "source": "other.json"}]})");
    WriteText(temp.Join("level0.json"),
              R"({"objects": [{"class": "AudioClip", "name": "a", "generate": {"sound": {"seconds": 0.1}}}]})");
    WriteText(temp.Join("other.json"), R"({"objects": []})");
    ContentBuilder builder(temp.Path());
    ASSERT_TRUE(builder.Load()) << builder.Error();
    ContentBuilder::FileBytes files;
    EXPECT_FALSE(builder.Serialize(files));
    EXPECT_NE(builder.Error().find("\"level0.resource\" is the resource file of \"level0\""), std::string::npos)
        << builder.Error();
}

TEST_F(ContentBuilderTest, ObjectCountIsBoundedAsTheSourcesAreRead)
{
    ContentTempFolder temp;
    WriteText(temp.Join("content.json"), R"({"files": [{"name": "level0", "source": "level0.json"}]})");
    {
        std::ofstream many(temp.Join("level0.json"), std::ios::binary);
        many << R"({"objects": [)";
        for (size_t i = 0; i <= kMaxContentObjects; ++i)
            many << (i != 0 ? "," : "") << R"({"class": "Texture2D", "name": "t)" << i << R"("})";
        many << "]}";
    }
    ContentBuilder builder(temp.Path());
    EXPECT_FALSE(builder.Load());
    EXPECT_NE(builder.Error().find("level0.json: objects[" + std::to_string(kMaxContentObjects) + "]: more than"),
              std::string::npos)
        << builder.Error();
}

TEST_F(ContentBuilderTest, WriterRefusesEveryRealDuplicatePathIDAndKeepsTheFirst)
{
    GameObject* object = static_cast<GameObject*>(
        Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(object, nullptr);
    const int64_t kExtremes[] = {-7, 0, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    SerializedFileWriter unique{SerializedFileWriterSettings()};
    for (int64_t pathID = 1; pathID <= 3000; ++pathID)
    {
        ASSERT_TRUE(writer.AddObject(pathID, *object));
        unique.AddObject(pathID, *object);
    }
    for (int64_t pathID : kExtremes)
    {
        ASSERT_TRUE(writer.AddObject(pathID, *object));
        unique.AddObject(pathID, *object);
    }
    // The first, a middle, the last and the extremes, each added again.
    std::vector<int64_t> duplicates = {1, 1500, 3000};
    duplicates.insert(duplicates.end(), std::begin(kExtremes), std::end(kExtremes));
    for (int64_t pathID : duplicates)
    {
        ScopedLogCapture log;
        EXPECT_FALSE(writer.AddObject(pathID, *object)) << pathID;
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Serialized file writer: path ID " + std::to_string(pathID) +
                                                         " added twice"});
    }
    // A refused path ID leaves nothing behind: the next new one is taken and
    // the file is the one written without the duplicates.
    EXPECT_TRUE(writer.AddObject(3001, *object));
    unique.AddObject(3001, *object);
    dynamic_array<uint8_t> written(kMemTempAlloc), expected(kMemTempAlloc);
    ASSERT_TRUE(writer.Write(written));
    ASSERT_TRUE(unique.Write(expected));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin(), expected.end()));
    DestroyObject(object);
}

TEST_F(ContentBuilderTest, SeedWritesTheRunsPreferencesThroughTheSaveManager)
{
    ContentTempFolder temp;
    std::string error;
    ASSERT_TRUE(SeedPreferences(temp.Join("prefs"), "Stage_11", SeedMode::Bot, error)) << error;
    // Read back from the file, as the player will.
    PlayerPrefs::Open(temp.Join("prefs/preferences.json"));
    using tovanix::SaveManager;
    EXPECT_EQ(SaveManager::GetInt("Stage_11_Status", -1), tovanix::keys::kStatusAvailable);
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kAutoPlay, -1), 1);
    // The debug window's own keys, which it reads when the level re-applies
    // its bot.
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kDebugAutoPlayerOn, -1), 1);
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kDebugSpeedSetting, -1), 22);
    // Scrambled: the plain key is not stored.
    EXPECT_FALSE(PlayerPrefs::HasKey(tovanix::keys::kAutoPlay));
    kit::UserDefaults::Standard().Close();
    kit::UserDefaults::Standard().SetScheduler(nullptr);
}

// A person's run after a bot's: the bot's next stage is forgotten (the person
// picks one on the level select) and the speed is real time, while what the
// earlier run saved stays; runs of the bot ask the level select for the
// seeded stage again.
TEST_F(ContentBuilderTest, SeedForPlayAfterABotRunForgetsTheNextStage)
{
    ContentTempFolder temp;
    std::string error;
    ASSERT_TRUE(SeedPreferences(temp.Join("prefs"), "Stage_11", SeedMode::Bot, error)) << error;
    using tovanix::SaveManager;
    PlayerPrefs::Open(temp.Join("prefs/preferences.json"));
    SaveManager::SetString(tovanix::Text(tovanix::keys::kAutoNextStage), tovanix::Text("Stage_12"));
    SaveManager::SetInt(tovanix::keys::kLifetimeKills, 7);
    ASSERT_TRUE(kit::UserDefaults::Standard().Synchronize());
    kit::UserDefaults::Standard().Close();

    ASSERT_TRUE(SeedPreferences(temp.Join("prefs"), "Stage_11", SeedMode::Play, error)) << error;
    PlayerPrefs::Open(temp.Join("prefs/preferences.json"));
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text(tovanix::keys::kAutoNextStage)));
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kDebugAutoPlayerOn, -1), 0);
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text(tovanix::keys::kDebugSpeedSetting)));
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text(tovanix::keys::kAutoPlay)));
    EXPECT_EQ(SaveManager::GetInt("Stage_11_Status", -1), tovanix::keys::kStatusAvailable);
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kLifetimeKills, -1), 7);

    // Watching the bot: the bot at real-time speed, from the first stage.
    SaveManager::SetString(tovanix::Text(tovanix::keys::kAutoNextStage), tovanix::Text("Stage_12"));
    ASSERT_TRUE(kit::UserDefaults::Standard().Synchronize());
    kit::UserDefaults::Standard().Close();
    ASSERT_TRUE(SeedPreferences(temp.Join("prefs"), "Stage_11", SeedMode::Watch, error)) << error;
    PlayerPrefs::Open(temp.Join("prefs/preferences.json"));
    EXPECT_EQ(tovanix::Utf8(SaveManager::GetString(tovanix::Text(tovanix::keys::kAutoNextStage), tovanix::Text(""))),
              "Stage_11");
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kDebugAutoPlayerOn, -1), 1);
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kDebugSpeedSetting, -1), 1);
    kit::UserDefaults::Standard().Close();

    // The default mode keeps the bot's settings.
    ASSERT_TRUE(SeedPreferences(temp.Join("prefs"), "Stage_11", SeedMode::Bot, error)) << error;
    PlayerPrefs::Open(temp.Join("prefs/preferences.json"));
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kDebugAutoPlayerOn, -1), 1);
    EXPECT_EQ(SaveManager::GetInt(tovanix::keys::kDebugSpeedSetting, -1), 22);
    EXPECT_EQ(tovanix::Utf8(SaveManager::GetString(tovanix::Text(tovanix::keys::kAutoNextStage), tovanix::Text(""))),
              "Stage_11");
    kit::UserDefaults::Standard().Close();
    kit::UserDefaults::Standard().SetScheduler(nullptr);
}
} // namespace
