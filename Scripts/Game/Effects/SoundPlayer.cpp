/*
 * Plays sounds by identifier on a growing set of reused audio sources. SoundPlayer finds the pool
 * for an identifier in a table that Awake fills from the configured array, and the pool starts an
 * idle voice or clones its prefab for a new one. New voices are parented under
 * SoundPlayer::get_Instance(), so Awake has to run before the first voice is made. The voice list
 * and the table are runtime state, created on first use when no constructor has done so.
 */
#include "Scripts/Game/Effects/SoundPlayer.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
// ---- SoundVoicePool ----

void SoundVoicePool::Ctor()
{
    voices = New<VoiceList>();
}

Ref<SoundVoicePool::VoiceList> SoundVoicePool::Voices()
{
    // A pool read from scene data has no list yet.
    if (voices.GetObject() == nullptr)
        voices = New<VoiceList>();
    return voices;
}

void SoundVoicePool::Play()
{
    Ref<VoiceList> list = Voices();
    for (Ref<VeltoEngine::AudioSource> voice : *list)
    {
        if (!voice->get_isPlaying())
        {
            voice->PlayNow();
            return;
        }
    }
    // Reached when the list is empty or every voice is busy. With maxVoices at 10, a tenth
    // overlapping sound gets a new voice, and an eleventh finds ten in the list and is dropped
    // without an error.
    AddVoice(true);
}

void SoundVoicePool::PlayWithPitch(float pitch)
{
    Ref<VoiceList> list = Voices();
    for (Ref<VeltoEngine::AudioSource> voice : *list)
    {
        if (!voice->get_isPlaying())
        {
            // Set on each start, because a reused voice still has the pitch of its last one.
            voice->set_pitch(pitch);
            voice->PlayNow();
            return;
        }
    }
    AddVoiceWithPitch(true, pitch);
}

Ref<VeltoEngine::AudioSource> SoundVoicePool::NewVoice()
{
    // Checked before the clone is made, so a full pool instantiates nothing; a maxVoices of 0 or
    // less keeps the pool silent.
    if (Voices()->get_Count() >= maxVoices)
        return nullptr;
    Ref<VeltoEngine::GameObject> clone = VeltoEngine::Object::Instantiate(prefab);
    Ref<VeltoEngine::AudioSource> voice =
        As<VeltoEngine::AudioSource>(clone->GetComponentInChildren(TypeOf<VeltoEngine::AudioSource>(), false));
    // A prefab without a source leaves the clone behind, unparented.
    voice->get_transform()->SetParent(SoundPlayer::get_Instance()->get_transform());
    return voice;
}

// With play false this adds an idle voice ahead of need, which a later Play can start without
// cloning.
void SoundVoicePool::AddVoice(bool play)
{
    Ref<VeltoEngine::AudioSource> voice = NewVoice();
    if (voice.GetObject() == nullptr)
        return;
    if (play)
        voice->PlayNow();
    // The field can be used directly here, since NewVoice has gone through Voices(), which creates
    // a missing list.
    voices->Add(voice);
}

void SoundVoicePool::AddVoiceWithPitch(bool play, float pitch)
{
    Ref<VeltoEngine::AudioSource> voice = NewVoice();
    if (voice.GetObject() == nullptr)
        return;
    voice->set_pitch(pitch);
    if (play)
        voice->PlayNow();
    voices->Add(voice);
}

void SoundVoicePool::StopAll()
{
    Ref<VoiceList> list = Voices();
    for (Ref<VeltoEngine::AudioSource> voice : *list)
        voice->Stop();
}

// Goes by creation order, not by start time. If voice 0 ended and was restarted after voice 1
// began, voice 0 is stopped first though its sound is the newer.
void SoundVoicePool::StopFirstPlaying()
{
    Ref<VoiceList> list = Voices();
    for (Ref<VeltoEngine::AudioSource> voice : *list)
    {
        if (voice->get_isPlaying())
        {
            voice->Stop();
            return;
        }
    }
}

void SoundVoicePool::DescribeClass(ambrel::ClassBuilder<SoundVoicePool>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&SoundVoicePool::Ctor>()
        .VELTO_FIELD(SoundVoicePool, prefab)
        .VELTO_FIELD(SoundVoicePool, soundId)
        .VELTO_FIELD(SoundVoicePool, maxVoices)
        .VELTO_FIELD(SoundVoicePool, voices, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(SoundVoicePool, Play)
        .VELTO_METHOD(SoundVoicePool, PlayWithPitch)
        .VELTO_METHOD(SoundVoicePool, AddVoice)
        .VELTO_METHOD(SoundVoicePool, AddVoiceWithPitch)
        .VELTO_METHOD(SoundVoicePool, StopAll)
        .VELTO_METHOD(SoundVoicePool, StopFirstPlaying);
}

// ---- SoundPlayer ----

void SoundPlayer::Ctor()
{
    poolById = New<PoolTable>();
}

Ref<SoundPlayer::PoolTable> SoundPlayer::Pools()
{
    if (poolById.GetObject() == nullptr)
        poolById = New<PoolTable>();
    return poolById;
}

void SoundPlayer::Awake()
{
    // Tested before the assignment below; afterwards the check would find this object itself.
    if (HasLiveInstance())
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    Statics<SoundPlayer>().Instance = Ref<SoundPlayer>(this);
    // The scene data gives an empty array where no pool is configured.
    if (pools.GetObject() == nullptr)
        return;
    Ref<PoolTable> table = Pools();
    // A duplicate identifier raises here and leaves the later pools out.
    for (Ref<SoundVoicePool> pool : *pools)
        table->Add(pool->soundId, pool);
}

void SoundPlayer::Play(int32_t soundId)
{
    // Both tests come before the lookup, so silence needs no pool and a disabled player raises
    // nothing for an unknown identifier.
    if (soundId == kSilentSoundId || !soundEnabled)
        return;
    Pools()->get_Item(soundId)->Play();
}

void SoundPlayer::PlayWithPitch(int32_t soundId, float pitch)
{
    if (soundId == kSilentSoundId || !soundEnabled)
        return;
    Pools()->get_Item(soundId)->PlayWithPitch(pitch);
}

// Not tied to soundEnabled, so a sound started before the switch was turned off can still be
// stopped.
void SoundPlayer::StopOne(int32_t soundId)
{
    Pools()->get_Item(soundId)->StopFirstPlaying();
}

void SoundPlayer::StopSound(int32_t soundId)
{
    Pools()->get_Item(soundId)->StopAll();
}

void SoundPlayer::StopAll()
{
    if (pools.GetObject() == nullptr)
        return;
    // The array, not the table: pools a duplicate left unregistered stop too.
    for (Ref<SoundVoicePool> pool : *pools)
        pool->StopAll();
}

void SoundPlayer::DescribeClass(ambrel::ClassBuilder<SoundPlayer>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Sound/SoundManager">)
        .Constructor<&SoundPlayer::Ctor>()
        .VELTO_FIELD(SoundPlayer, soundEnabled)
        .VELTO_FIELD(SoundPlayer, pools)
        .VELTO_FIELD(SoundPlayer, poolById, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(SoundPlayer, Play, kVirtual)
        .VELTO_METHOD(SoundPlayer, PlayWithPitch)
        .VELTO_METHOD(SoundPlayer, StopOne, kVirtual)
        .VELTO_METHOD(SoundPlayer, StopSound)
        .VELTO_METHOD(SoundPlayer, StopAll, kVirtual);
}
} // namespace tovanix
