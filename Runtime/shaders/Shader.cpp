/*
 * Turns a stored shader into a runtime shader that can draw, and falls back to one shared runtime
 * when no sub-shader or fallback suits the GPU. A read fills the parsed form and the decompressed
 * program blob and marks the shader for parsing; OnLoaded or a lookup then calls EnsureParsed,
 * which builds the runtime and frees both inputs. The shared default runtime comes from the error
 * shader, belongs to no single shader and is freed by ReleaseDefaultRuntime. Later corrections are
 * queued by instance ID and carried out together by ProcessPendingFixups.
 */
#include "Runtime/shaders/Shader.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"
#include <climits>
#include <cstring>
#include <vector>

VELTO_IMPLEMENT_OBJECT_CLASS(Shader, "Shader", "", Shader::kClassID, kClassFlagsNone)

const uint32_t kRendererShaderPlatformTable[kRendererShaderPlatformCount] = {
    20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19};

// A renderer of kind 2 finds 4 in the table, so with the platforms 9 and 4 the result is 1. The
// same index is then used on the parallel arrays of offsets and lengths.
uint32_t FindShaderPlatformIndex(const dynamic_array<uint32_t>& platforms, ShaderRendererKind renderer)
{
    // The null renderer takes the first entry quietly, without the error that a missing platform
    // gives.
    if (renderer == ShaderRendererKind::Null)
        return 0;
    const int32_t kind = static_cast<int32_t>(renderer);
    // A kind outside the table asks for None instead of reading beyond the array.
    const uint32_t wanted = kind >= 0 && kind < kRendererShaderPlatformCount
                                ? kRendererShaderPlatformTable[kind]
                                : static_cast<uint32_t>(ShaderCompilerPlatform::None);
    // The first match wins if a platform is listed twice. An empty list ends in the error and
    // index 0, so callers must still check the index against the length.
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == wanted)
            return static_cast<uint32_t>(i);
    }
    char message[128];
    std::snprintf(message, sizeof(message), "Desired shader compiler platform %u is not available in shader blob",
                  wanted);
    EngineLog(message, 0, "", 0, kLogModeError);
    // A miss also gives 0, so after the error line the caller goes on with the first stored
    // platform.
    return 0;
}

uint32_t FindShaderPlatformIndex(const dynamic_array<uint32_t>& platforms)
{
    // A missing device counts as the null renderer, so a shader loaded before the device exists
    // gets entry 0.
    const GfxDevice* device = UnderlyingGfxDevice();
    const ShaderRendererKind renderer =
        device != nullptr ? static_cast<ShaderRendererKind>(device->GetRenderer()) : ShaderRendererKind::Null;
    return FindShaderPlatformIndex(platforms, renderer);
}

// On return the blob holds exactly decompressedLength bytes, is empty after a failure, or is
// untouched when the entry stores nothing. Failures are logged and not returned, so a caller that
// needs to know has to look at the blob.
void DecompressShaderPlatformBlob(IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
                                  dynamic_array<uint8_t>& blob, uint32_t decompressedLength, uint32_t compressedLength,
                                  uint32_t offset, const char* shaderName)
{
    // An entry with nothing stored leaves the blob as it was.
    if (compressedLength == 0 || decompressedLength == 0)
        return;
    // An entry reaching outside the stored bytes is damage: the blob is emptied
    // (stale programs must not survive) and the shader named. 64-bit: offset +
    // length must not wrap past the end of the stored bytes.
    if (offset >= compressedBlob.size() || static_cast<uint64_t>(offset) + compressedLength > compressedBlob.size())
    {
        // With 200 stored bytes, an offset of 100 and a length of 4294967200 add up to 4294967300
        // and end here; in 32 bits the sum would wrap to 4 and pass.
        blob.FreeStorage();
        // The name is cut at 300 characters so that the sizes printed after it still fit.
        char message[512];
        std::snprintf(message, sizeof(message),
                      "The compiled programs of shader '%.300s' lie outside its stored bytes (offset %u, %u bytes of "
                      "%u).",
                      shaderName != nullptr ? shaderName : "", offset, compressedLength,
                      static_cast<uint32_t>(compressedBlob.size()));
        EngineLog(message, 0, "", 0, kLogModeError);
        return;
    }
    // A size the compressed bytes cannot decode to is refused before anything
    // is sized for it; so is a failed or short decompression. Either way the
    // blob is emptied: stale programs of another shader must not survive.
    const bool plausible = decompressedLength <= decompressor.GetMaxDecodedSize(compressedLength);
    // Stays false for each of the three failures: an implausible size, a blob that did not reach
    // its size, and a failed or short decompression.
    bool decoded = false;
    if (plausible)
    {
        blob.Resize(decompressedLength, true);
        // The decompressor is told the full length, so with smaller storage it could write past
        // the end.
        if (blob.size() == decompressedLength)
        {
            // Separate variables, because the call reports the produced size through its argument.
            // If 4096 bytes are wanted, a call that succeeds with 4000 is still refused.
            uint64_t sourceSize = compressedLength;
            uint64_t produced = decompressedLength;
            decoded = decompressor.Decompress(compressedBlob.begin() + offset, sourceSize, blob.begin(), produced) &&
                      produced == decompressedLength;
        }
    }
    if (decoded)
        return;
    blob.FreeStorage();
    char message[512];
    std::snprintf(message, sizeof(message),
                  "Failed to decompress the compiled programs of shader '%.300s' (%u bytes to %u bytes).",
                  shaderName != nullptr ? shaderName : "", compressedLength, decompressedLength);
    EngineLog(message, 0, "", 0, kLogModeError);
}

// Shared by the shaders that fell back and owned by none of them. Null until GetErrorShader has
// found and parsed an error shader, and again after ReleaseDefaultRuntime.
ShaderLab::RuntimeShader* Shader::s_DefaultRuntime = nullptr;

namespace
{
// Null until SetBuiltinShaderLookup is called; before that the error and clear shaders cannot be
// looked up.
BuiltinShaderLookup s_BuiltinShaderLookup = nullptr;
// This and the clear shader are borrowed pointers. The destructor of the shader concerned resets
// them, so the next request looks it up again.
Shader* s_ErrorShader = nullptr;
Shader* s_ClearShader = nullptr;
bool s_ShaderStaticsInitialized = false;
// Instance IDs, not pointers: a shader destroyed while queued resolves to none and is skipped.
std::vector<InstanceID> s_VariantRecheckList;
std::vector<InstanceID> s_RuntimeRemovalList;

void InitializeShaderStatics()
{
    // The constructor calls this for every shader made before a default runtime exists, so the
    // flag keeps a LOD limit set in between from being overwritten.
    if (s_ShaderStaticsInitialized)
        return;
    s_ShaderStaticsInitialized = true;
    // The largest int32 value, so no sub-shader is ruled out by its LOD at first.
    ShaderLab::SetGlobalMaximumLOD(INT32_MAX);
}

void ShaderFixupListsCleanup(void*)
{
    Shader::ClearPendingFixups();
}

// The initializer is there for its side effect, the registration at program start; the resulting
// number is not used.
[[maybe_unused]] const int s_ShaderFixupListsRegistered =
    RuntimeInitRegistration(0, nullptr, &ShaderFixupListsCleanup, 0, nullptr);

bool ShaderNameMatchesDependency(const char* wanted, const char* alternative, Shader& candidate)
{
    // The comparison is exact and case-sensitive. With a null alternative just the wanted name
    // counts.
    const char* name = candidate.GetName();
    return std::strcmp(name, wanted) == 0 || (alternative != nullptr && std::strcmp(name, alternative) == 0);
}
} // namespace

void SetBuiltinShaderLookup(BuiltinShaderLookup lookup)
{
    s_BuiltinShaderLookup = lookup;
}
BuiltinShaderLookup GetBuiltinShaderLookup()
{
    return s_BuiltinShaderLookup;
}

Shader::Shader(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label)
    , m_ShaderName(kMemString)
    , m_ProgramBlob(kMemDynamicArray)
    , m_ParsedForm(std::make_unique<SerializedShader>())
{
    (void)s_ShaderFixupListsRegistered;
    if (s_DefaultRuntime == nullptr)
        InitializeShaderStatics();
    // A new shader shares the default until it is parsed. The pointer is null when there is no
    // default yet, and SetUpShadowCaster then returns at once.
    m_Runtime = s_DefaultRuntime;
    if (mode != 1)
        SetUpShadowCaster();
}

Shader::~Shader()
{
    // The destructor just drops cached pointers; the runtime is freed in CleanupBeforeDestroy.
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
}

void Shader::DestroyOwnRuntime()
{
    // The default runtime is spared, as other shaders may still point to it. The shadow caster
    // pass is not reset here although it may lead into the freed runtime, so callers that keep the
    // shader must do that themselves.
    if (m_Runtime != nullptr && m_Runtime != s_DefaultRuntime)
        delete m_Runtime;
    m_Runtime = nullptr;
}

void Shader::OnLoaded(int32_t /*loadMode*/)
{
    // The runtime has to exist before materials are rebuilt against it.
    EnsureParsed();
    // A material read with this shader may have been activated first and
    // built against the error shader; it would draw with it for good.
    Material::RebuildForActivatedShader(this);
}

void Shader::EnsureParsed()
{
    // Also goes on when no read is pending but the runtime is gone, as after
    // ReleaseDefaultRuntime. The parsed form of a shader parsed before is already freed, so it
    // picks up the current default runtime, if there is one.
    if (!m_NeedsParse && m_Runtime != nullptr)
        return;
    Parse();
    // The search needs the runtime that Parse has just set.
    SetUpShadowCaster();
}

void Shader::ForgetDefaultRuntime()
{
    // A shader with a runtime of its own keeps it. One on the default goes back to the unparsed
    // state, so the next EnsureParsed runs Parse.
    if (m_Runtime != s_DefaultRuntime)
        return;
    m_Runtime = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    m_NeedsParse = true;
}

void Shader::CleanupBeforeDestroy()
{
    // For the error shader this leaves the runtime alive when it is the shared default, so other
    // shaders can go on using it.
    DestroyOwnRuntime();
    m_ParsedForm.reset();
    // Materials are dealt with after the runtime is gone, and just for a shader that a material
    // has taken, which spares the others the call.
    if (m_TakenByMaterial)
        Material::ReplaceDestroyedShader(this);
}

void Shader::Parse()
{
    m_NeedsParse = false;
    // The old runtime goes before the new one is built, so the cached shadow caster pass must not
    // be used until it is reset below.
    DestroyOwnRuntime();
    // Set ahead of the build so that the warning below names the shader as stored. An empty stored
    // name keeps the current one.
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        SetName(m_ParsedForm->m_Name.c_str());
    ShaderLab::RuntimeShader* built = nullptr;
    if (m_ParsedForm != nullptr)
    {
        built = ShaderLab::RuntimeShader::Build(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this);
        // A runtime without sub-shaders is deleted and then treated like a missing parsed form,
        // which leads to the default below.
        if (built->m_SubShaders.empty())
        {
            // The flag silences this message alone; the warning further down is printed either
            // way.
            if (!m_ParsedForm->m_DisableNoSubshadersMessage)
            {
                ConsolePrintf("ERROR: Shader ");
                ConsolePrintf("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
            }
            delete built;
            built = nullptr;
        }
    }
    // Both are released whatever the outcome, so another Parse without a new read has nothing to
    // build from and ends on the default runtime.
    m_ParsedForm.reset();
    m_ProgramBlob.FreeStorage();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (built == nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Setting to default shader.\n", GetName());
        // May be null when no error shader has been loaded; EnsureParsed then parses again at its
        // next call.
        m_Runtime = s_DefaultRuntime;
        return;
    }
    m_Runtime = built;
}

void Shader::SetUpShadowCaster()
{
    // Reset first, since the old pointer may lead to a destroyed pass and the search can end
    // without a match.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_Runtime == nullptr)
        return;
    m_Runtime->ResolveSubShaders(this);
    const ShaderTagIDs& ids = ShaderTagRegistry::FixedIDs();
    for (const ShaderLab::RuntimeSubShader* sub : m_Runtime->m_SubShaders)
    {
        for (size_t i = 0; i < sub->m_Passes.size(); ++i)
        {
            // The first matching pass wins, with sub-shaders taken in order. The index counts
            // within the pass's own sub-shader: a match in the third pass of the second sub-shader
            // is kept as 2.
            if (sub->m_Passes[i]->FindTag(ids.lightMode) == ids.shadowCaster)
            {
                m_ShadowCasterPass = sub->m_Passes[i];
                m_ShadowCasterPassIndex = static_cast<int32_t>(i);
                return;
            }
        }
    }
}

int32_t Shader::GetActiveSubShaderIndex() const
{
    return m_Runtime != nullptr ? m_Runtime->GetActiveSubShaderIndex() : 0;
}

int32_t Shader::FindSubShaderWithTag(int32_t tag, int32_t value) const
{
    if (m_Runtime == nullptr)
        return -1;
    // Name and value must match in the same sub-shader, and the lowest such index is returned.
    // Both arguments are tag IDs, so no text is compared.
    for (size_t i = 0; i < m_Runtime->m_SubShaders.size(); ++i)
    {
        const auto& tags = m_Runtime->m_SubShaders[i]->m_Tags;
        auto it = tags.find(tag);
        if (it != tags.end() && it->second == value)
            return static_cast<int32_t>(i);
    }
    return -1;
}

const ShaderLab::RuntimePass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const
{
    // Set at once, so that the null returns leave a defined 0.
    passIndex = 0;
    if (m_Runtime == nullptr || subShaderIndex < 0 ||
        static_cast<size_t>(subShaderIndex) >= m_Runtime->m_SubShaders.size())
        return nullptr;
    const ShaderLab::RuntimeSubShader* sub = m_Runtime->m_SubShaders[static_cast<size_t>(subShaderIndex)];
    // The sub-shader's own caster takes precedence. A negative or too large index leads on to the
    // pass found for the whole shader.
    if (sub->m_ShadowCasterPass >= 0 && static_cast<size_t>(sub->m_ShadowCasterPass) < sub->m_Passes.size())
    {
        passIndex = sub->m_ShadowCasterPass;
        return sub->m_Passes[static_cast<size_t>(sub->m_ShadowCasterPass)];
    }
    if (m_ShadowCasterPass == nullptr)
        return nullptr;
    // This pass may belong to another sub-shader, and its index then counts there, not within
    // subShaderIndex.
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

Shader* Shader::GetErrorShader()
{
    if (s_ErrorShader != nullptr)
        return s_ErrorShader;
    Shader* found = s_BuiltinShaderLookup != nullptr ? s_BuiltinShaderLookup("Internal-ErrorShader.shader") : nullptr;
    // A miss is not cached, so a later call tries again, for instance once a lookup is installed.
    if (found == nullptr)
        return nullptr;
    // Parsed before its runtime is taken as the default; an unparsed first error shader would
    // still have the null pointer from its constructor.
    found->EnsureParsed();
    s_ErrorShader = found;
    // The first error shader's runtime becomes the default that every
    // unsupported shader shares, kept until ReleaseDefaultRuntime. An error
    // shader loaded again after the first was destroyed (clean-up destroys
    // it before the materials that fall back to it) keeps its own runtime:
    // taking it as the default would lose the shared one, which no shader
    // frees.
    if (s_DefaultRuntime != nullptr)
        return s_ErrorShader;
    // From here on DestroyOwnRuntime spares this runtime, even when the error shader itself is
    // cleaned up.
    s_DefaultRuntime = found->m_Runtime;
    // The state is handed over by address, so it must be withdrawn before the runtime is deleted,
    // as ReleaseDefaultRuntime does.
    if (s_DefaultRuntime != nullptr && !s_DefaultRuntime->m_SubShaders.empty() &&
        !s_DefaultRuntime->m_SubShaders.front()->m_Passes.empty())
        ShaderLab::SetErrorShaderRenderState(&s_DefaultRuntime->m_SubShaders.front()->m_Passes.front()->m_State);
    return s_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (s_ClearShader == nullptr && s_BuiltinShaderLookup != nullptr)
    {
        s_ClearShader = s_BuiltinShaderLookup("Internal-Clear.shader");
        if (s_ClearShader != nullptr)
            s_ClearShader->EnsureParsed();
    }
    return s_ClearShader;
}

void Shader::ReleaseDefaultRuntime()
{
    // Comes first, because the registered pointer leads into the runtime deleted below.
    ShaderLab::SetErrorShaderRenderState(nullptr);
    // Every shader that fell back shares the runtime: none may keep a pointer
    // to it, or its own clean-up would free it a second time.
    dynamic_array<Object*> shaders;
    FindObjectsOfType(Shader::GetClassInfoStatic(), shaders, false);
    for (Object* object : shaders)
    {
        auto* shader = static_cast<Shader*>(object);
        if (s_DefaultRuntime != nullptr && shader->m_Runtime == s_DefaultRuntime)
        {
            // A null runtime is enough for the next EnsureParsed to parse again, so m_NeedsParse
            // need not be set.
            shader->m_Runtime = nullptr;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
        }
    }
    delete s_DefaultRuntime;
    s_DefaultRuntime = nullptr;
    // Lets the next shader constructed set the LOD limit afresh, as the default runtime is null
    // again by then.
    s_ShaderStaticsInitialized = false;
}

Shader* Shader::FindDependency(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool baked)
{
    if (name == nullptr)
        return nullptr;
    Shader* found = nullptr;
    // A baked shader searches the list stored with it and adds nothing. Otherwise the shader is
    // found by name and recorded in the list, which is what a baked search relies on after the
    // shader has been written and read back.
    if (baked)
    {
        const char* alternative = ScriptMapper::LookupAlternativeShaderName(name);
        for (size_t i = 0; i < dependencies.size() && found == nullptr; ++i)
        {
            Shader* candidate = ObjectCast<Shader>(ResolveInstanceID(dependencies[i].GetInstanceID()));
            if (candidate == nullptr)
                continue;
            // Parse takes the name from the parsed form, so comparing earlier could use an
            // outdated one.
            if (candidate->NeedsParse())
                candidate->EnsureParsed();
            if (ShaderNameMatchesDependency(name, alternative, *candidate))
                found = candidate;
        }
        return found;
    }
    found = ScriptMapper::FindShader(name);
    if (found == nullptr)
        return nullptr;
    if (found->NeedsParse())
        found->EnsureParsed();
    // Compared by instance ID, so looking up the same shader twice leaves a single entry.
    bool listed = false;
    for (const PPtr<Shader>& dependency : dependencies)
        listed |= dependency.GetInstanceID() == found->GetInstanceID();
    if (!listed)
        dependencies.PushBack(PPtr<Shader>(found));
    return found;
}

void Shader::QueueVariantRecheck(Shader* shader)
{
    s_VariantRecheckList.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::QueueRuntimeRemoval(Shader* shader)
{
    // A null shader queues ID 0, which still keeps ProcessPendingFixups from returning early and
    // so brings about its last call.
    s_RuntimeRemovalList.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ClearPendingFixups()
{
    // Swapping with an empty vector gives the storage back as well, which clear would not.
    std::vector<InstanceID>().swap(s_VariantRecheckList);
    std::vector<InstanceID>().swap(s_RuntimeRemovalList);
}

void Shader::ProcessPendingFixups()
{
    if (s_VariantRecheckList.empty() && s_RuntimeRemovalList.empty())
        return;
    // The list is moved to a local, so a shader queued for recheck during the loop waits for the
    // next call and does not disturb the iteration.
    const std::vector<InstanceID> recheck = std::move(s_VariantRecheckList);
    s_VariantRecheckList.clear();
    for (InstanceID id : recheck)
    {
        Shader* shader = ObjectCast<Shader>(ResolveInstanceID(id));
        // The default runtime is left out because pruning it would change every shader that shares
        // it.
        if (shader == nullptr || shader->m_Runtime == nullptr || shader->m_Runtime == s_DefaultRuntime)
            continue;
        for (ShaderLab::RuntimeSubShader* sub : shader->m_Runtime->m_SubShaders)
        {
            for (ShaderLab::RuntimePass* pass : sub->m_Passes)
            {
                if (pass->m_Kind == ShaderLab::kPassNormal)
                    pass->m_State.PruneUnsupportedVariants();
            }
        }
        shader->m_Runtime->PruneUnsupported();
        shader->m_Runtime->DestroyRemoved();
        // The cached pass may be among those just destroyed, so it is searched for again without
        // being read.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->SetUpShadowCaster();
        // Joins the removal list before that list is taken below, so the shader switches to the
        // default within this same call.
        if (shader->m_Runtime->m_SubShaders.empty())
            s_RuntimeRemovalList.push_back(id);
    }
    const std::vector<InstanceID> removal = std::move(s_RuntimeRemovalList);
    s_RuntimeRemovalList.clear();
    for (InstanceID id : removal)
    {
        Shader* shader = ObjectCast<Shader>(ResolveInstanceID(id));
        // A shader queued twice is skipped the second time, being on the default runtime by then.
        // One with no runtime is not skipped and receives the default, if there is one.
        if (shader == nullptr || shader->m_Runtime == s_DefaultRuntime)
            continue;
        shader->DestroyOwnRuntime();
        shader->m_Runtime = s_DefaultRuntime;
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
    }
    Material::ReplaceDestroyedShader(nullptr);
}

int32_t Shader::GetGlobalMaximumLOD()
{
    return ShaderLab::GetGlobalMaximumLOD();
}

void Shader::SetName(const char* name)
{
    NamedObject::SetName(name);
    m_ShaderName = name != nullptr ? name : "";
}

template <typename TTransfer>
void Shader::TransferPlatformBlob(TTransfer& transfer)
{
    // Locals filled by a read. A writer passes them on empty, which stores five zero counts, and a
    // reader of such data stops at the empty platform list.
    dynamic_array<uint32_t> platforms;
    dynamic_array<uint32_t> offsets;
    dynamic_array<uint32_t> compressedLengths;
    dynamic_array<uint32_t> decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
    TransferField(transfer, "platforms", platforms);
    TransferField(transfer, "offsets", offsets);
    TransferField(transfer, "compressedLengths", compressedLengths);
    TransferField(transfer, "decompressedLengths", decompressedLengths);
    TransferField(transfer, "compressedBlob", compressedBlob);
    TransferAlign(transfer);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        if (platforms.empty())
            return;
        IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
        if (decompressor == nullptr)
            return;
        // With offsets 0 and 500, compressed lengths 500 and 300 and decompressed lengths 2000 and
        // 900, index 1 decodes the stored bytes 500 to 799 into 900.
        const uint32_t i = FindShaderPlatformIndex(platforms);
        // The arrays are stored apart and may differ in length, so the index is checked against
        // each one it is used on.
        if (i < decompressedLengths.size() && i < compressedLengths.size() && i < offsets.size())
        {
            // The parsed form was read just before this, whereas GetName may lag behind until
            // Parse runs.
            const char* name = !m_ParsedForm->m_Name.empty() ? m_ParsedForm->m_Name.c_str() : GetName();
            DecompressShaderPlatformBlob(*decompressor, compressedBlob, m_ProgramBlob, decompressedLengths[i],
                                         compressedLengths[i], offsets[i], name);
        }
        DestroyDecompressor(decompressor, kMemTempAlloc);
    }
}

template <typename TransferFunction>
void Shader::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    if constexpr (kReads)
    {
        m_ShaderName = NamedObject::GetName();
        // Makes the next EnsureParsed rebuild the runtime from the new data; until then the old
        // runtime stays in use.
        m_NeedsParse = true;
    }
    // The parsed form is gone once the runtime shader was built from it; a later
    // transfer then moves an empty one.
    if (m_ParsedForm == nullptr)
        m_ParsedForm = std::make_unique<SerializedShader>();
    // Remapping concerns references to objects, which are in m_Dependencies, so the form and the
    // blob are passed over.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // The form goes first, as the error messages of the blob take the shader's name from it.
        TransferField(transfer, "m_ParsedForm", *m_ParsedForm);
        TransferPlatformBlob(transfer);
    }
    TransferField(transfer, "m_Dependencies", m_Dependencies);
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryWrite>)
    {
        // A written shader counts as baked, so once read back FindDependency searches the
        // references stored just before. The local leaves the flag of the shader in memory
        // unchanged.
        bool baked = true;
        TransferField(transfer, "m_ShaderIsBaked", baked);
    }
    else
    {
        TransferField(transfer, "m_ShaderIsBaked", m_ShaderIsBaked);
    }
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(Shader)
