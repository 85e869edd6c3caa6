#pragma once
// The form in which a shader is rendered: subshaders tried in order, each a
// list of passes. A pass is normal (render state and stage programs), a grab
// pass or an unresolved use pass. Passes are reference counted because
// fallback clones and borrowed (UsePass) passes share them between subshaders
// and shaders.
//
// Building turns the stored form into these objects, links the fallback,
// resolves dependencies and removes what the device cannot run; resolving
// then picks the subshader per render path and the render queue.
//
// Threads: built, pruned and resolved on the loading or main thread before
// rendering sees the shader (or with rendering synchronised by the caller);
// Apply runs on the thread that draws. Pass reference counts are plain.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/shaders/RuntimeRenderState.h"

class Shader;
class ShaderPropertySheet;
struct SerializedShader;
struct SerializedSubShader;
struct SerializedPass;

namespace ShaderLab
{
enum LightModeIndex : int32_t
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrepassBase,
    kLightModePrepassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeMotionVectors,
    kLightModeNeverExecuted,
    kLightModeCount
};

// Render-path bit of each light mode; 6 = none.
extern const int32_t kLightModeRenderPath[kLightModeCount];

// The render paths a subshader serves, one bit per path (bit 6, no path, is
// never set).
enum RenderPathMask : int32_t
{
    kPathVertex = 1 << 0,
    kPathVertexLightmapped = 1 << 1,
    kPathForward = 1 << 2,
    kPathPrePass = 1 << 3,
    kPathDeferred = 1 << 4,
    kPathMotionVectors = 1 << 5,
};

enum PassKind : int32_t
{
    kPassNormal = 0,
    kPassUse = 1,
    kPassGrab = 2,
};

class RuntimePass
{
public:
    static RuntimePass* BuildNormal(const SerializedPass& stored, Shader* shader);
    static RuntimePass* BuildGrab(const SerializedPass& stored);
    // Applies the pass: programs and render state for a normal pass. Answers
    // the vertex program's channel mask, 0xFFFFFFFF for none or for grab and
    // use passes (out, when given, is then zeroed).
    static uint32_t Apply(RuntimePass* pass, uint32_t stateKey, const ShaderPropertySheet* material,
                          const PassApplyContext& context, Shader* shader, void* grabCache, SubProgram** out);

    void AddRef() { ++m_RefCount; }
    void Release();
    bool IsSupported(const char* shaderName) const;
    // The tag's value ID, 0 when absent.
    int32_t FindTag(int32_t key) const;
    bool HasTag(int32_t key) const { return m_Tags.count(key) != 0; }
    // Light mode index and pass flags from the tags.
    void DeriveLightMode();

    int32_t m_Kind = kPassNormal;
    int32_t m_RefCount = 1;
    core::string m_Name;
    RuntimeRenderState m_State;
    int32_t m_LightMode = kLightModeAlways;
    int32_t m_PassFlags = 0;
    std::map<int32_t, int32_t> m_Tags;
    FastPropertyName m_GrabTextureName;
    std::vector<int32_t> m_ApplyNames;
    bool m_HasInstancingVariant = false;

private:
    RuntimePass() = default;
    ~RuntimePass() = default;
};

class RuntimeSubShader
{
public:
    RuntimeSubShader() = default;
    ~RuntimeSubShader();
    RuntimeSubShader(const RuntimeSubShader&) = delete;
    RuntimeSubShader& operator=(const RuntimeSubShader&) = delete;

    // Null when a use pass borrowed nothing.
    static RuntimeSubShader* Build(const SerializedSubShader& stored, const dynamic_array<PPtr<Shader>>& dependencies,
                                   bool baked, Shader* shader);
    static RuntimeSubShader* Clone(const RuntimeSubShader& source);

    // False when the subshader must go (see the pruning rules).
    bool PruneUnsupportedPasses(const char* shaderName);
    void Analyse(const char* shaderName, int32_t instanceID);
    void ComputeShadowCasterIndex();
    void AppendPass(RuntimePass* pass);

    std::vector<RuntimePass*> m_Passes;
    int32_t m_PassCount = 0;
    std::map<int32_t, int32_t> m_Tags;
    int32_t m_LOD = 0;
    int32_t m_PathMask = 0; // RenderPathMask bits
    bool m_HasForwardAdd = false;
    bool m_OnlyDirectional = false;
    bool m_ForwardAddShadows = false;
    bool m_LitPaths = false;
    bool m_CastsShadows = true;
    int32_t m_ShadowCasterPass = -1;
    int32_t m_CustomQueue = -1;
};

class RuntimeShader
{
public:
    enum PathTableEntry : int32_t
    {
        kActiveSubShader = 6,
        kRenderQueue = 7,
        kMaximumLOD = 8,
    };

    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    static RuntimeShader* Build(const SerializedShader& stored, const dynamic_array<PPtr<Shader>>& dependencies,
                                bool baked, Shader* shader);
    void LinkFallback(const dynamic_array<PPtr<Shader>>& dependencies, bool baked);
    void ResolveDependencies(const dynamic_array<PPtr<Shader>>& dependencies, bool baked);
    void PruneUnsupported();
    void DestroyRemoved();
    void ResolveSubShaders(const Shader* shader);
    int32_t FindTag(int32_t key, bool activeOnly) const;
    int32_t GetSubShaderQueue(int32_t index) const;
    ShaderPropertySheet* CloneDefaultProperties() const;
    void EnsureStateSets(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

    int32_t GetActiveSubShaderIndex() const { return m_PathTable[kActiveSubShader]; }
    int32_t GetRenderQueue() const { return m_PathTable[kRenderQueue]; }

    std::vector<RuntimeSubShader*> m_SubShaders;
    std::vector<RuntimeSubShader*> m_Removed;
    int32_t m_PathTable[9] = {-1, -1, -1, -1, -1, -1, 0, 2000, -1};
    int32_t m_IgnoreProjector = 0;
    int32_t m_BatchingMode = 0;
    int32_t m_LitPaths = 0;
    std::vector<FastPropertyName> m_StatePropertyNames;
    ShaderPropertySheet* m_DefaultProperties = nullptr;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<std::pair<core::string, core::string>> m_Dependencies;
};

// "Geometry+1" → 2001, "Transparent" → 3000; false for unknown names and for
// numbers that leave int32.
bool ParseRenderQueue(const char* text, int32_t& value);

// xxHash32 (seed 0x8F37154B) of the pass's address, the 32 keyword bytes and,
// per stage whose program has a usable variant for the keywords, the values of
// that variant's parameters in the device's value-stream layout (looked up in
// material, then the context's global sheet). Equal hashes mean draws of the
// pass that the same constants serve.
uint32_t ComputePassConstantsHash(const RuntimePass* pass, const KeywordBitSet& keywords,
                                  const ShaderPropertySheet* material, const PassApplyContext& context);

// The global maximum LOD (largest int32 until set) and render-pipeline value.
int32_t GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int32_t lod);
} // namespace ShaderLab
