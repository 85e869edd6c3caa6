#pragma once
// ReverbZoneComponent: a reverb zone. While enabled it is on the audio
// manager's reverb-zone list and holds a kit reverb placed at its position
// with its minimum and maximum distance; each frame the reverb follows the
// zone. Its properties come from the preset table (27 rows); a preset past
// the table takes the zone's own values over the table's user row. The
// reverb goes when the zone is disabled or the sound system closes, and is
// made again after a restart. Main thread only.
#include <cstdint>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/WeakPtr.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/serialize/TransferField.h"

class ReverbZoneComponent : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(ReverbZoneComponent, Behaviour)
    VELTO_DECLARE_TRANSFERS()

public:
    // The stored data gives the zone no ID of its own; this one is ours,
    // chosen among the unused IDs below 1000.
    static constexpr int32_t kClassID = 167;
    static constexpr int32_t kPresetCount = 27;

    ReverbZoneComponent(MemoryLabel label, ObjectCreationMode mode);
    ~ReverbZoneComponent() override;

    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void Update() override;

    // Makes (when missing) and places the kit reverb; nothing while audio is
    // disabled or down.
    void CreateReverb();
    void ReleaseReverb();
    FMOD::Reverb* GetReverb() const { return m_FMODReverb; }
    // The kit properties of the preset (or of the zone's own values).
    FMOD_REVERB_PROPERTIES BuildProperties() const;

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_ReverbPreset = 1;
    int32_t m_Room = -1000;
    int32_t m_RoomHF = -100;
    int32_t m_RoomLF = 0;
    float m_DecayTime = 1.5f;
    float m_DecayHFRatio = 0.8f;
    int32_t m_Reflections = -2500;
    float m_ReflectionsDelay = 0.007f;
    int32_t m_Reverb = 200;
    float m_ReverbDelay = 0.011f;
    float m_HFReference = 5000.0f;
    float m_LFReference = 250.0f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;

    AudioListNode<ReverbZoneComponent> m_Node{this};

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void PlaceReverb();

    FMOD::Reverb* m_FMODReverb = nullptr;
};
