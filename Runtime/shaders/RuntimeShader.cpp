/*
 * Turns a stored shader into subshaders and passes, drops what the device cannot run, and picks
 * which subshader serves each render path. Building copies names and default properties, builds
 * the shader's own subshaders, appends clones of the fallback's, then prunes. ResolveSubShaders is
 * a separate later step that fills the path table, the active index and the render queue; pruning
 * shifts subshader indices, so the table is valid only if resolving follows it. Passes are shared
 * by reference count between subshaders and shaders, while each subshader object has one owner.
 * Apply then sends a chosen pass to the current device.
 */
#include "Runtime/shaders/RuntimeShader.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/shaders/GrabPasses.h"
#include "Runtime/shaders/SerializedShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderSubProgram.h"
#include "Runtime/shaders/ShaderTags.h"

namespace ShaderLab
{
// Indexed by LightModeIndex, so the order must match that enum. Entries other than 6 sit at
// indices 1 to 7, 10 and 12, which are exactly the bits of the 0x14FE mask tested in pruning and
// analysis; change one and the other must follow.
const int32_t kLightModeRenderPath[kLightModeCount] = {6, 0, 1, 1, 2, 2, 3, 3, 6, 6, 4, 6, 5, 6};
} // namespace ShaderLab

namespace
{
// Used by ResolveSubShaders only when the shader's own kMaximumLOD entry is -1.
int32_t s_GlobalMaximumLOD = INT32_MAX;
// Compared against a subshader's RenderPipeline tag; nothing sets it yet.
const core::string s_GlobalRenderPipeline;

// The comparison is exact and case-sensitive, unlike the queue and pass flag tags, which are
// upper-cased first. An absent tag never matches.
bool RuntimeShaderTagIs(const std::map<int32_t, int32_t>& tags, int32_t key, const char* text)
{
    auto it = tags.find(key);
    return it != tags.end() && ShaderTagRegistry::GetText(it->second) == text;
}

// Null becomes an empty string. Only ASCII letters are changed, so the result does not depend on
// the process locale.
std::string RuntimeShaderUpper(const char* text)
{
    std::string upper = text != nullptr ? text : "";
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The light mode index of a LIGHTMODE value, 13 for unknown values.
int32_t RuntimeShaderLightModeOf(int32_t value)
{
    const int32_t* ids = ShaderTagRegistry::LightModeIDs();
    for (int32_t i = 0; i < ShaderLab::kLightModeCount; ++i)
    {
        if (ids[i] == value)
            return i;
    }
    return ShaderLab::kLightModeNeverExecuted;
}

// Writes value only on success, so callers can preload a default. A missing tag returns false
// silently; a tag that does not parse is also logged as an error against instanceID.
bool RuntimeShaderParseQueueTag(const std::map<int32_t, int32_t>& tags, const char* shaderName, int32_t instanceID,
                                int32_t& value)
{
    auto it = tags.find(ShaderTagRegistry::FixedIDs().queue);
    if (it == tags.end())
        return false;
    const core::string text = ShaderTagRegistry::GetText(it->second);
    int32_t parsed = 0;
    if (ShaderLab::ParseRenderQueue(text.c_str(), parsed))
    {
        value = parsed;
        return true;
    }
    // Both inserted strings are cut to 200 characters, so the longest message is 7 + 200 + 24 +
    // 200 + 1 = 432 characters and fits the buffer.
    char message[512];
    std::snprintf(message, sizeof(message), "Shader %.200s uses undefined Queue: '%.200s'",
                  shaderName != nullptr && shaderName[0] != '\0' ? shaderName : "Unknown", text.c_str());
    EngineLog(message, 0, "", 0, kLogModeError, instanceID);
    return false;
}

bool BlendOpIsAdvanced(int32_t op)
{
    return op >= 21 && op <= 35;
}
} // namespace

namespace ShaderLab
{
int32_t GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}
// Stores the limit and nothing more: path tables already computed keep their choice until
// ResolveSubShaders runs again for each shader.
void SetGlobalMaximumLOD(int32_t lod)
{
    s_GlobalMaximumLOD = lod;
}

// Matches a queue name at the start of the text, ignoring case, then adds an optional signed
// number: "Transparent-50" gives 3000 - 50 = 2950. A bare number such as "3000" fails because no
// name matches. On failure value is left untouched.
bool ParseRenderQueue(const char* text, int32_t& value)
{
    static const struct
    {
        const char* name;
        int32_t value;
    } kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    if (text == nullptr)
        return false;
    const std::string upper = RuntimeShaderUpper(text);
    for (const auto& queue : kQueues)
    {
        const size_t length = std::strlen(queue.name);
        // A text shorter than the name compares unequal here, so the length arithmetic below stays
        // inside the string.
        if (upper.compare(0, length, queue.name) != 0)
            continue;
        if (upper.size() == length)
        {
            value = queue.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        // strtoll reports overflow only through errno and never clears it, so a stale ERANGE would
        // otherwise reject a good number.
        errno = 0;
        const long long number = std::strtoll(rest, &end, 10);
        // No digits follow the name, as in "GeometryLast"; no other entry can match such a text,
        // so the search ends in false. Text after the digits is ignored.
        if (end == rest)
            continue;
        // A number beyond int32 is a damaged tag, not a huge queue. Its range
        // is checked before the add, which could overflow otherwise.
        if (errno == ERANGE || number > INT32_MAX || number < INT32_MIN)
            return false;
        const long long sum = static_cast<long long>(queue.value) + number;
        if (sum > INT32_MAX || sum < INT32_MIN)
            return false;
        value = static_cast<int32_t>(sum);
        return true;
    }
    return false;
}

// Returns a pass holding one reference that belongs to the caller, or null for a deferred pass on
// a device without deferred shading. Null means that the pass is skipped, not that the subshader
// fails, and it is decided before anything is allocated.
RuntimePass* RuntimePass::BuildNormal(const SerializedPass& stored, Shader* shader)
{
    const ShaderTagIDs& ids = ShaderTagRegistry::FixedIDs();
    auto lightMode = stored.m_State.m_Tags.tags.find(ids.lightMode);
    const bool deferred = lightMode != stored.m_State.m_Tags.tags.end() &&
                          lightMode->second == ShaderTagRegistry::LightModeIDs()[kLightModeDeferred];
    if (deferred && !GetGraphicsCaps().deferredShadingSupported)
        return nullptr;
    auto* pass = new RuntimePass();
    pass->m_Kind = kPassNormal;
    const bool shadowCaster = lightMode != stored.m_State.m_Tags.tags.end() && lightMode->second == ids.shadowCaster;
    // The conversion and the stage programs below are handed the same m_ApplyNames list, which
    // belongs to this pass.
    pass->m_State.Convert(stored.m_State, shadowCaster, pass->m_ApplyNames);
    pass->m_Tags = stored.m_State.m_Tags.tags;
    // A pass with lighting on but no light mode tag is treated as a vertex-lit pass. Without this
    // DeriveLightMode would class it as Always, and it would give its subshader no render path bit
    // of its own.
    if (stored.m_State.lighting && pass->m_Tags.count(ids.lightMode) == 0)
        pass->m_Tags[ids.lightMode] = ids.vertex;
    pass->m_HasInstancingVariant = stored.m_HasInstancingVariant;
    pass->m_Name = stored.m_State.m_Name;
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (!stored.HasProgram(stage))
            continue;
        Program* program = BuildStageProgram(stored.m_Programs[stage], stage, stored.m_State.gpuProgramID, shader,
                                             &pass->m_ApplyNames);
        pass->m_State.InstallProgram(stage, program);
        // Gives up the reference obtained from BuildStageProgram once the state has the program,
        // so program must not be used after this line.
        program->UnrefAndDelete();
    }
    // Runs after the loop so that the programs of every stage are installed when variants are
    // weeded out. IsSupported later asks the state whether anything usable is left.
    pass->m_State.PruneUnsupportedVariants();
    return pass;
}

// Name and tags come from the stored pass itself, whereas a normal pass takes them from its stored
// state. With no texture name m_GrabTextureName keeps its default value.
RuntimePass* RuntimePass::BuildGrab(const SerializedPass& stored)
{
    auto* pass = new RuntimePass();
    pass->m_Kind = kPassGrab;
    pass->m_Name = stored.m_Name;
    pass->m_Tags = stored.m_Tags.tags;
    if (!stored.m_TextureName.empty())
        pass->m_GrabTextureName = FastPropertyName(stored.m_TextureName.c_str());
    return pass;
}

// The private destructor makes this the way for owners to let go of a pass. The count is not
// atomic, so references must not be added or dropped from two threads at once.
void RuntimePass::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

int32_t RuntimePass::FindTag(int32_t key) const
{
    auto it = m_Tags.find(key);
    return it != m_Tags.end() ? it->second : 0;
}

// Must run before m_LightMode or m_PassFlags is read. No tag gives Always (0), while a tag with an
// unknown value gives NeverExecuted (13). The flags are rebuilt from zero, so calling it again on
// a shared pass gives the same result.
void RuntimePass::DeriveLightMode()
{
    const ShaderTagIDs& ids = ShaderTagRegistry::FixedIDs();
    m_LightMode = HasTag(ids.lightMode) ? RuntimeShaderLightModeOf(FindTag(ids.lightMode)) : kLightModeAlways;
    m_PassFlags = 0;
    // Both option tags are searched as upper-cased substrings, so one value can hold several
    // words. Bit 1 records SOFTVEGETATION and bit 2 records ONLYDIRECTIONAL, which Analyse reads
    // on forward base passes.
    if (HasTag(ids.requireOptions) &&
        RuntimeShaderUpper(ShaderTagRegistry::GetText(FindTag(ids.requireOptions)).c_str()).find("SOFTVEGETATION") !=
            std::string::npos)
        m_PassFlags |= 1;
    if (HasTag(ids.passFlags) &&
        RuntimeShaderUpper(ShaderTagRegistry::GetText(FindTag(ids.passFlags)).c_str()).find("ONLYDIRECTIONAL") !=
            std::string::npos)
        m_PassFlags |= 2;
}

// Checks run from cheap to detailed: the kind of pass, the presence of vertex and fragment
// programs, the state's own verdict, then the first blend state against the device capabilities.
// Only the two missing-program cases print a warning.
bool RuntimePass::IsSupported(const char* shaderName) const
{
    if (m_Kind == kPassUse)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Kind == kPassGrab)
        return caps.npotRenderTextureSupport > 0;
    if (m_State.GetProgram(kShaderStageVertex) == nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (m_State.GetProgram(kShaderStageFragment) == nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (m_State.IsUnsupported())
        return false;
    // With no state set or no blend state there is nothing to compare with the blend capabilities,
    // so the pass counts as supported.
    if (m_State.m_StateSets.empty() || m_State.m_StateSets.front().blend == nullptr)
        return true;
    // The first blend state's descriptor, as the device received it.
    const StateDescriptors first = m_State.Evaluate(nullptr, nullptr);
    const BlendStateDesc& blend = first.blend;
    if ((blend.flags & 1) != 0 && !caps.separateBlendPerTargetSupported)
        return false;
    // Flag bit 0 means that each colour target has its own blend settings. When it is clear only
    // target 0 is examined.
    const int32_t targets = (blend.flags & 1) != 0 ? kMaxColorRenderTargets : 1;
    for (int32_t i = 0; i < targets; ++i)
    {
        const BlendTargetDesc& t = blend.targets[i];
        if ((t.srcAlpha != t.srcColor || t.dstAlpha != t.dstColor) && !caps.separateAlphaBlendSupported)
            return false;
        // Operation numbers fall into bands, each gated by a capability: 1 and 2 subtract, 3 and 4
        // min/max, 5 to 20 logical, 21 to 35 advanced.
        for (int32_t op : {int32_t(t.colorOp), int32_t(t.alphaOp)})
        {
            if ((op == 1 || op == 2) && !caps.blendSubtractSupported)
                return false;
            if ((op == 3 || op == 4) && !caps.blendMinMaxSupported)
                return false;
        }
        if (t.colorOp >= 5 && t.colorOp <= 20 && !caps.logicalBlendSupported)
            return false;
        // An advanced operation has to be the same for colour and alpha. Colour 21 with alpha 0 is
        // rejected even on a device that supports advanced blending.
        if (BlendOpIsAdvanced(t.alphaOp) && t.alphaOp != t.colorOp)
            return false;
        if (BlendOpIsAdvanced(t.colorOp) && (!caps.advancedBlendSupported || t.alphaOp != t.colorOp))
            return false;
    }
    return true;
}

// A null pass or a missing device is accepted and takes the same exit as a grab pass. The set-pass
// call is counted before the kind is looked at, so those calls are included whenever a device
// exists.
uint32_t RuntimePass::Apply(RuntimePass* pass, uint32_t stateKey, const ShaderPropertySheet* material,
                            const PassApplyContext& context, Shader* shader, void* grabCache, SubProgram** out)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
        device->CountSetPassCall();
    if (pass != nullptr && pass->m_Kind == kPassGrab && device != nullptr)
    {
        bool unnamed = false;
        const FastPropertyName name = GrabPassName(*pass, unnamed);
        // With a cache the grab goes through ApplyGrabFromCache, otherwise it is made directly.
        // grabCache arrives untyped and must really point to a GrabPassCache.
        if (grabCache != nullptr)
            ApplyGrabFromCache(name, context, *static_cast<GrabPassCache*>(grabCache));
        else
            GrabNow(name, unnamed, context);
    }
    if (pass == nullptr || pass->m_Kind != kPassNormal || device == nullptr)
    {
        // Grab and use passes draw nothing themselves.
        if (out != nullptr)
            std::fill(out, out + kShaderStageCount, nullptr);
        return 0xFFFFFFFFu;
    }
    const uint32_t mask = pass->m_State.SelectPrograms(context, material, shader, out);
    pass->m_State.ApplyState(*device, context, material, stateKey);
    return mask;
}

// Drops one reference per pass; passes that a clone or a borrowing subshader still holds live on.
RuntimeSubShader::~RuntimeSubShader()
{
    for (RuntimePass* pass : m_Passes)
        pass->Release();
}

// Takes over the caller's reference. A freshly built pass already carries it, but a borrowed pass
// needs AddRef first or it would be released once too often.
void RuntimeSubShader::AppendPass(RuntimePass* pass)
{
    m_Passes.push_back(pass);
    m_PassCount = static_cast<int32_t>(m_Passes.size());
}

// Keeps the stored pass order. One use pass that cannot be resolved makes the whole subshader
// null, whereas a normal pass refused by BuildNormal is just left out, so the result may hold no
// passes at all; pruning rejects that case.
RuntimeSubShader* RuntimeSubShader::Build(const SerializedSubShader& stored,
                                          const dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader)
{
    auto* sub = new RuntimeSubShader();
    for (const SerializedPass& storedPass : stored.m_Passes)
    {
        if (storedPass.m_Type == kSerializedPassNormal)
        {
            if (RuntimePass* pass = RuntimePass::BuildNormal(storedPass, shader))
                sub->AppendPass(pass);
        }
        else if (storedPass.m_Type == kSerializedPassGrab)
            sub->AppendPass(RuntimePass::BuildGrab(storedPass));
        else if (storedPass.m_Type == kSerializedPassUse)
        {
            const std::string useName = storedPass.m_UseName.c_str();
            // The last slash splits shader from pass, since shader names contain slashes
            // themselves: "A/B/SHADOW" means pass SHADOW of shader "A/B". A name with no slash, or
            // only a leading one, counts as unresolved.
            const size_t slash = useName.rfind('/');
            bool added = false;
            if (slash != std::string::npos && slash != 0)
            {
                const std::string shaderName = useName.substr(0, slash);
                const core::string passName(useName.substr(slash + 1).c_str());
                Shader* source = Shader::FindDependency(shaderName.c_str(),
                                                        const_cast<dynamic_array<PPtr<Shader>>&>(dependencies), baked);
                RuntimeShader* runtime = source != nullptr ? source->GetRuntime() : nullptr;
                if (runtime != nullptr && !runtime->m_SubShaders.empty())
                {
                    // Only the first subshader in the source's current list is searched. Each pass
                    // with the exact name is borrowed, so one use entry may add several.
                    for (RuntimePass* pass : runtime->m_SubShaders.front()->m_Passes)
                    {
                        if (pass->m_Name == passName)
                        {
                            pass->AddRef();
                            sub->AppendPass(pass);
                            added = true;
                        }
                    }
                }
            }
            if (!added)
            {
                // Deleting the partial subshader also releases the passes collected so far,
                // including borrowed ones.
                delete sub;
                return nullptr;
            }
        }
    }
    sub->m_Tags = stored.m_Tags.tags;
    sub->m_LOD = stored.m_LOD;
    sub->m_PassCount = static_cast<int32_t>(sub->m_Passes.size());
    return sub;
}

// Shares the passes and copies tags, LOD and shadow fields. The path mask, lit flags and custom
// queue keep their defaults until Analyse runs on the clone.
RuntimeSubShader* RuntimeSubShader::Clone(const RuntimeSubShader& source)
{
    auto* sub = new RuntimeSubShader();
    for (RuntimePass* pass : source.m_Passes)
    {
        pass->AddRef();
        sub->m_Passes.push_back(pass);
    }
    sub->m_PassCount = source.m_PassCount;
    sub->m_Tags = source.m_Tags;
    sub->m_LOD = source.m_LOD;
    sub->m_CastsShadows = source.m_CastsShadows;
    sub->m_ShadowCasterPass = source.m_ShadowCasterPass;
    return sub;
}

// Stores the first match, or -1 if there is none. The value is an index into m_Passes, so it goes
// stale whenever a pass is inserted or erased before it.
void RuntimeSubShader::ComputeShadowCasterIndex()
{
    m_ShadowCasterPass = -1;
    const ShaderTagIDs& ids = ShaderTagRegistry::FixedIDs();
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        if (m_Passes[i]->FindTag(ids.lightMode) == ids.shadowCaster)
        {
            m_ShadowCasterPass = static_cast<int32_t>(i);
            return;
        }
    }
}

// Works in two rounds: the first removes passes that cannot run and notes their light modes and
// paths, the second removes passes that depended on them. False means that the caller must discard
// the subshader, whose list may then be only partly pruned.
bool RuntimeSubShader::PruneUnsupportedPasses(const char* shaderName)
{
    const ShaderTagIDs& ids = ShaderTagRegistry::FixedIDs();
    if (!m_Passes.empty())
    {
        uint32_t removedModes = 0;
        uint32_t removedPaths = 0;
        bool removedAny = false;
        for (size_t i = 0; i < m_Passes.size();)
        {
            RuntimePass* pass = m_Passes[i];
            pass->DeriveLightMode();
            if (pass->IsSupported(shaderName))
            {
                ++i;
                continue;
            }
            const int32_t value = pass->FindTag(ids.lightMode);
            // An unsupported pass that is untagged or vertex-lit condemns the whole subshader;
            // with other light modes the rest may survive.
            if (!pass->HasTag(ids.lightMode) || value == ids.vertex || value == ids.vertexLM ||
                value == ids.vertexLMRGBM)
                return false;
            removedModes |= 1u << pass->m_LightMode;
            if (((0x14FEu >> pass->m_LightMode) & 1u) != 0)
                removedPaths |= 1u << kLightModeRenderPath[pass->m_LightMode];
            pass->Release();
            // The next pass moves into slot i, so i is not advanced after an erase.
            m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(i));
            removedAny = true;
        }
        if (removedAny)
        {
            // A render path loses all its passes when one of them cannot run.
            for (size_t i = 0; i < m_Passes.size();)
            {
                RuntimePass* pass = m_Passes[i];
                const uint32_t path = 1u << kLightModeRenderPath[pass->m_LightMode];
                // If a ForwardAdd pass (mode 5, path 2) was removed, removedPaths is 4 and
                // ForwardBase, also on path 2, goes too. A ShadowCaster maps to 6, a bit that
                // removedPaths never gets, so it goes only when another pass of its own mode was
                // removed.
                if ((removedPaths & path) != 0 || ((removedModes >> pass->m_LightMode) & 1u) != 0)
                {
                    pass->Release();
                    m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(i));
                }
                else
                    ++i;
            }
            m_PassCount = static_cast<int32_t>(m_Passes.size());
            // Erasing shifted the indices, so a shadow caster index found earlier has to be looked
            // up again.
            if (m_ShadowCasterPass != -1)
                ComputeShadowCasterIndex();
        }
        if (!m_Passes.empty())
            return true;
    }
    ConsolePrintf("WARNING: Shader ");
    ConsolePrintf("Unsupported: '%s' - All passes removed\n", shaderName);
    return false;
}

// Summarises the passes for path selection. It reads m_LightMode and m_PassFlags, so
// DeriveLightMode must have run on each pass first, as ResolveSubShaders does.
void RuntimeSubShader::Analyse(const char* shaderName, int32_t instanceID)
{
    const ShaderTagIDs& ids = ShaderTagRegistry::FixedIDs();
    m_PathMask = 0;
    m_ForwardAddShadows = false;
    m_LitPaths = false;
    bool hasAlways = false;
    for (RuntimePass* pass : m_Passes)
    {
        const int32_t mode = pass->m_LightMode;
        if (((0x14FEu >> mode) & 1u) != 0)
            m_PathMask |= 1 << kLightModeRenderPath[mode];
        if ((m_PathMask & (kPathVertex | kPathForward | kPathPrePass)) != 0)
            m_LitPaths = true;
        if (mode == kLightModeAlways)
            hasAlways = true;
        if (mode == kLightModeForwardBase && (pass->m_PassFlags & 2) != 0)
            m_OnlyDirectional = true;
        if (mode == kLightModeForwardAdd)
        {
            m_HasForwardAdd = true;
            // Additive light shadows are recorded if the pass carries the shadow support tag or if
            // a program of any stage has shadow variants.
            bool shadows = pass->HasTag(ids.shadowSupport);
            for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
            {
                const Program* program = pass->m_State.GetProgram(stage);
                shadows |= program != nullptr && program->HasShadowVariants();
            }
            if (shadows)
                m_ForwardAddShadows = true;
        }
    }
    // A subshader with Always passes and no pass tied to a path serves the vertex and forward
    // paths, mask 1 | 4 = 5. This comes after the loop, so such a subshader is not counted as lit.
    if (m_PathMask == 0 && hasAlways)
        m_PathMask = kPathVertex | kPathForward;
    ComputeShadowCasterIndex();
    if (RuntimeShaderTagIs(m_Tags, ids.forceNoShadowCasting, "true"))
        m_CastsShadows = false;
    // -1 means no queue of its own, which makes GetSubShaderQueue answer with the shader's queue.
    m_CustomQueue = -1;
    int32_t queue = -1;
    if (RuntimeShaderParseQueueTag(m_Tags, shaderName, instanceID, queue))
        m_CustomQueue = queue;
}

RuntimeShader::RuntimeShader() = default;

RuntimeShader::~RuntimeShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->UnrefAndDelete();
    PruneUnsupported();
    DestroyRemoved();
    // Subshaders have a single owner, this shader, even those cloned from a fallback; only the
    // passes inside them are shared.
    for (RuntimeSubShader* sub : m_SubShaders)
        delete sub;
}

// The order matters: default properties must exist before ResolveDependencies collects state
// property names against them, and own subshaders go in before the fallback's so that they win the
// in-order search. The result still needs ResolveSubShaders before its path table is meaningful.
RuntimeShader* RuntimeShader::Build(const SerializedShader& stored, const dynamic_array<PPtr<Shader>>& dependencies,
                                    bool baked, Shader* shader)
{
    auto* runtime = new RuntimeShader();
    const core::string& ownName = stored.m_Name;
    // A shader naming itself as fallback is stored as having none, so LinkFallback returns at
    // once.
    if (!(!stored.m_FallbackName.empty() && stored.m_FallbackName == ownName))
        runtime->m_FallbackName = stored.m_FallbackName;
    runtime->m_Name = stored.m_Name;
    runtime->m_CustomEditorName = stored.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : stored.m_Dependencies)
        runtime->m_Dependencies.emplace_back(dependency.from, dependency.to);

    auto* defaults = new ShaderPropertySheet();
    for (const SerializedProperty& property : stored.m_PropInfo.m_Props)
    {
        const FastPropertyName name(property.m_Name.c_str());
        const uint32_t gamma = (property.m_Flags & kSerializedPropertyGammaFlag) != 0 ? 1u : 0u;
        switch (property.m_Type)
        {
        case kSerializedPropertyColor:
            // Colours pass 1 here whatever their flags say, while vectors and floats follow the
            // stored gamma flag.
            defaults->SetVector(name, property.m_DefValue, 1);
            break;
        case kSerializedPropertyVector:
            defaults->SetVector(name, property.m_DefValue, gamma);
            break;
        case kSerializedPropertyFloat:
        case kSerializedPropertyRange:
            defaults->SetFloat(name, gamma, property.m_DefValue[0]);
            break;
        case kSerializedPropertyTexture:
        {
            TexturePropertyDeclaration declaration;
            declaration.m_TexDim = property.m_DefTexture.m_TexDim;
            declaration.m_DefaultName = property.m_DefTexture.m_DefaultName.c_str();
            defaults->AddTextureProperty(name, &declaration);
            break;
        }
        default:
            break;
        }
    }
    runtime->m_DefaultProperties = defaults;

    for (const SerializedSubShader& storedSub : stored.m_SubShaders)
    {
        // A subshader that could not be built is skipped, and the shader carries on with the
        // others.
        if (RuntimeSubShader* sub = RuntimeSubShader::Build(storedSub, dependencies, baked, shader))
            runtime->m_SubShaders.push_back(sub);
    }
    runtime->LinkFallback(dependencies, baked);
    runtime->ResolveDependencies(dependencies, baked);
    return runtime;
}

// Appends clones after the shader's own subshaders, so they are reached last. Clones already in
// the fallback's list are copied too, which flattens a chain of fallbacks. A missing fallback is
// only reported. Calling this twice would append the clones twice.
void RuntimeShader::LinkFallback(const dynamic_array<PPtr<Shader>>& dependencies, bool baked)
{
    if (m_FallbackName.empty())
        return;
    Shader* fallback =
        Shader::FindDependency(m_FallbackName.c_str(), const_cast<dynamic_array<PPtr<Shader>>&>(dependencies), baked);
    if (fallback == nullptr)
    {
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    RuntimeShader* runtime = fallback->GetRuntime();
    // Linking to itself would also append to the vector being iterated below and invalidate the
    // loop.
    if (runtime == nullptr || runtime == this)
    {
        ConsolePrintf("Shader '%s': failed to set fallback shader '%s'\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    for (const RuntimeSubShader* sub : runtime->m_SubShaders)
        m_SubShaders.push_back(RuntimeSubShader::Clone(*sub));
}

// Missing dependencies are reported but do not stop the shader. Pruning precedes the name
// collection so that removed passes contribute no property names.
void RuntimeShader::ResolveDependencies(const dynamic_array<PPtr<Shader>>& dependencies, bool baked)
{
    for (const auto& [from, to] : m_Dependencies)
    {
        if (Shader::FindDependency(to.c_str(), const_cast<dynamic_array<PPtr<Shader>>&>(dependencies), baked) ==
            nullptr)
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", m_Name.c_str(), from.c_str(),
                          to.c_str());
    }
    PruneUnsupported();
    DestroyRemoved();
    for (RuntimeSubShader* sub : m_SubShaders)
    {
        for (RuntimePass* pass : sub->m_Passes)
        {
            if (pass->m_Kind == kPassNormal)
                pass->m_State.CollectPropertyNames(m_DefaultProperties, m_StatePropertyNames);
        }
    }
}

// Walks backwards so that erasing leaves the indices still to be visited unchanged. Rejected
// subshaders are parked in m_Removed and stay allocated until DestroyRemoved.
void RuntimeShader::PruneUnsupported()
{
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (!m_SubShaders[i]->PruneUnsupportedPasses(m_Name.c_str()))
        {
            m_Removed.push_back(m_SubShaders[i]);
            m_SubShaders.erase(m_SubShaders.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void RuntimeShader::DestroyRemoved()
{
    for (RuntimeSubShader* sub : m_Removed)
        delete sub;
    m_Removed.clear();
}

// Fills entries 0 to 5 of the path table with a subshader index per render path, or -1, then sets
// the active subshader and takes the queue, projector and batching settings from it. Run it again
// after pruning or after a change of the LOD limit.
void RuntimeShader::ResolveSubShaders(const Shader* shader)
{
    const int32_t instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    const char* name = m_Name.c_str();
    m_LitPaths = 0;
    for (RuntimeSubShader* sub : m_SubShaders)
    {
        for (RuntimePass* pass : sub->m_Passes)
            pass->DeriveLightMode();
        sub->Analyse(name, instanceID);
        m_LitPaths |= sub->m_LitPaths ? 1 : 0;
    }
    // The shader's own limit replaces the global one, even when it is higher.
    const int32_t maximumLOD = m_PathTable[kMaximumLOD] != -1 ? m_PathTable[kMaximumLOD] : s_GlobalMaximumLOD;
    const ShaderTagIDs& ids = ShaderTagRegistry::FixedIDs();
    m_PathTable[kActiveSubShader] = -1;
    for (int32_t path = 0; path < 6; ++path)
    {
        m_PathTable[path] = -1;
        for (size_t i = 0; i < m_SubShaders.size(); ++i)
        {
            const RuntimeSubShader* sub = m_SubShaders[i];
            if (sub->m_Passes.empty() || sub->m_LOD > maximumLOD)
                continue;
            // A subshader without the tag suits any pipeline; one with the tag must match the
            // global value exactly.
            auto pipeline = sub->m_Tags.find(ids.renderPipeline);
            if (pipeline != sub->m_Tags.end() && ShaderTagRegistry::GetText(pipeline->second) != s_GlobalRenderPipeline)
                continue;
            // Set by the first subshader that passes the LOD and pipeline tests, whatever paths it
            // serves, so it can differ from the entries per path.
            if (m_PathTable[kActiveSubShader] == -1)
                m_PathTable[kActiveSubShader] = static_cast<int32_t>(i);
            if ((sub->m_PathMask >> path) & 1)
            {
                m_PathTable[path] = static_cast<int32_t>(i);
                break;
            }
        }
        // An earlier subshader on a lower path beats a later one on a higher path. If subshader 0
        // serves only vertex and subshader 1 only forward, entry 0 is 0 and entry 2 would be 1, so
        // entry 2 goes back to -1. One subshader serving both keeps both entries.
        if (path >= 2 && m_PathTable[path] != -1)
        {
            for (int32_t lower = 0; lower < path; ++lower)
            {
                if (m_PathTable[lower] != -1 && m_PathTable[lower] < m_PathTable[path])
                {
                    m_PathTable[path] = -1;
                    break;
                }
            }
        }
    }
    // When no subshader qualifies, the first still supplies tags and queue. With an empty list
    // this 0 refers to nothing, hence the early return below and the bounds check in FindTag.
    if (m_PathTable[kActiveSubShader] == -1)
        m_PathTable[kActiveSubShader] = 0;
    m_PathTable[kRenderQueue] = 2000;
    m_IgnoreProjector = 0;
    m_BatchingMode = 0;
    if (m_SubShaders.empty())
        return;
    const RuntimeSubShader* active = m_SubShaders[static_cast<size_t>(m_PathTable[kActiveSubShader])];
    int32_t queue = 2000;
    if (RuntimeShaderParseQueueTag(active->m_Tags, name, instanceID, queue))
        m_PathTable[kRenderQueue] = queue;
    m_IgnoreProjector = RuntimeShaderTagIs(active->m_Tags, ids.ignoreProjector, "true") ? 1 : 0;
    if (RuntimeShaderTagIs(active->m_Tags, ids.disableBatching, "true"))
        m_BatchingMode = 1;
    else if (RuntimeShaderTagIs(active->m_Tags, ids.disableBatching, "LodFading"))
        m_BatchingMode = 2;
}

// Returns the value ID, or 0 if the tag is absent. Without activeOnly the first subshader carrying
// the tag answers, even one that the LOD limit rules out.
int32_t RuntimeShader::FindTag(int32_t key, bool activeOnly) const
{
    if (activeOnly)
    {
        const int32_t active = m_PathTable[kActiveSubShader];
        if (active < 0 || static_cast<size_t>(active) >= m_SubShaders.size())
            return 0;
        auto it = m_SubShaders[static_cast<size_t>(active)]->m_Tags.find(key);
        return it != m_SubShaders[static_cast<size_t>(active)]->m_Tags.end() ? it->second : 0;
    }
    for (const RuntimeSubShader* sub : m_SubShaders)
    {
        auto it = sub->m_Tags.find(key);
        if (it != sub->m_Tags.end())
            return it->second;
    }
    return 0;
}

// An index out of range is allowed and gets the shader's queue, like a subshader without a queue
// of its own.
int32_t RuntimeShader::GetSubShaderQueue(int32_t index) const
{
    if (index >= 0 && static_cast<size_t>(index) < m_SubShaders.size() &&
        m_SubShaders[static_cast<size_t>(index)]->m_CustomQueue != -1)
        return m_SubShaders[static_cast<size_t>(index)]->m_CustomQueue;
    return m_PathTable[kRenderQueue];
}

// The caller owns the returned sheet, which is new on each call and empty when there are no
// defaults.
ShaderPropertySheet* RuntimeShader::CloneDefaultProperties() const
{
    return m_DefaultProperties != nullptr ? new ShaderPropertySheet(*m_DefaultProperties) : new ShaderPropertySheet();
}

// Covers the normal passes of every subshader, not just the active one, so choosing another
// subshader later needs no further call for the same key.
void RuntimeShader::EnsureStateSets(uint32_t key, const ShaderPropertySheet* material,
                                    const ShaderPropertySheet* global)
{
    for (RuntimeSubShader* sub : m_SubShaders)
    {
        for (RuntimePass* pass : sub->m_Passes)
        {
            if (pass->m_Kind == kPassNormal)
                pass->m_State.EnsureStateSet(key, material, global);
        }
    }
}
} // namespace ShaderLab
