#pragma once
// Material: a shader paired with saved property values, keywords and flags.
//
// The authored state (shader reference, saved properties, keyword string,
// flags) is serialized with the object. What drawing needs lives in a
// reference-counted SharedMaterialData: the resolved shader, the runtime
// property sheet (the shader's defaults overlaid with the saved values), the
// keyword bits and the cached state key. Render-side holders keep references;
// a material copies its shared data before any change while others hold it.
//
// Threads: materials change on the main thread; holders of shared data read
// it from any thread.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/VeltoPropertySheet.h"

class Shader;
class ShaderPropertySheet;
class Texture;
namespace ShaderLab
{
class RuntimePass;
}

class SharedMaterialData : public ThreadSharedObject
{
public:
    enum Flags : uint8_t
    {
        kBuilt = 1,
        kInstancingVariants = 2,
        kVariantDirty = 4,
    };

    SharedMaterialData();
    SharedMaterialData(const SharedMaterialData& other);

    Shader* shader = nullptr;
    ShaderPropertySheet* properties = nullptr;
    KeywordBitSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKey = 0;
    uint8_t flags = 0;
    int32_t owner = 0;
    std::vector<int32_t> disabledPasses;
    // Sorted by tag ID.
    std::vector<std::pair<int32_t, int32_t>> tagOverrides;

protected:
    ~SharedMaterialData() override;
};

class Material : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Material, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 21;
    static constexpr int32_t kVersion = 6;

    Material(MemoryLabel label, ObjectCreationMode mode);
    ~Material() override;

    static Material* CreateWithShader(Shader* shader, uint32_t hideFlags);
    // The renderer's own copy of material (the default material for null),
    // made once per renderer and named "<source> (Instance)".
    static Material* InstantiateForRenderer(Material* material, Object* renderer, bool quiet);
    static Material* GetDefaultMaterial();
    // Every material whose shared shader is shader (null: none) switches to
    // the error shader.
    static void ReplaceDestroyedShader(Shader* shader);
    // Forgets the builtin materials (class clean-up and tests).
    static void ForgetBuiltinMaterials();

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;

    Shader* GetShader() const;
    void SetShader(Shader* shader);
    void CopySettingsFrom(const Material& source);

    void RebuildPropertySheet();
    void ResolveShaderVariant();
    void UnshareData();
    // One reference added; null when nothing can be built.
    SharedMaterialData* AcquireSharedData();
    const SharedMaterialData* PeekSharedData() const { return m_SharedData; }
    void ClearPropertySheet();

    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    void SetVector(FastPropertyName name, const float value[4]);
    void SetTexture(FastPropertyName name, Texture* texture);
    float GetFloat(FastPropertyName name);
    ColorRGBAf GetColor(FastPropertyName name);
    bool HasProperty(FastPropertyName name);

    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    void SetTagOverride(int32_t tag, int32_t value);
    int32_t GetTagOverride(int32_t tag) const;

    // Applies pass passIndex of the subshader (-1: the active one) of the
    // resolved or error shader. Answers the vertex channel mask, 0xFFFFFFFF
    // for none.
    uint32_t ApplyPass(int32_t passIndex, PassApplyContext& context, int32_t subShaderIndex = -1);
    uint32_t ApplyPassObject(ShaderLab::RuntimePass* pass, PassApplyContext& context, Shader* shader);
    int32_t GetPassCount();

    // Standard CRC-32 of the shader's ID, the keyword bits and every saved
    // entry in key order.
    uint32_t ComputeCRC() const;

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_InstanceOwner = 0;
    VeltoPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;

private:
    void EnsureSharedData();
    void OnShaderChanged();
    void OnPropertyChanged(FastPropertyName name);
    void UpdateKeywords();
    void ParseKeywordsIntoShared();

    SharedMaterialData* m_SharedData = nullptr;
};
