/*
 * Resolves shader names to Shader objects and carries the name table through serialization.
 * m_ObjectToName, keyed by instance ID, is the source data, and m_NameIndex is its inverse, so
 * both places here that change the first finish by calling RebuildNameIndex. FindShader asks the
 * index for the exact name and, if that fails, once more for the name the fixed alternative table
 * gives. TransferFields copies the map into a temporary list of pairs, transfers that, and for the
 * back ends it names copies the result back before rebuilding the index.
 */
#include "Runtime/shaders/ScriptMapper.h"

#include <cstring>
#include <vector>

#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// One row of the fixed rename table; both pointers refer to string literals, so a returned
// alternative stays valid for the whole run.
struct ShaderAlternativeName
{
    const char* requested;
    const char* alternative;
};
// Rows are matched by whole string, and leading spaces count: " Glossy" is a key, while "Glossy"
// is not. The second column is a final name, not another key to follow, so a new row must give the
// end name directly. Several keys may share one target, as "Diffuse" and " Diffuse" do.
const ShaderAlternativeName kShaderAlternativeNames[] = {
    {"Diffuse", "Legacy Shaders/Diffuse"},
    {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
    {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"VertexLit", "Legacy Shaders/VertexLit"},
    {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
    {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"Specular", "Legacy Shaders/Specular"},
    {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
    {"Decal", "Legacy Shaders/Decal"},
    {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
    {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
    {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
    {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
    {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
    {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
    {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
    {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
    {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
    {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
    {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};

// One stored element of the shader-to-name table.
struct ScriptMapperEntry
{
    // The map holds bare instance IDs; wrapping them in a PPtr lets the transfer treat them as
    // object references.
    PPtr<Shader> first;
    core::string second;
};
// Wraps the list so that the stream nests it as a field m_ObjectToName inside m_Shaders, rather
// than placing the list directly under m_Shaders.
struct ScriptMapperStoredMap
{
    std::vector<ScriptMapperEntry> m_ObjectToName;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ScriptMapperEntry, "pair", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ScriptMapperStoredMap, "NameToObjectMap", 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ScriptMapperEntry& entry)
{
    // The field names and their order are part of the stored layout, so changing either affects
    // data already written.
    TransferField(transfer, "first", entry.first);
    TransferField(transfer, "second", entry.second);
    // The name has a variable length, so alignment is restored here before the next pair begins.
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ScriptMapperStoredMap& map)
{
    TransferField(transfer, "m_ObjectToName", map.m_ObjectToName);
}

VELTO_IMPLEMENT_OBJECT_CLASS(ScriptMapper, "ScriptMapper", "", ScriptMapper::kClassID, kClassFlagsNone)

ScriptMapper::ScriptMapper(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

ScriptMapper::~ScriptMapper() = default;

// One body serves every transfer back end, reading or writing, so the order of the calls below is
// the order of the fields in the stream.
template <typename TransferFunction>
void ScriptMapper::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // Under this option a mapper that preloads no shaders has no shader map in
    // the stream; the preload value is the one held at the time of the
    // transfer (a reader has not read its own yet).
    constexpr uint32_t kScriptMapperOmitUnpreloadedShaders = 1u << 25;
    if ((transfer.GetOptions() & kScriptMapperOmitUnpreloadedShaders) == 0 || m_PreloadShaders)
    {
        // The local list is filled from the live map whatever the direction: a writer needs the
        // contents, and a back end that works on existing values needs the IDs to work on.
        ScriptMapperStoredMap stored;
        for (const auto& [id, name] : m_ObjectToName)
            stored.m_ObjectToName.push_back(ScriptMapperEntry{PPtr<Shader>(id), name});
        TransferField(transfer, "m_Shaders", stored);
        // Only these back ends copy the list back. For the others m_ObjectToName and the index
        // stay untouched, and the branch is not even compiled.
        if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead> ||
                      std::is_same_v<TransferFunction, SwappedBinaryRead> ||
                      std::is_same_v<TransferFunction, TolerantBinaryRead> ||
                      std::is_same_v<TransferFunction, IDRemapTransfer>)
        {
            // Clearing first makes the transferred list replace the old table instead of merging
            // with it. It also matters because emplace does not overwrite: an old entry with the
            // same ID would otherwise win. Within the list, the first of two entries with equal
            // IDs is kept.
            m_ObjectToName.clear();
            for (const ScriptMapperEntry& entry : stored.m_ObjectToName)
                m_ObjectToName.emplace(entry.first.GetInstanceID(), entry.second);
            // The index still describes the table from before the transfer, so it has to be
            // rebuilt before the next lookup.
            RebuildNameIndex();
        }
    }
    // Sits outside the condition, so the flag is in the stream even when the shader map is left
    // out.
    TransferField(transfer, "m_PreloadShaders", m_PreloadShaders);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(ScriptMapper)

void ScriptMapper::AddShader(Shader* shader, const core::string& name)
{
    // A null shader has no instance ID to serve as a key, so the call does nothing.
    if (shader == nullptr)
        return;
    // Adding a shader that is already present renames it; the rebuild then drops its old name from
    // the index.
    m_ObjectToName[shader->GetInstanceID()] = name;
    RebuildNameIndex();
}

// Inverts the table from scratch. Code that edits the public m_ObjectToName directly must call
// this afterwards, or lookups keep using the old names. Several shaders may share a name, hence
// the multimap; equal keys keep insertion order, so they end up in the ID order of m_ObjectToName.
// The cost grows with the whole table on each call, including each AddShader.
void ScriptMapper::RebuildNameIndex()
{
    m_NameIndex.clear();
    for (const auto& [id, name] : m_ObjectToName)
        m_NameIndex.emplace(name, id);
}

// Walks all IDs filed under the name and keeps one candidate. With shaders A, B and C in that
// order, where only C has all the mask bits, A is taken, B replaces it, and C is passed over, so B
// is returned. If C were the only one to resolve, it would be returned.
Shader* ScriptMapper::FindInNameIndex(const core::string& name) const
{
    constexpr uint32_t kBuiltinHideFlags = 61;
    Shader* result = nullptr;
    const auto range = m_NameIndex.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = ObjectCast<Shader>(ResolveInstanceID(it->second));
        // An ID that yields no Shader is skipped, so a dead entry cannot hide a usable shader of
        // the same name.
        if (shader == nullptr)
            continue;
        // Every bit of the mask must be set, not just some: flags of 61 or 63 match, 60 does not.
        // The test on result lets a matching shader through when nothing has been found before it.
        if (result != nullptr && (shader->GetHideFlags() & kBuiltinHideFlags) == kBuiltinHideFlags)
            continue;
        result = shader;
    }
    return result;
}

// Scans the table linearly with a case-sensitive comparison and returns the first match. A name
// that is already current, such as "Legacy Shaders/Diffuse", has no row and gives null.
const char* ScriptMapper::LookupAlternativeShaderName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const ShaderAlternativeName& row : kShaderAlternativeNames)
    {
        if (std::strcmp(row.requested, name) == 0)
            return row.alternative;
    }
    return nullptr;
}

// The exact name goes first, so a shader really called "Diffuse" is preferred to "Legacy
// Shaders/Diffuse". The alternative is tried only once, and its result may be null too.
Shader* ScriptMapper::FindShader(const char* name)
{
    const ScriptMapper* mapper = GetScriptMapper();
    // The name is checked here because a core::string is built from it below.
    if (mapper == nullptr || name == nullptr)
        return nullptr;
    if (Shader* shader = mapper->FindInNameIndex(core::string(name)))
        return shader;
    const char* alternative = LookupAlternativeShaderName(name);
    return alternative != nullptr ? mapper->FindInNameIndex(core::string(alternative)) : nullptr;
}

// The cast is unchecked, so that table slot must hold a ScriptMapper or nothing; an empty slot
// comes back as null, which FindShader tests for.
ScriptMapper* GetScriptMapper()
{
    return static_cast<ScriptMapper*>(GetManagerFromTable(kScriptMapperSlot));
}
