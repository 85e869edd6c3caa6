/*
 * Gives a game object a positioned reverb in the FMOD system, with its sound taken from a preset
 * table or from the zone's own stored values. Joining the manager lists the zone and creates the
 * reverb handle, each update moves that handle to the object's transform, and leaving the manager
 * or being destroyed releases it. The handle is the shared state: null means there is no reverb at
 * present, and placing or releasing then does nothing. Position and distances are sent again on
 * each update, while the sound properties are sent only when CreateReverb runs.
 */
#include "Runtime/Audio/ReverbZoneComponent.h"

#include <cmath>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/transform/Transform.h"

VELTO_IMPLEMENT_OBJECT_CLASS(ReverbZoneComponent, "ReverbZoneComponent", "", ReverbZoneComponent::kClassID,
                             kClassFlagsNone)

namespace
{
// One preset's character: room and high-frequency room levels and the late
// reverb's level (millibels), decay time (s) and its high-frequency ratio,
// early reflections level and delay, reverb delay, diffusion and density (%).
struct ReverbPreset
{
    // A millibel is a hundredth of a decibel, so -1000 here is -10 dB and -10000 is -100 dB.
    int32_t room, roomHF;
    float decayTime, decayHFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay, diffusion, density;
};

// The 27 presets, then the user row a zone's own values start from.
constexpr ReverbPreset kReverbPresets[ReverbZoneComponent::kPresetCount + 1] = {
    {-10000, -10000, 1.0f, 1.0f, -10000, 0.0f, -10000, 0.0f, 0.0f, 0.0f},     // off
    {-1000, -100, 1.5f, 0.8f, -2500, 0.007f, 200, 0.011f, 100.0f, 100.0f},    // generic
    {-1000, -6000, 0.2f, 0.1f, -1200, 0.001f, 200, 0.002f, 100.0f, 100.0f},   // padded cell
    {-1000, -450, 0.4f, 0.8f, -1650, 0.002f, 50, 0.003f, 100.0f, 100.0f},     // room
    {-1000, -1200, 1.5f, 0.5f, -400, 0.007f, 1000, 0.011f, 100.0f, 60.0f},    // bathroom
    {-1000, -6000, 0.5f, 0.1f, -1400, 0.003f, -1100, 0.004f, 100.0f, 100.0f}, // living room
    {-1000, -300, 2.3f, 0.6f, -700, 0.012f, 80, 0.017f, 100.0f, 100.0f},      // stone room
    {-1000, -480, 4.3f, 0.6f, -1100, 0.020f, -300, 0.030f, 100.0f, 100.0f},   // auditorium
    {-1000, -500, 3.9f, 0.7f, -1200, 0.020f, -50, 0.029f, 100.0f, 100.0f},    // concert hall
    {-1000, 0, 2.9f, 1.3f, -600, 0.015f, -300, 0.022f, 100.0f, 100.0f},       // cave
    {-1000, -700, 7.2f, 0.3f, -1150, 0.020f, -250, 0.030f, 100.0f, 100.0f},   // arena
    {-1000, -1000, 10.0f, 0.2f, -600, 0.020f, 200, 0.030f, 100.0f, 100.0f},   // hangar
    {-1000, -4000, 0.3f, 0.1f, -1800, 0.002f, -1600, 0.030f, 100.0f, 100.0f}, // carpeted hallway
    {-1000, -300, 1.5f, 0.6f, -2200, 0.007f, 400, 0.011f, 100.0f, 100.0f},    // hallway
    {-1000, -240, 2.7f, 0.8f, -1200, 0.013f, 250, 0.020f, 100.0f, 100.0f},    // stone corridor
    {-1000, -270, 1.5f, 0.9f, -1200, 0.007f, -250, 0.011f, 100.0f, 100.0f},   // alley
    {-1000, -3300, 1.5f, 0.5f, -2500, 0.160f, -250, 0.088f, 80.0f, 100.0f},   // forest
    {-1000, -800, 1.5f, 0.7f, -2250, 0.007f, -1700, 0.011f, 50.0f, 100.0f},   // city
    {-1000, -2500, 1.5f, 0.2f, -2800, 0.300f, -1400, 0.100f, 30.0f, 100.0f},  // mountains
    {-1000, -1000, 1.5f, 0.8f, -10000, 0.060f, 500, 0.025f, 100.0f, 100.0f},  // quarry
    {-1000, -2000, 1.5f, 0.5f, -2450, 0.180f, -1900, 0.100f, 20.0f, 100.0f},  // plain
    {-1000, 0, 1.6f, 1.5f, -1350, 0.008f, -1150, 0.012f, 100.0f, 100.0f},     // parking lot
    {-1000, -1000, 2.8f, 0.2f, 400, 0.014f, 1000, 0.021f, 80.0f, 60.0f},      // sewer pipe
    {-1000, -4000, 1.5f, 0.1f, -450, 0.007f, 1700, 0.011f, 100.0f, 100.0f},   // under water
    {-1000, 0, 8.4f, 1.4f, -100, 0.002f, 1100, 0.030f, 50.0f, 100.0f},        // drugged
    {-1000, -400, 17.2f, 0.6f, -1700, 0.020f, -700, 0.030f, 60.0f, 100.0f},   // dizzy
    {-1000, -150, 7.5f, 0.9f, -1000, 0.020f, 600, 0.030f, 50.0f, 100.0f},     // psychotic
    {-1000, -100, 1.5f, 0.8f, -2500, 0.007f, 200, 0.011f, 100.0f, 100.0f},    // user
};

FMOD_VECTOR ReverbZoneVector(const Vector3f& value)
{
    return {value.x, value.y, value.z};
}

// The kit error of a zone's reverb call, in the module's format.
void ReportReverbFailure(FMOD_RESULT result, int line, const char* call)
{
    // A failure is logged and nothing more: the caller carries on with its next step.
    if (result != FMOD_OK)
        EngineLogFormat(__FILE__, line, kLogModeError, "%s(%d) : Error executing %s (%s)",
                        "Runtime/Audio/AudioReverbZone", line, call, FMOD_ErrorString(result));
}
// A macro rather than a function, so that the log carries the line and source text of the failing
// call. The call is evaluated exactly once.
#define REVERB_CHECK(call) ReportReverbFailure((call), __LINE__, #call)

float ReverbClamp(float value, float low, float high)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // up at the low bound. A plain value < low would let it through.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}
} // namespace

ReverbZoneComponent::ReverbZoneComponent(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

// Frees nothing itself; the reverb handle has to be released before this point, by
// RemoveFromManager or CleanupBeforeDestroy.
ReverbZoneComponent::~ReverbZoneComponent() = default;

// One body serves every transfer type it is instantiated with, so a field's name and position in
// the sequence are the same for all of them.
template <typename TransferFunction>
void ReverbZoneComponent::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferAlign(transfer);
    TransferField(transfer, "m_MinDistance", m_MinDistance);
    TransferField(transfer, "m_MaxDistance", m_MaxDistance);
    TransferField(transfer, "m_ReverbPreset", m_ReverbPreset);
    TransferField(transfer, "m_Room", m_Room);
    TransferField(transfer, "m_RoomHF", m_RoomHF);
    TransferField(transfer, "m_RoomLF", m_RoomLF);
    TransferField(transfer, "m_DecayTime", m_DecayTime);
    TransferField(transfer, "m_DecayHFRatio", m_DecayHFRatio);
    TransferField(transfer, "m_Reflections", m_Reflections);
    TransferField(transfer, "m_ReflectionsDelay", m_ReflectionsDelay);
    TransferField(transfer, "m_Reverb", m_Reverb);
    TransferField(transfer, "m_ReverbDelay", m_ReverbDelay);
    TransferField(transfer, "m_HFReference", m_HFReference);
    TransferField(transfer, "m_LFReference", m_LFReference);
    TransferField(transfer, "m_Diffusion", m_Diffusion);
    TransferField(transfer, "m_Density", m_Density);
}

VELTO_IMPLEMENT_TRANSFERS(ReverbZoneComponent)

void ReverbZoneComponent::CheckConsistency()
{
    // The minimum is settled first because it is the lower bound for the maximum. A pair of 50 and
    // 20 becomes 50 and 50; a minimum of 2000000 drops to 1000000 and pulls the maximum to the
    // same value.
    m_MinDistance = ReverbClamp(m_MinDistance, 0.0f, 1e6f);
    m_MaxDistance = ReverbClamp(m_MaxDistance, m_MinDistance, 1e6f);
    // Negative presets fall back to row 0, off. Numbers past the end of the presets are left
    // alone, since BuildProperties reads them as a request for the zone's own values.
    if (m_ReverbPreset < 0)
        m_ReverbPreset = 0;
}

FMOD_REVERB_PROPERTIES ReverbZoneComponent::BuildProperties() const
{
    // A number outside the presets selects the zone's own values. The test also keeps the table
    // index in bounds, because such a number is replaced by kPresetCount, the last row. Preset 2,
    // for example, gives room -1000, high-frequency room -6000 and a decay of 0.2 s.
    const bool own = m_ReverbPreset < 0 || m_ReverbPreset >= kPresetCount;
    const ReverbPreset& row = kReverbPresets[own ? kPresetCount : m_ReverbPreset];
    FMOD_REVERB_PROPERTIES properties{};
    properties.Instance = 0;
    // Own values are passed with environment -1, so they are not labelled as one of the numbered
    // presets.
    properties.Environment = own ? -1 : m_ReverbPreset;
    properties.EnvDiffusion = 1.0f;
    properties.Room = row.room;
    properties.RoomHF = row.roomHF;
    properties.RoomLF = 0;
    properties.DecayTime = row.decayTime;
    properties.DecayHFRatio = row.decayHFRatio;
    properties.DecayLFRatio = 1.0f;
    properties.Reflections = row.reflections;
    properties.ReflectionsDelay = row.reflectionsDelay;
    properties.Reverb = row.reverb;
    properties.ReverbDelay = row.reverbDelay;
    properties.ModulationTime = 0.25f;
    properties.ModulationDepth = 0.0f;
    properties.HFReference = 5000.0f;
    properties.LFReference = 250.0f;
    properties.Diffusion = row.diffusion;
    properties.Density = row.density;
    // Replaces what was taken from the row, plus the low-frequency room level and the two
    // reference frequencies, which the table doesn't hold. Environment diffusion, the
    // low-frequency decay ratio and modulation keep the constants above in both cases.
    if (own)
    {
        properties.Room = m_Room;
        properties.RoomHF = m_RoomHF;
        properties.RoomLF = m_RoomLF;
        properties.DecayTime = m_DecayTime;
        properties.DecayHFRatio = m_DecayHFRatio;
        properties.Reflections = m_Reflections;
        properties.ReflectionsDelay = m_ReflectionsDelay;
        properties.Reverb = m_Reverb;
        properties.ReverbDelay = m_ReverbDelay;
        properties.HFReference = m_HFReference;
        properties.LFReference = m_LFReference;
        properties.Diffusion = m_Diffusion;
        properties.Density = m_Density;
    }
    return properties;
}

void ReverbZoneComponent::PlaceReverb()
{
    // The handle is null while sound is disabled or after a failed creation, yet Update still
    // calls this every time.
    if (m_FMODReverb == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    // Without a game object or transform the reverb is placed at the origin.
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const FMOD_VECTOR position =
        ReverbZoneVector(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f));
    REVERB_CHECK(m_FMODReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance));
}

void ReverbZoneComponent::CreateReverb()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    FMOD::System* system = manager->GetFMODSystem();
    // An existing handle is kept, so calling this again reactivates the reverb and resends its
    // position and properties without creating a second one.
    if (m_FMODReverb == nullptr)
    {
        const FMOD_RESULT result = system->createReverb(&m_FMODReverb);
        if (result != FMOD_OK)
        {
            // Null is what the other methods test for, so a failed creation must leave the handle
            // null.
            m_FMODReverb = nullptr;
            EngineLog(FMOD_ErrorString(result), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return;
        }
    }
    REVERB_CHECK(m_FMODReverb->setActive(true));
    manager->RerouteSFXReverb();
    PlaceReverb();
    const FMOD_REVERB_PROPERTIES properties = BuildProperties();
    REVERB_CHECK(m_FMODReverb->setProperties(&properties));
    // Comes last so that the kit processes the new position and properties now, not at its next
    // regular update.
    REVERB_CHECK(system->update());
}

void ReverbZoneComponent::ReleaseReverb()
{
    if (m_FMODReverb == nullptr)
        return;
    REVERB_CHECK(m_FMODReverb->release());
    // Makes a second release do nothing and lets CreateReverb build a fresh handle later.
    m_FMODReverb = nullptr;
}

void ReverbZoneComponent::Update()
{
    PlaceReverb();
}

void ReverbZoneComponent::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // The zone is listed even if CreateReverb then returns early because sound is disabled or
    // there is no system.
    manager->AddReverbZone(this);
    CreateReverb();
}

void ReverbZoneComponent::RemoveFromManager()
{
    ReleaseReverb();
    m_Node.Unlink();
}

void ReverbZoneComponent::CleanupBeforeDestroy()
{
    // Repeats the steps of RemoveFromManager; if that has already run, the handle is null and
    // nothing is released twice.
    ReleaseReverb();
    m_Node.Unlink();
    Super::CleanupBeforeDestroy();
}
