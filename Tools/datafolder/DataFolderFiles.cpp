#include "Tools/datafolder/DataFolderFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/textrendering/Font.h"
#include "Tools/datafolder/BuiltinMeshes.h"
#include "Tools/datafolder/DefaultSkin.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
// Catalogue identifiers of the built-in font's three objects and the shader
// its material draws with.
constexpr int64_t kFontMaterialID = 10100;
constexpr int64_t kFontTextureID = 10103;
constexpr int64_t kTextShaderID = 47;

// Each object is made under the instance ID the manager gives its place in the
// file being written, so references between the file's own objects are written
// as references into that file rather than as null.
Object* MakeBuiltinObject(const RuntimeClassInfo* classInfo, InstanceID instanceID)
{
    Object* object = Object::Produce(classInfo, instanceID, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    return object;
}

Object* FindBuiltin(const std::vector<std::pair<int64_t, Object*>>& builtins, int64_t localIdentifier)
{
    for (const auto& entry : builtins)
        if (entry.first == localIdentifier)
            return entry.second;
    return nullptr;
}

// The font's bytes, DejaVu Sans under the family name "Arial", 16 pixels, its
// descent authored (the ascent and line spacing come from the face when it
// loads), drawing into texture through material.
bool FillBuiltinFont(TextRendering::Font& font, Texture2D* texture, Material* material)
{
    // Read in one piece: a character-at-a-time copy of the 750 KB face was a
    // tenth of an unoptimised build's time.
    std::ifstream stream("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary | std::ios::ate);
    std::vector<char>& data = font.GetCore().m_FontData;
    data.clear();
    const std::streamoff size = stream ? static_cast<std::streamoff>(stream.tellg()) : -1;
    if (size > 0)
    {
        data.resize(static_cast<size_t>(size));
        stream.seekg(0);
        if (!stream.read(data.data(), size))
            data.clear();
    }
    if (font.GetCore().m_FontData.empty())
    {
        std::fprintf(stderr, "velto_make_data: DejaVuSans.ttf is missing (fonts-dejavu-core)\n");
        return false;
    }
    font.GetCore().m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    font.GetCore().m_FontNames.emplace_back("Arial");
    font.GetCore().m_Descent = -483.0f * 16.0f / 2048.0f;
    font.m_FontSize = 16;
    font.m_Texture = texture;
    font.m_DefaultMaterial = material;
    return true;
}
} // namespace

bool SerializeDataObjects(PersistentManager& manager, const std::string& path,
                          const std::vector<std::pair<int64_t, Object*>>& objects, TransferOptions options,
                          const PremadeData& premade, dynamic_array<uint8_t>& bytes)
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
    return writer.Write(bytes);
}

bool WriteDataBytes(const std::string& path, const dynamic_array<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "velto_make_data: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool WriteDataObjects(PersistentManager& manager, const std::string& path,
                      const std::vector<std::pair<int64_t, Object*>>& objects, TransferOptions options,
                      const PremadeData& premade)
{
    dynamic_array<uint8_t> bytes;
    return SerializeDataObjects(manager, path, objects, options, premade, bytes) && WriteDataBytes(path, bytes);
}

bool SerializeBuiltinResources(PersistentManager& manager, const std::string& path, ScriptMapper* mapper,
                               dynamic_array<uint8_t>& bytes)
{
    // The rows of the built-in catalogue whose classes are registered here;
    // of the materials only the font's, whose shader is written below.
    const core::string filePath(path.c_str());
    // The default skin's styles are stored through the GUI module (the skin
    // script's field layout counts them only while it runs), which runs for
    // the write when nothing else started it.
    const bool startedGUI = !IsIMGUIModuleRunning();
    if (startedGUI)
        IMGUIModuleStart();
    BuiltinResourceTable catalogue;
    catalogue.Initialize();
    std::vector<std::pair<int64_t, Object*>> builtins;
    bool written = true;
    for (const BuiltinResourceTable::Row& row : catalogue.GetRows())
    {
        const RuntimeClassInfo* classInfo = FindClassByID(row.classID);
        const bool fontMaterial = row.localIdentifier == kFontMaterialID && classInfo == Material::GetClassInfoStatic();
        // Of the meshes only those this file has geometry for.
        BuiltinMeshGeometry geometry;
        const bool mesh =
            classInfo == Mesh::GetClassInfoStatic() && MakeBuiltinMeshGeometry(row.localIdentifier, geometry);
        if (classInfo != Texture2D::GetClassInfoStatic() && classInfo != MonoScript::GetClassInfoStatic() &&
            classInfo != TextRendering::Font::GetClassInfoStatic() && !fontMaterial && !mesh)
            continue;
        Object* object = MakeBuiltinObject(classInfo, manager.InstanceIDForPath(filePath, row.localIdentifier));
        object->SetName(row.name);
        if (mesh && !FillBuiltinMesh(*static_cast<Mesh*>(object), row.localIdentifier))
        {
            std::fprintf(stderr, "velto_make_data: built-in mesh %s could not be made\n", row.name);
            DestroyObject(object);
            written = false;
            continue;
        }
        if (row.localIdentifier >= kDefaultSkinFirstTextureID && row.localIdentifier <= kDefaultSkinLastTextureID)
            FillDefaultSkinTexture(*static_cast<Texture2D*>(object), row.localIdentifier);
        if (row.localIdentifier == kGUISkinScriptID)
        {
            auto* script = static_cast<MonoScript*>(object);
            script->Init(core::string(), "GUISkin", "VeltoEngine", kEngineAssembly, false);
            script->RebuildScriptCache();
        }
        builtins.push_back({row.localIdentifier, object});
    }
    // The default skin, a script object: made only where the script runtime
    // knows its class.
    if (Object* skin = MakeDefaultSkin(manager.InstanceIDForPath(filePath, kDefaultSkinID), builtins); skin != nullptr)
    {
        skin->SetName("GameSkin/GameSkin.guiskin");
        builtins.push_back({kDefaultSkinID, skin});
    }
    // The shaders: their data comes from the shader writer (the Shader's own
    // write leaves its programs out); the objects give class and type tree.
    // The ScriptMapper names them by references into the built-in file under
    // the path the player maps to it.
    PremadeData premade;
    for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
    {
        // Two objects under one identifier would share one instance ID and
        // the file would hold only one of them.
        if (FindBuiltin(builtins, asset.localIdentifier) != nullptr)
        {
            std::fprintf(stderr, "velto_make_data: shader %s takes the built-in identifier %lld, which is in use\n",
                         asset.description.name.c_str(), static_cast<long long>(asset.localIdentifier));
            written = false;
            break;
        }
        if (!WriteShaderAsset(asset.description, premade[asset.localIdentifier]))
        {
            std::fprintf(stderr, "velto_make_data: shader %s could not be written\n", asset.description.name.c_str());
            written = false;
            break;
        }
        Object* shader =
            MakeBuiltinObject(Shader::GetClassInfoStatic(), manager.InstanceIDForPath(filePath, asset.localIdentifier));
        shader->SetName(asset.description.name.c_str());
        builtins.push_back({asset.localIdentifier, shader});
        if (mapper != nullptr)
            mapper->m_ObjectToName[manager.InstanceIDForPath(core::string(kBuiltinResourcesPath),
                                                             asset.localIdentifier)] = asset.description.name;
    }
    auto* fontTexture = static_cast<Texture2D*>(FindBuiltin(builtins, kFontTextureID));
    auto* fontMaterial = static_cast<Material*>(FindBuiltin(builtins, kFontMaterialID));
    if (written && fontMaterial != nullptr)
    {
        // Stored values only: the shader object here holds no programs, so
        // nothing is built for it.
        fontMaterial->m_Shader = static_cast<Shader*>(FindBuiltin(builtins, kTextShaderID));
        if (fontTexture != nullptr)
            fontMaterial->m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")].m_Texture =
                fontTexture->GetInstanceID();
    }
    for (const auto& entry : builtins)
        if (auto* font = ObjectCast<TextRendering::Font>(entry.second); font != nullptr && written)
            written = FillBuiltinFont(*font, fontTexture, fontMaterial);
    std::sort(builtins.begin(), builtins.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    written = written && SerializeDataObjects(manager, path, builtins, kTransferBuiltinResourceFile, premade, bytes);
    for (const auto& entry : builtins)
        DestroyObject(entry.second);
    if (startedGUI)
        IMGUIModuleEnd();
    return written;
}

bool WriteBuiltinResources(PersistentManager& manager, const std::string& path, ScriptMapper& mapper)
{
    dynamic_array<uint8_t> bytes;
    return SerializeBuiltinResources(manager, path, &mapper, bytes) && WriteDataBytes(path, bytes);
}
