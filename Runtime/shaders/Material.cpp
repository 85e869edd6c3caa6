/*
 * Keeps two forms of a material in step: the serialized one (shader reference, saved properties,
 * keyword text) in Material, and the one used for drawing (property sheet, keyword bits, tag
 * overrides, state key) in a reference-counted SharedMaterialData. The property setters build the
 * sheet if needed, make sure the block is not shared, write the value and call OnPropertyChanged.
 * That call only marks the block kVariantDirty when the state key or shadow caster hash may depend
 * on the name; ResolveShaderVariant recomputes both before the next apply or acquire. Code holding
 * an acquired block therefore keeps the values it took while the material moves on to a copy.
 */
#include "Runtime/shaders/Material.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderTagsTransfer.h"
#include "Runtime/shaders/VeltoPropertySheetTransfer.h"

namespace
{
// These pointers own nothing. The destructor clears the one that points at the dying material,
// after which the default and stencil materials are made again on request; the placeholder is made
// only by the graphics callback.
Material* s_DefaultMaterial = nullptr;
Material* s_PlaceholderMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;
constexpr uint32_t kBuiltinMaterialHideFlags = 61;

void MaterialCreatePlaceholder()
{
    // The test keeps a repeated callback from replacing a placeholder already in use.
    if (s_PlaceholderMaterial == nullptr)
        s_PlaceholderMaterial = Material::CreateWithShader(nullptr, kBuiltinMaterialHideFlags);
}

// The builtin materials are engine-held: what they draw with stays loaded.
void MaterialMarkBuiltinReferences(ObjectReferenceMapping* mapping)
{
    if (mapping == nullptr)
        return;
    for (const Material* material : {s_PlaceholderMaterial, s_DefaultMaterial, s_StencilWriteMaterial})
    {
        if (material != nullptr)
        {
            mapping->MarkReachableInstanceID(material->GetInstanceID());
            material->MarkReferences(*mapping);
        }
    }
}

// The collection marks a material through its own references.
void MaterialMarkObject(Object& object, ObjectReferenceMapping& mapping)
{
    static_cast<const Material&>(object).MarkReferences(mapping);
}

void MaterialCrcAdd(uint32_t& crc, const void* data, size_t size)
{
    crc = Crc32Update(crc, data, size);
}

// Every shader a material's data points at goes through here, so that the
// shader's destruction knows to replace it in the materials (see
// Shader::WasTakenByMaterial).
void TakeShader(SharedMaterialData& data, Shader* shader)
{
    data.shader = shader;
    if (shader != nullptr)
        shader->NoteTakenByMaterial();
}
} // namespace

// A block starts with an empty sheet of its own, so it can be cleared, copied and written before a
// shader is known.
SharedMaterialData::SharedMaterialData()
    : properties(new ShaderPropertySheet())
{
}

// The base is built fresh, so the copy does not take over the other block's reference count. The
// sheet is duplicated rather than referenced, or a write to one block would show in the other.
// Only the low three flag bits carry over, and the owner is copied as it is: a copy meant for
// another material must get a new owner afterwards.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : ThreadSharedObject()
    , shader(other.shader)
    , properties(new ShaderPropertySheet(*other.properties))
    , keywords(other.keywords)
    , shadowCasterHash(other.shadowCasterHash)
    , stateKey(other.stateKey)
    , flags(static_cast<uint8_t>(other.flags & 7))
    , owner(other.owner)
    , disabledPasses(other.disabledPasses)
    , tagOverrides(other.tagOverrides)
{
}

SharedMaterialData::~SharedMaterialData()
{
    properties->UnrefAndDelete();
}

// The pass sees the context's keywords joined with the material's: with A in the context and B in
// the material it is applied with both, and the context is back to A afterwards. Both exits
// restore the saved set, since a leftover keyword would change which variant the next material
// picks.
uint32_t SharedMaterialData::ApplyPass(PassApplyContext& context, Shader* drawShader, ShaderLab::RuntimePass* pass,
                                       void* grabCache, ShaderLab::SubProgram** out) const
{
    const KeywordBitSet saved = context.keywords;
    context.keywords |= keywords;
    uint32_t result = 0xFFFFFFFFu;
    try
    {
        result = ShaderLab::RuntimePass::Apply(pass, stateKey, properties, context, drawShader, grabCache, out);
    }
    catch (...)
    {
        context.keywords = saved;
        throw;
    }
    context.keywords = saved;
    return result;
}

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Material, "Material", "", Material::kClassID, kClassFlagsNone,
                                            &Material::InitializeClass, nullptr, &Material::CleanupClass)

void Material::InitializeClass()
{
    // Each registration here has its counterpart in CleanupClass; a callback added here needs one
    // there too.
    GetEngineCallbacks().EngineGraphicsInitialized.Register(&MaterialCreatePlaceholder);
    GetEngineCallbacks().UnusedAssetsMarked.Register(&MaterialMarkBuiltinReferences);
    SetUnusedAssetClassMarker(Material::kClassID, &MaterialMarkObject);
}

void Material::CleanupClass()
{
    GetEngineCallbacks().EngineGraphicsInitialized.Unregister(&MaterialCreatePlaceholder);
    GetEngineCallbacks().UnusedAssetsMarked.Unregister(&MaterialMarkBuiltinReferences);
    // Cleared only while it is still this marker, so one installed later by other code stays.
    if (GetUnusedAssetClassMarker(Material::kClassID) == &MaterialMarkObject)
        SetUnusedAssetClassMarker(Material::kClassID, nullptr);
    ForgetBuiltinMaterials();
}

Material::Material(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
{
}

Material::~Material()
{
    // Null here after CleanupBeforeDestroy, which has already given up the reference.
    if (m_SharedData != nullptr)
        m_SharedData->UnrefAndDelete();
    for (Material** builtin : {&s_DefaultMaterial, &s_PlaceholderMaterial, &s_StencilWriteMaterial})
    {
        if (*builtin == this)
            *builtin = nullptr;
    }
}

// Afterwards a block exists that only this material holds, even when the shader has no runtime and
// the rebuild gave up. In that case the material stays unbuilt, and a value written to the sheet
// lasts only until a later rebuild replaces it.
void Material::PrepareForChange()
{
    if (!IsBuilt())
        RebuildPropertySheet();
    UnshareData();
}

void Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = new SharedMaterialData();
}

// Copy on write. With a count of 1 the block is changed in place; otherwise this material moves to
// a copy and the other holders keep the old block unchanged. m_SharedData may point elsewhere
// after this call, so a pointer or reference into the block must not be kept across it.
void Material::UnshareData()
{
    EnsureSharedData();
    if (m_SharedData->GetRefCount() == 1)
        return;
    auto* copy = new SharedMaterialData(*m_SharedData);
    // Released only after the copy is made, since this reference is what keeps the source of the
    // copy alive.
    m_SharedData->UnrefAndDelete();
    m_SharedData = copy;
}

// Falls back to the error shader, so the result need not be the shader that m_Shader names. Code
// that must know the real one, such as OnPropertyChanged and SetTexture, resolves m_Shader itself.
Shader* Material::GetShader() const
{
    Shader* shader = ObjectCast<Shader>(ResolveInstanceID(m_Shader.GetInstanceID()));
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

void Material::RebuildPropertySheet()
{
    Shader* shader = GetShader();
    // Gives up before anything is touched: the old sheet stays and kBuilt is not set, so a later
    // use tries again.
    if (shader == nullptr || shader->GetRuntime() == nullptr)
        return;
    // Other holders may be reading the current sheet through the shared block, so the block is
    // split off before its sheet is released.
    UnshareData();
    ShaderLab::RuntimeShader* runtime = shader->GetRuntime();
    // The new sheet starts from the shader's defaults. The saved set takes those it lacks, then
    // its values are written over the sheet. With defaults 0.5 and 1 for two floats and only the
    // first saved, as 0.8, both end up saved and the sheet holds 0.8 and 1. A value that was only
    // in the old sheet is gone.
    m_SharedData->properties->UnrefAndDelete();
    m_SharedData->properties = runtime->CloneDefaultProperties();
    m_SavedProperties.AddMissingFrom(*m_SharedData->properties);
    m_SavedProperties.ApplyTo(*m_SharedData->properties);
    TakeShader(*m_SharedData, shader);
    // Must be set before ResolveShaderVariant, which returns early for a block that is not built.
    m_SharedData->flags |= SharedMaterialData::kBuilt;
    m_SharedData->owner = GetInstanceID();
    ResolveShaderVariant();
}

// Recomputes what depends on property values: the shadow caster hash and the render state key. The
// dirty flag and both results are cleared first, so an early return leaves zeros and is not
// retried until a rebuild or another change asks for it.
void Material::ResolveShaderVariant()
{
    UnshareData();
    m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kVariantDirty);
    m_SharedData->shadowCasterHash = 0;
    m_SharedData->stateKey = 0;
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntime() == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        return;
    const PassApplyContext* global = GetGlobalPassApplyContext();
    // Without a global context the caster hash stays 0, but the state key is still computed, from
    // the material's values alone.
    const ShaderPropertySheet* globalSheet = global != nullptr ? global->globalSheet : nullptr;
    if (const ShaderLab::RuntimePass* caster = shader->GetShadowCasterPass(); caster != nullptr && global != nullptr)
        m_SharedData->shadowCasterHash =
            ShaderLab::ComputePassConstantsHash(caster, m_SharedData->keywords, m_SharedData->properties, *global);
    ShaderLab::RuntimeShader* runtime = shader->GetRuntime();
    m_SharedData->stateKey = ComputeStateKey(runtime->m_StatePropertyNames, m_SharedData->properties, globalSheet);
    // Runs after the key is stored, as it prepares the shader's state sets for that key.
    runtime->EnsureStateSets(m_SharedData->stateKey, m_SharedData->properties, globalSheet);
}

// Setters call this after writing a value. It only marks the block, so ten changes in a row cost
// one ResolveShaderVariant at the next use. An unbuilt material needs no mark, because its rebuild
// resolves everything.
void Material::OnPropertyChanged(FastPropertyName name)
{
    Shader* shader = ObjectCast<Shader>(ResolveInstanceID(m_Shader.GetInstanceID()));
    if (shader == nullptr || m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        return;
    UnshareData();
    TakeShader(*m_SharedData, shader);
    const ShaderLab::RuntimeShader* runtime = shader->GetRuntime();
    // A name the render state reads, such as one driving a blend factor, makes the stored state
    // key stale.
    if (runtime != nullptr && std::find(runtime->m_StatePropertyNames.begin(), runtime->m_StatePropertyNames.end(),
                                        name) != runtime->m_StatePropertyNames.end())
        m_SharedData->flags |= SharedMaterialData::kVariantDirty;
    int32_t passIndex = 0;
    if (const ShaderLab::RuntimePass* caster =
            shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), passIndex))
    {
        // The binary search needs m_ApplyNames sorted by name index; an unsorted list would miss
        // names and leave an old caster hash in place.
        if (std::binary_search(caster->m_ApplyNames.begin(), caster->m_ApplyNames.end(), name.index))
            m_SharedData->flags |= SharedMaterialData::kVariantDirty;
    }
}

// Returns the block with one reference added, which the caller must release. While that reference
// is held, the next setter finds a count above 1 and writes to a copy, so the caller's values stay
// fixed. The block may still be unbuilt when the shader has no runtime.
SharedMaterialData* Material::AcquireSharedData()
{
    EnsureSharedData();
    if ((m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    // A rebuild just above has already resolved the variant; this serves blocks that were built
    // earlier and changed since.
    if ((m_SharedData->flags & SharedMaterialData::kVariantDirty) != 0)
        ResolveShaderVariant();
    m_SharedData->AddRef();
    return m_SharedData;
}

// Unlike AcquireSharedData this neither builds nor resolves anything. Null means there is work to
// do first; otherwise the caller owns the added reference.
SharedMaterialData* Material::AcquireSharedDataIfReady()
{
    if (!IsBuilt() || (m_SharedData->flags & SharedMaterialData::kVariantDirty) != 0)
        return nullptr;
    m_SharedData->AddRef();
    return m_SharedData;
}

void Material::ClearAllPropertySheets()
{
    dynamic_array<Object*> objects;
    FindObjectsOfType(Material::GetClassInfoStatic(), objects, false);
    for (Object* object : objects)
        static_cast<Material*>(object)->ClearPropertySheet();
}

// The saved properties are kept, so the next use rebuilds the sheet from them and the shader's
// defaults.
void Material::ClearPropertySheet()
{
    UnshareData();
    m_SharedData->properties->Clear();
    m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kBuilt);
}

// Goes from the serialized text to the bits used for drawing; UpdateKeywords goes the other way.
void Material::ParseKeywordsIntoShared()
{
    ParseKeywordString(m_ShaderKeywords.c_str(), m_SharedData->keywords);
}

void Material::OnLoaded(int32_t /*loadMode*/)
{
    EnsureSharedData();
    UnshareData();
    // The keywords must be in the block before RebuildPropertySheet, whose ResolveShaderVariant
    // feeds them into the shadow caster hash.
    ParseKeywordsIntoShared();
    m_SharedData->properties->Clear();
    m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kBuilt);
    // Mirrors the serialized setting into the block, where code that holds only the block can read
    // it.
    if (m_EnableInstancingVariants)
        m_SharedData->flags |= SharedMaterialData::kInstancingVariants;
    else
        m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kInstancingVariants);
    RebuildPropertySheet();
}

void Material::Reset()
{
    EnsureSharedData();
    UnshareData();
    m_SharedData->properties->Clear();
    m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kBuilt);
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    TakeShader(*m_SharedData, ObjectCast<Shader>(ResolveInstanceID(m_Shader.GetInstanceID())));
    // With neither the material's own shader nor the error shader there is nothing to rebuild
    // from, so the material is left cleared and unbuilt.
    if (m_SharedData->shader == nullptr && Shader::GetErrorShader() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    // Also puts the render queue back to -1, parses the keyword text again and rebuilds the sheet.
    OnShaderChanged();
}

void Material::CleanupBeforeDestroy()
{
    if (m_SharedData == nullptr)
        return;
    m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kBuilt);
    // Gives up only this material's reference; a block acquired elsewhere lives until its last
    // holder lets go. The null stored next keeps the destructor from releasing it twice.
    m_SharedData->UnrefAndDelete();
    m_SharedData = nullptr;
}

int64_t Material::GetExtraMemorySize() const
{
    if (!IsBuilt())
        return 0;
    const ShaderPropertySheet& sheet = *m_SharedData->properties;
    // Counts 8 bytes for each property on top of its data: 10 properties with 160 data bytes add
    // 240 to the size of the sheet object.
    return static_cast<int64_t>(sizeof(ShaderPropertySheet) + size_t(sheet.PropertyCount()) * 8 + sheet.DataSize());
}

// There is no test for an unchanged shader: setting the same one again still resets the render
// queue and the render type override, and rebuilds.
void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    OnShaderChanged();
}

void Material::OnShaderChanged()
{
    m_CustomRenderQueue = -1;
    // A value of 0 removes the override, so the new shader's own render type counts again.
    SetTagOverride(ShaderTagRegistry::FixedIDs().renderType, 0);
    UnshareData();
    ParseKeywordsIntoShared();
    RebuildPropertySheet();
}

// Copies keywords, tag overrides, disabled passes and the plain settings, but no property values;
// CreateCopy and InstantiateForRenderer carry those over themselves.
void Material::CopySettingsFrom(const Material& source)
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    UnshareData();
    if (source.m_SharedData != nullptr)
    {
        m_SharedData->keywords = source.m_SharedData->keywords;
        m_SharedData->tagOverrides = source.m_SharedData->tagOverrides;
        m_SharedData->disabledPasses = source.m_SharedData->disabledPasses;
        // Takes just the instancing bit from the source. kBuilt and kVariantDirty describe this
        // material's own sheet and must not come from another block.
        m_SharedData->flags =
            static_cast<uint8_t>((m_SharedData->flags & ~SharedMaterialData::kInstancingVariants) |
                                 (source.m_SharedData->flags & SharedMaterialData::kInstancingVariants));
    }
}

Material* Material::CreateWithShader(Shader* shader, uint32_t hideFlags)
{
    auto* material =
        static_cast<Material*>(Object::Produce(Material::GetClassInfoStatic(), 0, kMemMaterial, kCreateObjectDefault));
    // Reset and OnLoaded run while no shader is set, to bring the new object into a valid state.
    // The shader is assigned afterwards, and the second rebuild then makes the sheet for it.
    material->Reset();
    material->OnLoaded(4);
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    material->RebuildPropertySheet();
    return material;
}

Material* Material::CreateCopy(const Material& source, uint32_t hideFlags)
{
    auto* material =
        static_cast<Material*>(Object::Produce(Material::GetClassInfoStatic(), 0, kMemMaterial, kCreateObjectDefault));
    material->Reset();
    material->OnLoaded(4);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    // Merged before the rebuild, because the rebuild is what writes saved values into the sheet.
    // The settings follow last, once there is a built block to receive them.
    material->m_SavedProperties.MergeMissingFrom(source.m_SavedProperties);
    material->RebuildPropertySheet();
    material->CopySettingsFrom(source);
    return material;
}

// Gives a renderer a material of its own, copied from the one passed in or from the default
// material when that is null. The copy records the renderer's ID, so passing the copy back for the
// same renderer returns it instead of copying again.
Material* Material::InstantiateForRenderer(Material* material, Object* renderer, bool quiet)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    const InstanceID rendererID = renderer != nullptr ? renderer->GetInstanceID() : 0;
    // ID 0 is not accepted as an owner, so each call without a renderer makes a new instance.
    if (material->m_InstanceOwner == rendererID && rendererID != 0)
        return material;
    if (!quiet && !PlayStateActive())
    {
        EngineLog("Instantiating material due to calling renderer.material during edit mode. This will leak materials "
                  "into the scene. You most likely want to use renderer.sharedMaterial instead.",
                  0, "", 0, kLogModeError, rendererID);
    }
    // The source is built first, so that the block copied below has a complete sheet and the
    // instance need not be built again.
    if (material->m_SharedData == nullptr || (material->m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        material->RebuildPropertySheet();
    Material* instance = material->CloneForRendererInstance();
    // Null from the clone hook means there is no special clone, and a plain material is produced
    // instead.
    if (instance == nullptr)
    {
        instance = static_cast<Material*>(
            Object::Produce(Material::GetClassInfoStatic(), 0, kMemMaterial, kCreateObjectDefault));
        instance->Reset();
        instance->OnLoaded(4);
    }
    instance->SetName((core::string(material->GetName()) + " (Instance)").c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_InstanceOwner = rendererID;
    // Whatever block the new object got while it was set up is dropped in favour of a copy of the
    // source's.
    if (instance->m_SharedData != nullptr)
        instance->m_SharedData->UnrefAndDelete();
    instance->m_SharedData = nullptr;
    if (material->m_SharedData != nullptr)
    {
        // A copy and not a shared reference, as the owner differs. It also carries over values
        // that exist only in the sheet, such as matrices and arrays, which the saved properties do
        // not hold.
        instance->m_SharedData = new SharedMaterialData(*material->m_SharedData);
        instance->m_SharedData->owner = instance->GetInstanceID();
    }
    instance->CopySettingsFrom(*material);
    // Assigned whole rather than merged, so that entries the instance picked up during its own
    // setup do not remain beside the source's.
    instance->m_SavedProperties.m_TexEnvs = material->m_SavedProperties.m_TexEnvs;
    instance->m_SavedProperties.m_Floats = material->m_SavedProperties.m_Floats;
    instance->m_SavedProperties.m_Colors = material->m_SavedProperties.m_Colors;
    return instance;
}

// Made on first use and then kept. If the standard shader is not found, the material made with the
// error shader is kept as well, and the lookup is not repeated while that material lives.
Material* Material::GetDefaultMaterial()
{
    if (s_DefaultMaterial != nullptr)
        return s_DefaultMaterial;
    Shader* shader = ScriptMapper::FindShader("Standard");
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    s_DefaultMaterial = CreateWithShader(shader, kBuiltinMaterialHideFlags);
    return s_DefaultMaterial;
}

// Null until the graphics callback has run, and again after ForgetBuiltinMaterials; callers must
// allow for that.
Material* Material::GetPlaceholderMaterial()
{
    return s_PlaceholderMaterial;
}

Material* Material::GetStencilWriteMaterial()
{
    if (s_StencilWriteMaterial != nullptr)
        return s_StencilWriteMaterial;
    Shader* shader = ScriptMapper::FindShader("Hidden/Internal-StencilWrite");
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    s_StencilWriteMaterial = CreateWithShader(shader, kBuiltinMaterialHideFlags);
    return s_StencilWriteMaterial;
}

// Drops the pointers without destroying the materials.
void Material::ForgetBuiltinMaterials()
{
    s_DefaultMaterial = nullptr;
    s_PlaceholderMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
}

// Blocks keep a plain pointer to their shader, which would dangle once the shader is gone, so each
// material whose block holds it is switched to the error shader. The sheet stays as it is and
// kBuilt is not cleared.
void Material::ReplaceDestroyedShader(Shader* shader)
{
    dynamic_array<Object*> objects;
    FindObjectsOfType(Material::GetClassInfoStatic(), objects, false);
    for (Object* object : objects)
    {
        auto* material = static_cast<Material*>(object);
        if (material->m_SharedData == nullptr || material->m_SharedData->shader != shader)
            continue;
        material->UnshareData();
        TakeShader(*material->m_SharedData, Shader::GetErrorShader());
        // The reference is cleared only if it names the destroyed shader. A material that has been
        // pointed at another shader keeps that reference.
        if (shader != nullptr && material->m_Shader.GetInstanceID() == shader->GetInstanceID())
            material->m_Shader = PPtr<Shader>();
    }
}

// A material built while its shader could not be resolved holds the error shader's sheet. This
// rebuilds the materials whose reference names the shader that has now become usable.
void Material::RebuildForActivatedShader(Shader* shader)
{
    // Only a registered shader: the rebuild resolves each material's
    // reference, which must not start a load of its own.
    if (shader == nullptr || shader->GetRuntime() == nullptr ||
        FindInstanceIDInMemory(shader->GetInstanceID()) != shader)
        return;
    dynamic_array<Object*> objects;
    FindObjectsOfType(Material::GetClassInfoStatic(), objects, false);
    for (Object* object : objects)
    {
        auto* material = static_cast<Material*>(object);
        // Materials not built yet take the shader when they first build;
        // those built with it already keep their sheet.
        if (!material->IsBuilt() || material->m_SharedData->shader == shader ||
            material->m_Shader.GetInstanceID() != shader->GetInstanceID())
            continue;
        material->RebuildPropertySheet();
    }
}

// The rebuild comes first because it adds the shader's properties to the saved set, and only names
// found there are updated for saving. A float under any other name lives in the sheet alone and is
// lost when the sheet is rebuilt.
void Material::SetFloat(FastPropertyName name, float value)
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    UnshareData();
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    m_SharedData->properties->SetFloat(name, 0, value);
    OnPropertyChanged(name);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    UnshareData();
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    // The sheet has no colour type of its own here: a colour is stored as a vector in r, g, b, a
    // order, which is how GetColor reads it back.
    const float value[4] = {color.r, color.g, color.b, color.a};
    m_SharedData->properties->SetVector(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetVector(FastPropertyName name, const float value[4])
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    UnshareData();
    m_SharedData->properties->SetVector(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    // Done before the shader is checked, so the assignment is kept for saving and for a later
    // build even when there is no usable shader yet. A null texture is saved as ID 0.
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    Shader* shader = ObjectCast<Shader>(ResolveInstanceID(m_Shader.GetInstanceID()));
    if (shader == nullptr || shader->GetRuntime() == nullptr)
        return;
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    UnshareData();
    m_SharedData->properties->SetTexture(name, texture);
    OnPropertyChanged(name);
}

// Changes one of four components and keeps the rest: index 1 with 0.2 turns (1, 0.5, 0, 1) into
// (1, 0.2, 0, 1). The index is checked before anything else, since it is used to address the
// arrays below.
void Material::SetColorComponent(FastPropertyName name, int32_t index, float value)
{
    if (index < 0 || index > 3)
    {
        VELTO_LOG_ERROR("Material::SetColorComponent: component index %d out of range (0 to 3)",
                        static_cast<int>(index));
        return;
    }
    PrepareForChange();
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
    {
        ColorRGBAf& color = saved->second;
        float* const components[4] = {&color.r, &color.g, &color.b, &color.a};
        *components[index] = value;
    }
    // The other components come from the sheet and not from the saved colour, so this also works
    // for vectors that have no saved entry. A name the sheet lacks starts from zeros.
    float vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int32_t at = m_SharedData->properties->FindProperty(name, kShaderPropVector);
    if (at >= 0)
        m_SharedData->properties->GetVector(at, vector);
    vector[index] = value;
    m_SharedData->properties->SetVector(name, vector, 0);
    OnPropertyChanged(name);
}

// Matrices, and the arrays set below, go to the sheet alone. They are not part of the saved
// properties, so they must be set again after anything that rebuilds the sheet, such as SetShader.
void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    PrepareForChange();
    m_SharedData->properties->SetMatrix(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetFloatArray(FastPropertyName name, const float* values, int32_t count)
{
    PrepareForChange();
    m_SharedData->properties->SetArray(name, kShaderPropFloat, values, count);
    OnPropertyChanged(name);
}

void Material::SetVectorArray(FastPropertyName name, const float* values, int32_t count)
{
    PrepareForChange();
    m_SharedData->properties->SetArray(name, kShaderPropVector, values, count);
    OnPropertyChanged(name);
}

void Material::SetTextureScaleOffset(FastPropertyName name, const float scale[2], const float offset[2])
{
    PrepareForChange();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = Vector2f(scale[0], scale[1]);
        saved->second.m_Offset = Vector2f(offset[0], offset[1]);
    }
    m_SharedData->properties->SetTextureScaleOffset(name, scale, offset);
    OnPropertyChanged(name);
}

// Index 0 and 1 are the scale's x and y, 2 and 3 the offset's.
void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int32_t index, float value)
{
    if (index < 0 || index > 3)
    {
        VELTO_LOG_ERROR("Material::SetTextureScaleOffsetComponent: component index %d out of range (0 to 3)",
                        static_cast<int>(index));
        return;
    }
    PrepareForChange();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // Index 3 is not below 2, so it picks the offset, and it is odd, so it picks y.
        Vector2f& pair = index < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        (index % 2 == 0 ? pair.x : pair.y) = value;
    }
    m_SharedData->properties->SetTextureScaleOffsetComponent(name, index, value);
    OnPropertyChanged(name);
}

// Answers from the saved reference and not from the sheet, so it needs no build. A texture set
// under a name the saved set lacks is not found here.
Texture* Material::GetTexture(FastPropertyName name) const
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved == m_SavedProperties.m_TexEnvs.end())
        return nullptr;
    return ObjectCast<Texture>(ResolveInstanceID(saved->second.m_Texture));
}

// Tries the built sheet first, then the saved values, then scale 1 and offset 0, so out is filled
// on every path. A sheet entry without the \"_ST\" vector falls through to the saved values.
void Material::GetTextureScaleOffset(FastPropertyName name, float out[4])
{
    if (!IsBuilt())
        RebuildPropertySheet();
    if (m_SharedData != nullptr)
    {
        const int32_t offset = m_SharedData->properties->FindTextureValueOffset(name);
        if (offset >= 0 && m_SharedData->properties->GetTextureAuxiliary(offset, "_ST", out))
            return;
    }
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        out[0] = saved->second.m_Scale.x;
        out[1] = saved->second.m_Scale.y;
        out[2] = saved->second.m_Offset.x;
        out[3] = saved->second.m_Offset.y;
        return;
    }
    out[0] = out[1] = 1.0f;
    out[2] = out[3] = 0.0f;
}

// Not const, because a read may have to build the sheet first. An unknown name reads as 0, which
// cannot be told from a stored 0; HasProperty makes that difference.
float Material::GetFloat(FastPropertyName name)
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    if (m_SharedData == nullptr)
        return 0.0f;
    const int32_t index = m_SharedData->properties->FindProperty(name, kShaderPropFloat);
    return index >= 0 ? m_SharedData->properties->GetFloat(index) : 0.0f;
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    float value[4] = {0, 0, 0, 0};
    if (m_SharedData != nullptr)
    {
        const int32_t index = m_SharedData->properties->FindProperty(name, kShaderPropVector);
        if (index >= 0)
            m_SharedData->properties->GetVector(index, value);
    }
    return ColorRGBAf(value[0], value[1], value[2], value[3]);
}

bool Material::HasProperty(FastPropertyName name)
{
    if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
        RebuildPropertySheet();
    return m_SharedData != nullptr && m_SharedData->properties->HasProperty(name);
}

// Rewrites the serialized text from the bits, so both forms agree when the material is saved.
// Callers must already have called UnshareData, since the flag is written straight into the block.
// The block becomes dirty because the caster hash depends on the keywords.
void Material::UpdateKeywords()
{
    std::vector<core::string> names;
    KeywordBitSetToNames(m_SharedData->keywords, names);
    JoinKeywordNames(names, m_ShaderKeywords);
    m_SharedData->flags |= SharedMaterialData::kVariantDirty;
}

void Material::EnableKeyword(const char* name)
{
    UnshareData();
    const int32_t index = ShaderKeywordRegistry::TryIntern(name, name != nullptr ? std::strlen(name) : 0);
    // A refused name gives a negative index and is ignored. A keyword that is already on returns
    // here, which saves rebuilding the text and resolving the variant again.
    if (index < 0 || m_SharedData->keywords.Test(index))
        return;
    m_SharedData->keywords.Set(index);
    UpdateKeywords();
}

void Material::DisableKeyword(const char* name)
{
    UnshareData();
    const int32_t index = ShaderKeywordRegistry::TryIntern(name, name != nullptr ? std::strlen(name) : 0);
    if (index < 0 || !m_SharedData->keywords.Test(index))
        return;
    m_SharedData->keywords.Reset(index);
    UpdateKeywords();
}

void Material::SetTagOverride(int32_t tag, int32_t value)
{
    UnshareData();
    auto& overrides = m_SharedData->tagOverrides;
    // The overrides stay sorted by tag, which this search relies on, and inserting at the position
    // found keeps them so: tag 5 goes between 3 and 7.
    auto at = std::lower_bound(overrides.begin(), overrides.end(), tag,
                               [](const std::pair<int32_t, int32_t>& entry, int32_t key) { return entry.first < key; });
    const bool present = at != overrides.end() && at->first == tag;
    // Zero and negative values are never stored; they remove the override, or do nothing if there
    // is none.
    if (value <= 0)
    {
        if (present)
            overrides.erase(at);
        return;
    }
    if (present)
        at->second = value;
    else
        overrides.insert(at, {tag, value});
}

// 0 means no override, which is unambiguous because SetTagOverride stores positive values only.
int32_t Material::GetTagOverride(int32_t tag) const
{
    if (m_SharedData == nullptr)
        return 0;
    for (const auto& [key, value] : m_SharedData->tagOverrides)
    {
        if (key == tag)
            return value;
    }
    return 0;
}

// Brings the block up to date in the same order as AcquireSharedData, then applies the pass
// without taking a reference. The null grab cache makes a grab pass copy the target at once.
uint32_t Material::ApplyPassObject(ShaderLab::RuntimePass* pass, PassApplyContext& context, Shader* shader)
{
    EnsureSharedData();
    if (!IsBuilt() || m_SharedData->shader == nullptr)
        RebuildPropertySheet();
    if ((m_SharedData->flags & SharedMaterialData::kVariantDirty) != 0)
        ResolveShaderVariant();
    return m_SharedData->ApplyPass(context, shader, pass, nullptr, nullptr);
}

// A negative sub-shader index selects the active one. When the shader has no runtime or an index
// is out of range, nothing is applied and 0xFFFFFFFF is returned.
uint32_t Material::ApplyPass(int32_t passIndex, PassApplyContext& context, int32_t subShaderIndex)
{
    Shader* shader = GetShader();
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return 0xFFFFFFFFu;
    const int32_t sub = subShaderIndex >= 0 ? subShaderIndex : runtime->GetActiveSubShaderIndex();
    if (sub < 0 || static_cast<size_t>(sub) >= runtime->m_SubShaders.size())
        return 0xFFFFFFFFu;
    const auto& passes = runtime->m_SubShaders[static_cast<size_t>(sub)]->m_Passes;
    if (passIndex < 0 || static_cast<size_t>(passIndex) >= passes.size())
        return 0xFFFFFFFFu;
    return ApplyPassObject(passes[static_cast<size_t>(passIndex)], context, shader);
}

int32_t Material::GetPassCount()
{
    Shader* shader = GetShader();
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return 0;
    return runtime->m_SubShaders[static_cast<size_t>(runtime->GetActiveSubShaderIndex())]->m_PassCount;
}

// Hashes the shader ID, the keyword bits and the saved properties. Values that exist only in the
// sheet, such as matrices, do not change the result. Names enter as their in-memory indices, not
// as text.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = Crc32Begin();
    const int32_t shaderID = m_Shader.GetInstanceID();
    MaterialCrcAdd(crc, &shaderID, sizeof(shaderID));
    // A material without a block hashes like one with no keywords.
    const KeywordBitSet keywords = m_SharedData != nullptr ? m_SharedData->keywords : KeywordBitSet();
    MaterialCrcAdd(crc, keywords.words, sizeof(keywords.words));
    // Members are added one by one instead of as whole entries, so padding bytes cannot make equal
    // materials differ.
    for (const auto& [name, env] : m_SavedProperties.m_TexEnvs)
    {
        MaterialCrcAdd(crc, &name.index, 4);
        MaterialCrcAdd(crc, &env.m_Scale, 8);
        MaterialCrcAdd(crc, &env.m_Offset, 8);
        MaterialCrcAdd(crc, &env.m_Texture, 4);
    }
    for (const auto& [name, value] : m_SavedProperties.m_Floats)
    {
        MaterialCrcAdd(crc, &name.index, 4);
        MaterialCrcAdd(crc, &value, 4);
    }
    for (const auto& [name, color] : m_SavedProperties.m_Colors)
    {
        MaterialCrcAdd(crc, &name.index, 4);
        const float components[4] = {color.r, color.g, color.b, color.a};
        MaterialCrcAdd(crc, components, 16);
    }
    return Crc32End(crc);
}

// Reports the shader and the textures of the saved properties. An asset held in some other way
// must be marked here too, or the collection would count it as unused.
void Material::MarkReferences(ObjectReferenceMapping& mapping) const
{
    mapping.MarkReachableInstanceID(m_Shader.GetInstanceID());
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        mapping.MarkReachableInstanceID(entry.second.m_Texture);
}

// One body serves reading, writing, ID remapping and type description, so the order of the calls
// is the serialized layout, and a field moved here moves for all of them.
template <typename TransferFunction>
void Material::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    constexpr bool kWrites = std::is_same_v<TransferFunction, DirectBinaryWrite>;
    TransferField(transfer, "m_Shader", m_Shader);
    // Remapping is only concerned with object references, which are the shader and the textures
    // inside the saved properties. The text and number fields are left out.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_SavedProperties", m_SavedProperties);
        return;
    }
    else
    {
        TransferField(transfer, "m_ShaderKeywords", m_ShaderKeywords);
        TransferAlign(transfer);
        TransferField(transfer, "m_LightmapFlags", m_LightmapFlags);
        TransferField(transfer, "m_EnableInstancingVariants", m_EnableInstancingVariants);
        TransferField(transfer, "m_DoubleSidedGI", m_DoubleSidedGI);
        TransferAlign(transfer);
        TransferField(transfer, "m_CustomRenderQueue", m_CustomRenderQueue);
        // Tags and pass names are written as text, because the integers in the block are registry
        // IDs that need not be the same when the data is read back.
        TagTextMap tags;
        std::vector<core::string> disabled;
        if constexpr (kWrites)
        {
            if (m_SharedData != nullptr)
            {
                for (const auto& [tag, value] : m_SharedData->tagOverrides)
                    tags.pairs.emplace(ShaderTagRegistry::GetText(tag), ShaderTagRegistry::GetText(value));
                for (int32_t pass : m_SharedData->disabledPasses)
                    disabled.push_back(ShaderTagRegistry::GetText(pass));
            }
            // A built material has already taken the shader's defaults into its saved set. One
            // never built gets them here, so that both write a full set of properties.
            if (m_SharedData == nullptr || (m_SharedData->flags & SharedMaterialData::kBuilt) == 0)
            {
                Shader* shader = ObjectCast<Shader>(ResolveInstanceID(m_Shader.GetInstanceID()));
                if (shader != nullptr && shader->GetRuntime() != nullptr &&
                    shader->GetRuntime()->m_DefaultProperties != nullptr)
                    m_SavedProperties.AddMissingFrom(*shader->GetRuntime()->m_DefaultProperties);
            }
        }
        TransferField(transfer, "stringTagMap", tags);
        TransferField(transfer, "disabledShaderPasses", disabled);
        TransferAlign(transfer);
        if constexpr (kReads)
        {
            // Reading fills the block directly, so it must exist and belong to this material alone
            // before the old tags are cleared.
            EnsureSharedData();
            UnshareData();
            // Keys equal but for case become one tag: the later in byte order
            // wins, as the map is walked in that order.
            m_SharedData->tagOverrides.clear();
            for (const auto& [key, value] : tags.pairs)
                SetTagOverride(ShaderTagRegistry::Intern(key), ShaderTagRegistry::Intern(value));
            // Replaced and not merged, so reading twice into the same material does not double the
            // list.
            m_SharedData->disabledPasses.clear();
            for (const core::string& text : disabled)
                m_SharedData->disabledPasses.push_back(ShaderTagRegistry::Intern(text));
        }
        // Reading stops at the saved set; the sheet is brought in line afterwards by OnLoaded,
        // which clears it and rebuilds.
        TransferField(transfer, "m_SavedProperties", m_SavedProperties);
    }
}

VELTO_IMPLEMENT_TRANSFERS(Material)
// Derived materials transfer these fields first, in every back end.
template void Material::TransferFields(DirectBinaryWrite&);
// The template's body is in this file alone, so each back end that a derived class uses needs an
// instantiation here, or that class fails to link.
template void Material::TransferFields(DirectBinaryRead&);
template void Material::TransferFields(IDRemapTransfer&);
template void Material::TransferFields(TypeTreeBuilder&);
template void Material::TransferFields(SwappedBinaryRead&);
template void Material::TransferFields(TolerantBinaryRead&);
