// Stored audio sources, listeners, mixers and reverb zones: the input is one
// option byte, then (for the tolerant reader) a stored type tree in the flat
// form with its length in four bytes, then the object's data. Bit 0 of the
// option byte picks the other byte order, bit 1 the tolerant reader (older
// source layouts are upgraded there), bit 2 a listener instead of a source,
// bit 3 a mixer (its graph's constant is laid out from what read), bit 4 a
// reverb zone (its kit properties are made). What read is then checked and
// evaluated as the 3D step uses it, without a sound system.
#include <cstdint>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ReverbZoneComponent.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzUseSource(AudioSource& source)
{
    source.CheckConsistency();
    for (const float distance : {0.0f, 0.5f, 1.0f, 10.0f, 1000.0f})
        (void)source.EvaluateRolloff(distance);
    (void)source.GetAttenuation();
    (void)AudioSource::ReverbRoomForMix(
        source.reverbZoneMixCustomCurve.GetKeyCount() > 0 ? source.reverbZoneMixCustomCurve.GetKey(0).value : 0.0f);
    source.SetPitch(source.GetPitch());
    source.SetMaxDistance(source.GetMaxDistance());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses();
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    if ((stored.Options() & 8) != 0)
    {
        auto* mixer = static_cast<AudioMixer*>(
            Object::Produce(AudioMixer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*mixer);
        mixer->CheckConsistency();
        (void)mixer->BuildConstant();
        (void)mixer->GetSuspendThresholdPower();
        DestroyObject(mixer);
    }
    else if ((stored.Options() & 16) != 0)
    {
        auto* zone = static_cast<ReverbZoneComponent*>(
            Object::Produce(ReverbZoneComponent::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*zone);
        zone->CheckConsistency();
        (void)zone->BuildProperties();
        DestroyObject(zone);
    }
    else if ((stored.Options() & 4) != 0)
    {
        auto* listener = static_cast<AudioListener*>(
            Object::Produce(AudioListener::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*listener);
        DestroyObject(listener);
    }
    else
    {
        auto* source = static_cast<AudioSource*>(
            Object::Produce(AudioSource::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        source->Reset();
        stored.ReadInto(*source);
        FuzzUseSource(*source);
        DestroyObject(source);
    }
    return 0;
}
