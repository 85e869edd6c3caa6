/*
 * Writes starting inputs for the stored audio object target. For the current layouts it produces
 * an object, changes some fields and hands it to ObjectReadSeed with the option bits that make the
 * target read the same class back. The two older source layouts are described by hand instead:
 * OlderLayoutSeed derives both the type tree and the data from one field list. Objects are
 * destroyed once their seed is written.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <functional>
#include <string>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ReverbZoneComponent.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
namespace
{
// The tolerant form of an older stored layout: the fields the write function
// transfers, under a "Base" root of the given version.
template <typename TFields>
void OlderLayoutSeed(const char* target, const std::string& name, const char* typeName, int32_t version, TFields fields)
{
    TypeTree old;
    {
        TypeTreeBuilder builder(old, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", typeName, nullptr, 0);
        builder.SetFieldVersion(version);
        // The same generic callable runs here on the tree builder and below on the binary writer,
        // so tree and bytes hold the same fields in the same order. If they differed, a reader
        // walking the bytes by the tree would lose its place.
        fields(builder);
        builder.EndField();
    }
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { fields(transfer); });
    // Option 2 sets bit 1 alone: the tolerant reader, the machine's byte order, and a source as
    // the object.
    WriteSeed(target, name, TolerantForm(2, old, bytes));
}
} // namespace

// An audio source away from its defaults with keys on every curve, a
// listener, and the two older source layouts the tolerant reader upgrades.
void AudioObjectSeeds()
{
    FuzzRegisterObjectClasses();
    auto* source = static_cast<AudioSource*>(
        Object::Produce(AudioSource::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->m_Volume = 0.5f;
    source->MinDistance = 2.0f;
    source->MaxDistance = 50.0f;
    source->rolloffMode = AudioSource::kRolloffCustom;
    source->rolloffCustomCurve.InsertKey(Keyframe(0.5f, 0.25f));
    source->spreadCustomCurve.InsertKey(Keyframe(0.5f, 0.5f));
    ObjectReadSeed(*source, 0, "source", "audio_objects");
    DestroyObject(source);
    auto* listener = static_cast<AudioListener*>(
        Object::Produce(AudioListener::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The option value must match the class written, because the target creates its object from
    // it: 0 a source, 4 a listener, 8 a mixer, 16 a reverb zone.
    ObjectReadSeed(*listener, 4, "listener", "audio_objects");
    DestroyObject(listener);
    auto* mixer = static_cast<AudioMixer*>(
        Object::Produce(AudioMixer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The groups land at positions 0, 1 and 2 with parents -1, 0 and 1, so each parent value is
    // below the group's own position. Adding 2 gives the distinct, nonzero ids 1, 2 and 3, and
    // only the last group is solo.
    for (int32_t parent : {-1, 0, 1})
    {
        AudioMixerGroupData& group = mixer->m_Groups.emplace_back();
        group.m_Name = parent < 0 ? "Master" : "Group";
        group.m_GroupID.data[0] = static_cast<uint32_t>(parent + 2);
        group.m_Parent = parent;
        group.m_Volume = -6.0f;
        group.m_Pitch = 1.5f;
        group.m_Solo = parent == 1;
    }
    ObjectReadSeed(*mixer, 8, "mixer", "audio_objects");
    DestroyObject(mixer);
    auto* zone = static_cast<ReverbZoneComponent*>(
        Object::Produce(ReverbZoneComponent::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    zone->m_ReverbPreset = ReverbZoneComponent::kPresetCount;
    ObjectReadSeed(*zone, 16, "reverb-zone", "audio_objects");
    DestroyObject(zone);

    float maxDistance = 500.0f;
    AnimationCurve distanceCurve;
    // The key's time is 250 against a MaxDistance of 500, half of it, while the current layout's
    // source above has its key at 0.5.
    distanceCurve.InsertKey(Keyframe(250.0f, 0.5f));
    OlderLayoutSeed("audio_objects", "source-version2-tolerant", "AudioSource", 2,
                    [&](auto& transfer)
                    {
                        TransferField(transfer, "MaxDistance", maxDistance);
                        TransferField(transfer, "rolloffCustomCurve", distanceCurve);
                    });
    float volume = 1.0f, minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
    OlderLayoutSeed("audio_objects", "source-version1-tolerant", "AudioSource", 1,
                    [&](auto& transfer)
                    {
                        TransferField(transfer, "m_Volume", volume);
                        TransferField(transfer, "m_MinVolume", minVolume);
                        TransferField(transfer, "m_MaxVolume", maxVolume);
                        TransferField(transfer, "m_RolloffFactor", rolloffFactor);
                    });
}
} // namespace fuzzseeds
