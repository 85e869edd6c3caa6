#pragma once
// Real-time lights carried by a share of the particles: the decision at
// emission which new particles carry one (evenly spread or drawn), and pooled
// copies of a template Light's shared data that follow their particles'
// position, direction, colour, size and age, handed to the cameras' light
// culling at most maxLights at a time.
//
// PrepareUpdate and the culling run on the main thread; Update runs in the
// system's job and writes only nodes no camera holds (reference count 1).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/math/Random.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"

class Light;
class ParticleArrays;
class ParticleLightNode;
class SharedLightData;
struct CameraLight;
struct CameraVisibleLights;
class ParticleSystemMainSettings;
struct ParticleSystemModules;
struct ParticleSystemUpdateContext;

class LightsModule : public ParticleSystemModule
{
public:
    LightsModule();
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;
    // The settings' defaults, the template let go and the nodes freed for
    // reuse.
    void Reset();
    // ratio within [0, 1], the curves' constants at least 0, maxLights at
    // least 0.
    void Validate();
    // The generator from the seed and the carry to 0.
    void SeedRandom(const ParticleSystemMainSettings& settings);
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // The light bits of the particles [first, count), of which the emission
    // made `made`.
    void AssignLights(ParticleArrays& particles, size_t first, size_t made);

    // Main thread, before the job: holds the template's shared data;
    // another template frees the nodes. meshRenderer: the system's renderer
    // draws meshes (3D sizes then give the range by the cube root).
    void PrepareUpdate(bool meshRenderer);
    // The post pass: a node for every lit particle, in particle order.
    void Update(const ParticleSystemUpdateContext& context, const ParticleArrays& particles,
                const ParticleSystemModules& modules);
    // Light culling of one camera for one light type: the visible nodes,
    // at most maxLights (0: no limit), appended as camera lights (each
    // holding a reference).
    void CollectVisibleLights(const CameraVisibleLights& culling, int32_t lightType,
                              std::vector<CameraLight>& out) const;
    // Every node back to the free list.
    void ReleaseLights();
    // The template and every node let go.
    void DestroyLights();

    const std::vector<ParticleLightNode*>& LitNodes() const { return m_InUse; }
    size_t FreeNodeCount() const { return m_Free.size(); }

    float ratio;
    bool randomDistribution;
    PPtr<Light> light;
    bool color, range, intensity;
    MinMaxCurve rangeCurve, intensityCurve;
    int32_t maxLights;
    RandomState m_Random;
    float ratioCarry;

private:
    // Update's kernel: a node for every particle whose light bit is set,
    // reusing free nodes no camera holds.
    void BuildLights(const ParticleSystemUpdateContext& context, const ParticleArrays& particles,
                     const ParticleSystemModules& modules);

    SharedLightData* m_Template = nullptr;
    int32_t m_TemplateID = 0;
    bool m_MeshRenderer = false;
    std::vector<ParticleLightNode*> m_InUse, m_Free;
};

VELTO_STRUCT_SERIALIZE_TRAITS(LightsModule, "LightsModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LightsModule& module)
{
    module.Transfer(transfer);
}

extern template void LightsModule::Transfer(TypeTreeBuilder&);
extern template void LightsModule::Transfer(DirectBinaryRead&);
extern template void LightsModule::Transfer(SwappedBinaryRead&);
extern template void LightsModule::Transfer(DirectBinaryWrite&);
extern template void LightsModule::Transfer(TolerantBinaryRead&);
extern template void LightsModule::Transfer(IDRemapTransfer&);
