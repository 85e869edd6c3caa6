#pragma once
// Animation of particle-system settings by name: the 228 animatable
// properties of the modules and three main settings ("InitialModule.
// startSize.scalar", "EmissionModule.m_Bursts.Array.data[3].maxCount",
// "looping"), each bound by the CRC-32 of its name. One bindings class per
// module (the sub-emitter module has none) registers its properties and reads
// and writes them as floats; ParticleSystemPropertyBinding serves them to the
// animation system as custom binding type 27.
//
// Reads never wait; every module write first completes the system's update
// job and the frame's shared particle work. Writes are not validated.
#include <cstdint>
#include <vector>

#include "Runtime/objects/IAnimationBinding.h"

class ParticleSystem;
class IParticleSystemModulePropertyBindings;

struct ParticlePropertyEntry
{
    uint32_t nameHash;
    const IParticleSystemModulePropertyBindings* bindings;
    // The bool or float pseudo class.
    const RuntimeClassInfo* valueType;
    uint32_t propertyIndex;
};

class IParticleSystemModulePropertyBindings
{
public:
    virtual void RegisterProperties(std::vector<ParticlePropertyEntry>& table) const = 0;
    // 0 for an index the class does not have.
    virtual float GetValue(ParticleSystem& system, uint32_t index) const = 0;
    // Nothing for an index the class does not have.
    virtual void SetValue(ParticleSystem& system, uint32_t index, float value) const = 0;

protected:
    ~IParticleSystemModulePropertyBindings() = default;
};

#define VELTO_DECLARE_PARTICLE_BINDINGS(Module)                                                                        \
    class Module##PropertyBindings final : public IParticleSystemModulePropertyBindings                                \
    {                                                                                                                  \
    public:                                                                                                            \
        void RegisterProperties(std::vector<ParticlePropertyEntry>& table) const override;                             \
        float GetValue(ParticleSystem& system, uint32_t index) const override;                                         \
        void SetValue(ParticleSystem& system, uint32_t index, float value) const override;                             \
    };
VELTO_DECLARE_PARTICLE_BINDINGS(ClampVelocityModule)
VELTO_DECLARE_PARTICLE_BINDINGS(CollisionModule)
VELTO_DECLARE_PARTICLE_BINDINGS(ColorBySpeedModule)
VELTO_DECLARE_PARTICLE_BINDINGS(ColorModule)
VELTO_DECLARE_PARTICLE_BINDINGS(CustomDataModule)
VELTO_DECLARE_PARTICLE_BINDINGS(ExternalForcesModule)
VELTO_DECLARE_PARTICLE_BINDINGS(EmissionModule)
VELTO_DECLARE_PARTICLE_BINDINGS(ForceModule)
VELTO_DECLARE_PARTICLE_BINDINGS(InheritVelocityModule)
VELTO_DECLARE_PARTICLE_BINDINGS(InitialModule)
VELTO_DECLARE_PARTICLE_BINDINGS(LightsModule)
VELTO_DECLARE_PARTICLE_BINDINGS(NoiseModule)
VELTO_DECLARE_PARTICLE_BINDINGS(RotationBySpeedModule)
VELTO_DECLARE_PARTICLE_BINDINGS(RotationModule)
VELTO_DECLARE_PARTICLE_BINDINGS(ShapeModule)
VELTO_DECLARE_PARTICLE_BINDINGS(SizeBySpeedModule)
VELTO_DECLARE_PARTICLE_BINDINGS(SizeModule)
VELTO_DECLARE_PARTICLE_BINDINGS(TrailModule)
VELTO_DECLARE_PARTICLE_BINDINGS(TriggerModule)
VELTO_DECLARE_PARTICLE_BINDINGS(UVModule)
VELTO_DECLARE_PARTICLE_BINDINGS(VelocityModule)
#undef VELTO_DECLARE_PARTICLE_BINDINGS

class ParticleSystemPropertyBinding final : public IAnimationBinding
{
public:
    static constexpr uint8_t kCustomType = 27;

    // Registers every class's properties and sorts the table by hash as
    // signed numbers.
    ParticleSystemPropertyBinding();

    const std::vector<ParticlePropertyEntry>& Table() const { return m_Table; }
    // The entry of an exact hash, or null.
    const ParticlePropertyEntry* FindEntry(uint32_t hash) const;

    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const override;
    int32_t GetPPtrValue(const CurveTarget& target) const override;
    // The hash goes into out.attribute even for a name not in the table.
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override;
    // Keeps the hash as the bound index; null for an object-reference curve
    // or a hash not in the table.
    const RuntimeClassInfo* BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;

private:
    std::vector<ParticlePropertyEntry> m_Table;
    ClampVelocityModulePropertyBindings m_ClampVelocity;
    CollisionModulePropertyBindings m_Collision;
    ColorBySpeedModulePropertyBindings m_ColorBySpeed;
    ColorModulePropertyBindings m_Color;
    CustomDataModulePropertyBindings m_CustomData;
    ExternalForcesModulePropertyBindings m_ExternalForces;
    EmissionModulePropertyBindings m_Emission;
    ForceModulePropertyBindings m_Force;
    InheritVelocityModulePropertyBindings m_InheritVelocity;
    InitialModulePropertyBindings m_Initial;
    LightsModulePropertyBindings m_Lights;
    NoiseModulePropertyBindings m_Noise;
    RotationBySpeedModulePropertyBindings m_RotationBySpeed;
    RotationModulePropertyBindings m_Rotation;
    ShapeModulePropertyBindings m_Shape;
    SizeBySpeedModulePropertyBindings m_SizeBySpeed;
    SizeModulePropertyBindings m_Size;
    TrailModulePropertyBindings m_Trail;
    TriggerModulePropertyBindings m_Trigger;
    UVModulePropertyBindings m_UV;
    VelocityModulePropertyBindings m_Velocity;
};

// The one binding, made on first use.
const ParticleSystemPropertyBinding& GetParticleSystemPropertyBinding();
