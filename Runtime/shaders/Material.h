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
class Matrix4x4f;
class ObjectReferenceMapping;
namespace ShaderLab
{
class RuntimePass;
class SubProgram;
} // namespace ShaderLab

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

    // Applies the pass with these keywords ORed into the context's (restored
    // afterwards) and this data's sheet and state key; never changes the data,
    // so a render thread may call it on data it holds. out receives the chosen
    // variant per stage when given.
    uint32_t ApplyPass(PassApplyContext& context, Shader* drawShader, ShaderLab::RuntimePass* pass, void* grabCache,
                       ShaderLab::SubProgram** out) const;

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
    // A new material with source's name, shader, saved values (merged into
    // the shader's defaults) and settings.
    static Material* CreateCopy(const Material& source, uint32_t hideFlags);
    // The renderer's own copy of material (the default material for null),
    // made once per renderer and named "<source> (Instance)".
    static Material* InstantiateForRenderer(Material* material, Object* renderer, bool quiet);
    static Material* GetDefaultMaterial();
    // A material without shader for empty material slots, made when engine
    // graphics start and forgotten at class clean-up; null before.
    static Material* GetPlaceholderMaterial();
    // "Hidden/Internal-StencilWrite", else the error shader; made on first use.
    static Material* GetStencilWriteMaterial();
    // The class's start-up and clean-up callbacks.
    static void InitializeClass();
    static void CleanupClass();
    // Clears the runtime sheet of every loaded material (a graphics reset);
    // each rebuilds on its next use.
    static void ClearAllPropertySheets();
    // Every material whose shared shader is shader (null: none) switches to
    // the error shader.
    static void ReplaceDestroyedShader(Shader* shader);
    // Every built material that names shader but was built against another
    // (the error shader, as when a material activates before the shader read
    // with it is registered, e.g. both in one scene file) rebuilds with it.
    static void RebuildForActivatedShader(Shader* shader);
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
    // The same without building: null unless built and not dirty.
    SharedMaterialData* AcquireSharedDataIfReady();
    const SharedMaterialData* PeekSharedData() const { return m_SharedData; }
    void ClearPropertySheet();

    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    void SetVector(FastPropertyName name, const float value[4]);
    void SetColorComponent(FastPropertyName name, int32_t index, float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetFloatArray(FastPropertyName name, const float* values, int32_t count);
    // count four-float vectors.
    void SetVectorArray(FastPropertyName name, const float* values, int32_t count);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureScaleOffset(FastPropertyName name, const float scale[2], const float offset[2]);
    // index 0, 1 scale x, y; 2, 3 offset x, y.
    void SetTextureScaleOffsetComponent(FastPropertyName name, int32_t index, float value);
    // The saved texture; null without an entry.
    Texture* GetTexture(FastPropertyName name) const;
    // Scale x, y and offset x, y: the runtime sheet's, else the saved ones,
    // else (1, 1, 0, 0).
    void GetTextureScaleOffset(FastPropertyName name, float out[4]);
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
    // Marks the shader and every saved texture reachable for the unused-asset
    // collection.
    void MarkReferences(ObjectReferenceMapping& mapping) const;

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_InstanceOwner = 0;
    VeltoPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;

private:
    bool IsBuilt() const { return m_SharedData != nullptr && (m_SharedData->flags & SharedMaterialData::kBuilt) != 0; }
    // Rebuilds when not built, then copies on write: what every setter does first.
    void PrepareForChange();
    void EnsureSharedData();
    void OnShaderChanged();
    void OnPropertyChanged(FastPropertyName name);
    void UpdateKeywords();
    void ParseKeywordsIntoShared();

    SharedMaterialData* m_SharedData = nullptr;
};
