// Stored audio sources and listeners: the input is one option byte, then (for
// the tolerant reader) a stored type tree in the flat form with its length in
// four bytes, then the object's data. Bit 0 of the option byte picks the other
// byte order, bit 1 the tolerant reader (older source layouts are upgraded
// there), bit 2 a listener instead of a source. What read is then checked and
// evaluated as the 3D step uses it, without a sound system.
#include <cstdint>

#include "Runtime/Audio/AudioSource.h"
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
    if ((stored.Options() & 4) != 0)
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
