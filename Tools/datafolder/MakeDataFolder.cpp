// velto_make_data: writes the smallest data folder the player starts on, with
// the engine's own serialized-file writer: "<bundle>/Data/globalgamemanagers"
// holding the global managers start-up reads (each at local path ID slot + 1)
// and "globalgamemanagers.assets" holding the preload data at local path ID 1.
// The time and delayed-call managers are there too, so a run on the folder has
// a game clock, and an empty resource manager. "velto default resources"
// holds the built-in resources whose classes this player has, each at its
// catalogue identifier, and the shaders the engine draws with: the error and
// clear shaders under their catalogue identifiers, "Standard" and the
// stencil-write shader beside them, all four named in the ScriptMapper (slot
// 4). There is no scene yet. Variants make the broken
// folders the failure tests use:
//   complete      the folder above (default)
//   wrong-input   graphics settings where the input manager belongs (path ID 2)
//   no-preload    the assets file without its preload data
//   no-settings   "Data" without "globalgamemanagers"
//   landscape-right  the complete folder with the player settings' default
//                 orientation landscape right (2) and autorotation to
//                 landscape left turned off
// Usage: velto_make_data <bundle folder> [variant]. Exit status 0 on success.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/services/BuiltinResourceTable.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/textrendering/Font.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
Object* MakeDataObject(const RuntimeClassInfo* classInfo)
{
    Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    return object;
}

// Objects whose stored data was made ahead, by path ID.
using PremadeData = std::map<int64_t, dynamic_array<uint8_t>>;

bool WriteDataFile(PersistentManager& manager, const std::string& path,
    const std::vector<std::pair<int64_t, Object*>>& objects, TransferOptions options = kTransferNoOptions,
    const PremadeData& premade = PremadeData())
{
    PersistentManagerReferenceMapper mapper(manager, manager.IndexForPath(path.c_str(), true));
    SerializedFileWriterSettings settings;
    settings.m_Options = options;
    SerializedFileWriter writer{settings};
    writer.SetReferenceMapper(&mapper);
    for (const auto& entry : objects)
    {
        const auto data = premade.find(entry.first);
        if (data != premade.end())
            writer.AddObjectData(entry.first, *entry.second, data->second);
        else
            writer.AddObject(entry.first, *entry.second);
    }
    dynamic_array<uint8_t> bytes;
    if (!writer.Write(bytes))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "velto_make_data: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: velto_make_data <bundle folder> [complete|wrong-input|no-preload|no-settings|landscape-right]\n");
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string variant = argc == 3 ? argv[2] : "complete";
    if (variant != "complete" && variant != "wrong-input" && variant != "no-preload" && variant != "no-settings" &&
        variant != "landscape-right")
    {
        std::fprintf(stderr, "velto_make_data: unknown variant %s\n", variant.c_str());
        return 2;
    }
    const std::string data = bundle + "/Data";
    mkdir(bundle.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    std::remove((data + "/globalgamemanagers").c_str());
    std::remove((data + "/globalgamemanagers.assets").c_str());
    std::remove((data + "/velto default resources").c_str());
    if (variant == "no-settings")
        return 0;

    PlayerInitRuntime();
    InitializeEngine();
    PersistentManager* manager = CreatePersistentManager();

    BuildSettings* build = static_cast<BuildSettings*>(MakeDataObject(BuildSettings::GetClassInfoStatic()));
    build->m_Scenes.PushBack(core::string("Assets/Scenes/Start.velto"));
    build->m_Version = kEngineVersionText;
    build->m_GraphicsAPIs.PushBack(11);
    build->m_GraphicsAPIs.PushBack(8);
    QualitySettings* quality = static_cast<QualitySettings*>(MakeDataObject(QualitySettings::GetClassInfoStatic()));
    quality->Reset();
    for (QualitySetting& level : quality->m_QualitySettings)
        level.antiAliasing = 0;
    const RuntimeClassInfo* inputClass =
        variant == "wrong-input" ? GraphicsSettings::GetClassInfoStatic() : InputManager::GetClassInfoStatic();
    PlayerSettings* settings = static_cast<PlayerSettings*>(MakeDataObject(PlayerSettings::GetClassInfoStatic()));
    if (variant == "landscape-right")
    {
        settings->defaultScreenOrientation = 2;
        settings->allowedAutorotateToLandscapeLeft = false;
    }
    ScriptMapper* mapper = static_cast<ScriptMapper*>(MakeDataObject(ScriptMapper::GetClassInfoStatic()));
    const std::vector<std::pair<int64_t, Object*>> managers = {
        {1, settings},
        {2, MakeDataObject(inputClass)},
        {4, MakeDataObject(AudioManager::GetClassInfoStatic())},
        {5, mapper},
        {7, MakeDataObject(GraphicsSettings::GetClassInfoStatic())},
        {8, MakeDataObject(TimeManager::GetClassInfoStatic())},
        {9, MakeDataObject(DelayedCallManager::GetClassInfoStatic())},
        {10, MakeDataObject(PhysicsManager::GetClassInfoStatic())},
        {11, build},
        {12, quality},
        {13, MakeDataObject(ResourceManager::GetClassInfoStatic())},
        {20, MakeDataObject(RuntimeInitializeOnLoadManager::GetClassInfoStatic())},
    };
    // The rows of the built-in catalogue whose classes are registered here.
    BuiltinResourceTable catalogue;
    catalogue.Initialize();
    std::vector<std::pair<int64_t, Object*>> builtins;
    for (const BuiltinResourceTable::Row& row : catalogue.GetRows())
    {
        const RuntimeClassInfo* classInfo = FindClassByID(row.classID);
        if (classInfo != Texture2D::GetClassInfoStatic() && classInfo != MonoScript::GetClassInfoStatic() &&
            classInfo != TextRendering::Font::GetClassInfoStatic())
            continue;
        Object* object = MakeDataObject(classInfo);
        object->SetName(row.name);
        builtins.push_back({row.localIdentifier, object});
    }
    // The built-in font "Arial.ttf": a dynamic font on the bytes of DejaVu
    // Sans under the family name "Arial", 16 pixels, its descent authored (the
    // ascent and line spacing come from the face when it loads), drawing into
    // the built-in texture of the same name.
    Texture2D* fontTexture = nullptr;
    for (const auto& entry : builtins)
        if (entry.first == 10103)
            fontTexture = static_cast<Texture2D*>(entry.second);
    for (const auto& entry : builtins)
    {
        auto* font = ObjectCast<TextRendering::Font>(entry.second);
        if (font == nullptr)
            continue;
        std::ifstream stream("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        font->GetCore().m_FontData.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        if (font->GetCore().m_FontData.empty())
        {
            std::fprintf(stderr, "velto_make_data: DejaVuSans.ttf is missing (fonts-dejavu-core)\n");
            return 1;
        }
        font->GetCore().m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        font->GetCore().m_FontNames.emplace_back("Arial");
        font->GetCore().m_Descent = -483.0f * 16.0f / 2048.0f;
        font->m_FontSize = 16;
        font->m_Texture = fontTexture;
    }
    // The shaders: their data comes from the shader writer (the Shader's own
    // write leaves its programs out); the objects give class and type tree.
    // The ScriptMapper names them by references into the built-in file under
    // the path the player maps to it.
    PremadeData premade;
    for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
    {
        if (!WriteShaderAsset(asset.description, premade[asset.localIdentifier]))
        {
            std::fprintf(stderr, "velto_make_data: shader %s could not be written\n", asset.description.name.c_str());
            return 1;
        }
        Object* shader = MakeDataObject(Shader::GetClassInfoStatic());
        shader->SetName(asset.description.name.c_str());
        builtins.push_back({asset.localIdentifier, shader});
        mapper->m_ObjectToName[manager->InstanceIDForPath(core::string("Library/velto default resources"),
            asset.localIdentifier)] = asset.description.name;
    }
    std::sort(builtins.begin(), builtins.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<int64_t, Object*>> assets;
    if (variant != "no-preload")
        assets.push_back({1, MakeDataObject(PreloadData::GetClassInfoStatic())});

    const bool written = WriteDataFile(*manager, data + "/globalgamemanagers", managers) &&
                         WriteDataFile(*manager, data + "/globalgamemanagers.assets", assets) &&
                         WriteDataFile(*manager, data + "/velto default resources", builtins,
                             kTransferBuiltinResourceFile, premade);
    for (const auto& entry : managers)
        DestroyObject(entry.second);
    for (const auto& entry : assets)
        DestroyObject(entry.second);
    for (const auto& entry : builtins)
        DestroyObject(entry.second);
    DestroyPersistentManager();
    PlayerCleanupRuntime();
    return written ? 0 : 1;
}
