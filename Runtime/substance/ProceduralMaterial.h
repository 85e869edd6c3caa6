#pragma once
// ProceduralMaterial: a Material whose textures the procedural-texture kit
// computes from a package and a list of inputs. The generation state lives in
// a ProceduralMaterialData record that each link or generation request copies
// into a job for the worker. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/shaders/Material.h"
#include "Runtime/substance/SubstanceJob.h"

class ProceduralTexture;

// The package asset: the compiled package bytes its materials link from,
// shared with them through one SubstancePackageData.
class SubstanceArchive : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 185002;
    SubstanceArchive(MemoryLabel label, ObjectCreationMode mode);
    ~SubstanceArchive() override;
    void SetPackageBytes(const std::vector<uint8_t>& bytes);
    SubstancePackageData* GetPackageData() const { return m_Package; }

private:
    // The stored form: the name, then the package bytes ("m_PackageData",
    // padded to 4). Reading makes a new package record from them.
    SubstancePackageData* m_Package = nullptr;
};

class ProceduralMaterial : public Material
{
    VELTO_DECLARE_OBJECT_CLASS(ProceduralMaterial, Material)
    VELTO_DECLARE_TRANSFERS()

public:
    // Outside every class ID the engine registers.
    static constexpr int32_t kClassID = 185000;

    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;

    void Rebuild();
    void ResolveReferences();
    void ResolveAlphaSources();
    void ReleaseLinkedSubstance();
    // Script-facing entries raise a script exception when frozen; internal
    // callers pass raise false and get false after a logged error instead.
    bool CheckNotFrozen(const char* operation, bool raise);
    static void TakeJobResult(SubstanceJob* job);
    void UpdateAnimation(float time);
    void SetInputValue(const char* name, const float value[4], int32_t textureID);
    void OnResultsApplied();
    void ReleaseImageInputPixels();
    void ReplaceTextureReferences(int32_t oldTextureID, Texture* texture);

    bool IsBroken() const { return (m_Data.flags & kSubstanceBroken) != 0; }
    bool IsReadable() const { return (m_Data.flags & kSubstanceReadable) != 0; }
    bool IsFrozen() const { return (m_Data.flags & kSubstanceFrozen) != 0; }
    void DecrementOutstandingRequests() { --m_OutstandingRequests; }
    void IncrementOutstandingRequests() { ++m_OutstandingRequests; }
    int32_t OutstandingRequests() const { return m_OutstandingRequests; }
    void SetOutstandingRequests(int32_t count) { m_OutstandingRequests = count; }

    ProceduralMaterialData& Data() { return m_Data; }
    const ProceduralMaterialData& Data() const { return m_Data; }
    void MarkAllInputsDirty();

    PPtr<SubstanceArchive> m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;

protected:
    // A renderer's own copy keeps the package, inputs and textures.
    Material* CloneForRendererInstance() override;

private:
    int32_t m_OutstandingRequests = 0;
    ProceduralMaterialData m_Data;
};

// Registers the three classes (the builds that load procedural materials).
void RegisterProceduralMaterialClasses();

ProceduralMaterial* CloneProceduralMaterial(ProceduralMaterial& source);
void InitializeClone(ProceduralMaterial& material, bool rename);
void ClampSubstanceInputValue(const SubstanceInput& input, float values[4]);
