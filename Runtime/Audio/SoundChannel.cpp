/*
 * Runs one voice from creation to its end, with or without a kit channel behind it. Setters store
 * into the buffer, then either mark the value pending or send it at once; SetFMODChannel later
 * attaches the kit channel, and ApplyBufferedParameters flushes the buffer before sending volume,
 * pitch and pause. The kit finds its way back through the user data record, whose owner is the
 * voice, so FMODChannelCallback can delete the voice when its channel ends. Stop relies on that
 * callback for a started voice and only marks one that has no channel yet.
 */
#include "Runtime/Audio/SoundChannel.h"

#include <algorithm>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr const char* kSoundChannelSource = "Runtime/Audio/sound/SoundChannel";

// Reports a failed kit call with the text the caller wrote; answers the result.
FMOD_RESULT SoundChannelReport(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        AudioReportFMODError(kSoundChannelSource, line, call, result);
    return result;
}
// This is an expression that yields the kit's result, so it works both as a statement and after
// return. __LINE__ expands where the macro is used, which is why the helper takes the line as an
// argument.
#define SOUND_CHANNEL_CALL(call, text) SoundChannelReport((call), __LINE__, text)
} // namespace

// The voice is allocated on its own and the returned SoundChannel only points at it weakly, so
// dropping the SoundChannel does not delete the voice. It goes through the END callback, the sound
// instance's destructor, or CreateChannel when the kit refuses to play it.
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused)
{
    auto* instance = NewObjectLabeled<SoundChannelInstance>(kMemAudio, __FILE__, __LINE__, handle, paused);
    return instance->GetChannel();
}

SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused)
    : m_SoundHandle(handle)
    , m_Paused(paused)
{
    // The callback compares this tag before it casts the owner back. The owner is stored as a
    // plain SoundChannelInstance pointer and must be cast from void* to exactly that type.
    m_UserData.tag = SoundUserDataTag(kSoundChannelUserDataString);
    m_UserData.owner = this;
    m_UserData.typeString = kSoundChannelUserDataString;
    m_Shared = AudioWeakCreate(this);
    // Without a manager the voice still works but is on no manager list; Unlink in the destructor
    // runs either way.
    if (SoundManager* manager = GetSoundManager())
        m_ManagerLink.AppendTo(manager->m_Channels);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // The owning source lets go of this voice (its handles read null after).
    if (AudioSource* source = m_AudioSource)
    {
        // Cleared before the call, so a Stop made from inside OnChannelDestroyed cannot notify the
        // source a second time.
        m_AudioSource = nullptr;
        source->OnChannelDestroyed(this);
    }
    // The voice leaves its lists before it gives up the sound handle. The instance's destructor
    // deletes whatever is still on its channel list, so a voice still linked there could be
    // deleted twice.
    m_InstanceLink.Unlink();
    m_PendingLink.Unlink();
    m_ManagerLink.Unlink();
    // Nulling the target makes each remaining SoundChannel read null. The block itself lives on
    // until the last of them drops it.
    m_Shared->target = nullptr;
    AudioWeakDrop(m_Shared);
    m_Shared = nullptr;
    m_SoundHandle.Release();
}

// Attaches the kit channel, or detaches it when given null, after which setters go back to marking
// values pending. CreateChannel passes a channel that was started paused, so everything set here
// takes effect before the voice is heard.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    // The user data goes in before the callback, because the callback reads it to find the voice;
    // in the other order an early event would find no record.
    SOUND_CHANNEL_CALL(channel->setUserData(&m_UserData), "m_FMODChannel->setUserData(&m_UserData)");
    SOUND_CHANNEL_CALL(channel->setCallback(&SoundChannelInstance::FMODChannelCallback),
                       "m_FMODChannel->setCallback(FMODChannelCallback)");
    // The base frequency has to be read before the buffer is applied, since UpdatePitch multiplies
    // by it and would otherwise use the default of 1.
    SOUND_CHANNEL_CALL(channel->getFrequency(&m_BaseFrequency), "m_FMODChannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

// Flushes the pending values, then sends volume, pitch and pause whether or not they changed,
// because those three have no pending bits. Pause goes last of the three: it may start the sound,
// which by then has its position, volume and pitch.
void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
    // The new voice may be real or virtual: the source's effects follow it.
    if (AudioSource* source = m_AudioSource)
        source->UpdateEffectActivity(false);
}

// The END callback deletes this voice inside the kit's stop: nothing of the
// voice is touched after that call.
void SoundChannelInstance::Stop()
{
    AudioCheckMainThread("void SoundChannelInstance::Stop()");
    if (m_FMODChannel == nullptr)
    {
        // A voice with no channel gets no END callback, so it stays allocated and on its lists
        // with this flag set. Whoever handles the pending list has to look at the flag before
        // playing it.
        m_StoppedBeforeStart = true;
        if (AudioSource* source = m_AudioSource)
        {
            // The link is cut before the source is told, so the destructor later finds no source
            // and does not report the same voice again.
            m_AudioSource = nullptr;
            source->OnChannelDestroyed(this);
        }
        return;
    }
    // The channel is copied to a local because the voice, and its member with it, may be gone by
    // the time stop returns.
    FMOD::Channel* channel = m_FMODChannel;
    SOUND_CHANNEL_CALL(channel->stop(), "m_FMODChannel->stop()");
}

// Retries a seek that the kit refused earlier. A failure here is not reported: the bit stays set
// and the next call tries again, until the kit accepts the position or a newer SetPositionPCM
// replaces it.
void SoundChannelInstance::Update()
{
    if (m_FMODChannel == nullptr || (m_Buffer.pendingB & kPendingPositionPCM) == 0)
        return;
    if (m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Buffer.pendingB &= static_cast<uint16_t>(~kPendingPositionPCM);
}

// Sends the stored source volume. Without a channel nothing is lost, as ApplyBufferedParameters
// calls this again once one is attached.
void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel == nullptr)
        return;
    const float mixVolume = m_SourceVolume;
    SOUND_CHANNEL_CALL(m_FMODChannel->setVolume(mixVolume), "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel == nullptr)
        return;
    // The kit wants an absolute frequency, so both factors scale the sound's own rate: a base of
    // 44100 with pitch 1.5 and doppler 1.0 gives 66150.
    SOUND_CHANNEL_CALL(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency),
                       "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)");
}

// Pushes m_Paused to the channel. It also releases the pause under which CreateChannel starts a
// sound, so a voice created with paused false becomes audible here.
void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel == nullptr)
        return;
    const bool paused = m_Paused;
    SOUND_CHANNEL_CALL(m_FMODChannel->setPaused(paused), "m_FMODChannel->setPaused(paused)");
}

// ---- Buffered setters: store; without a channel mark pending; else send ----

#define SOUND_CHANNEL_SET(wordA, bitsA, wordB, bitsB, call, text)                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (m_FMODChannel == nullptr)                                                                                  \
        {                                                                                                              \
            m_Buffer.pendingA |= static_cast<uint16_t>(bitsA);                                                         \
            m_Buffer.pendingB |= static_cast<uint16_t>((bitsB) | kPendingAny);                                         \
            return FMOD_OK;                                                                                            \
        }                                                                                                              \
        m_Buffer.pendingA &= static_cast<uint16_t>(~(bitsA));                                                          \
        m_Buffer.pendingB &= static_cast<uint16_t>(~(bitsB));                                                          \
        return SOUND_CHANNEL_CALL(call, text);                                                                         \
    } while (0)

// Either vector may be null, which leaves its buffered copy and its bit alone. SOUND_CHANNEL_SET
// returns from the method in both of its branches, so nothing placed after it would run. The A and
// B arguments are labels only; the macro does not use them.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR*, const FMOD_VECTOR*)");
    uint16_t bits = 0;
    if (pos != nullptr)
    {
        m_Buffer.position = *pos;
        bits |= kPendingPosition;
    }
    if (vel != nullptr)
    {
        m_Buffer.velocity = *vel;
        bits |= kPendingVelocity;
    }
    SOUND_CHANNEL_SET(A, bits, B, 0, m_FMODChannel->set3DAttributes(pos, vel),
                      "m_FMODChannel->set3DAttributes(pos, vel)");
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR*)");
    // A null orientation keeps the buffered vector; with a channel attached the null is passed on
    // to the kit as it is.
    if (orientation != nullptr)
        m_Buffer.coneOrientation = *orientation;
    SOUND_CHANNEL_SET(A, kPendingConeOrientation, B, 0, m_FMODChannel->set3DConeOrientation(orientation),
                      "m_FMODChannel->set3DConeOrientation(orientation)");
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float dopplerlevel)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float)");
    m_Buffer.dopplerLevel = dopplerlevel;
    SOUND_CHANNEL_SET(A, kPendingDopplerLevel, B, 0, m_FMODChannel->set3DDopplerLevel(dopplerlevel),
                      "m_FMODChannel->set3DDopplerLevel(dopplerlevel)");
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    // A live channel gets an ordered, non-negative pair: min 5 and max 3 are sent as 5 and 5, and
    // min -1 with max 0.5 as 0 and 0.5. Written this way, a NaN also falls to the lower bound,
    // because the comparison is false.
    const float minDist = minDistance > 0.0f ? minDistance : 0.0f;
    const float maxDist = maxDistance > minDist ? maxDistance : minDist;
    SOUND_CHANNEL_SET(A, kPendingMinDistance | kPendingMaxDistance, B, 0,
                      m_FMODChannel->set3DMinMaxDistance(minDist, maxDist),
                      "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_Buffer.panLevel = panlevel;
    // The value sent to a live channel is limited to 0 through 1, so 1.4 goes out as 1.0.
    SOUND_CHANNEL_SET(A, kPendingPanLevel, B, 0, m_FMODChannel->set3DPanLevel(std::clamp(panlevel, 0.0f, 1.0f)),
                      "m_FMODChannel->set3DPanLevel(panlevel)");
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_Buffer.spread = spread;
    // The angle sent to a live channel is limited to one full turn: 400 goes out as 360.
    SOUND_CHANNEL_SET(A, kPendingSpread, B, 0, m_FMODChannel->set3DSpread(std::clamp(spread, 0.0f, 360.0f)),
                      "m_FMODChannel->set3DSpread(spread)");
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup*)");
    // Only the pointer is stored and the voice does not own the group, so for a pending voice the
    // group has to exist until Apply hands it over.
    m_Buffer.channelGroup = group;
    SOUND_CHANNEL_SET(A, kPendingChannelGroup, B, 0, m_FMODChannel->setChannelGroup(group),
                      "m_FMODChannel->setChannelGroup(group)");
}

// Stores a 64-bit delay as two 32-bit halves, kept per delay type. These values are also what
// getDelay answers, as it does not ask the kit.
FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    // The type indexes arrays of four entries and is used as a shift count, so it is checked
    // before anything is stored.
    if (delaytype < 0 || delaytype > 3)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayhi[delaytype] = delayhi;
    m_Buffer.delaylo[delaytype] = delaylo;
    // Each type owns two bits of word B, one per half: type 1 gives bits 1 and 5 (0x22), type 3
    // gives bits 3 and 7 (0x88). Together the types fill bits 0 to 7, below the named constants of
    // that word.
    const uint16_t bits = static_cast<uint16_t>((1u << delaytype) | (1u << (4 + delaytype)));
    SOUND_CHANNEL_SET(A, 0, B, bits, m_FMODChannel->setDelay(delaytype, delayhi, delaylo),
                      "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_Buffer.mute = mute;
    SOUND_CHANNEL_SET(A, 0, B, kPendingMute, m_FMODChannel->setMute(mute), "m_FMODChannel->setMute(mute)");
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_Buffer.pan = pan;
    SOUND_CHANNEL_SET(A, 0, B, kPendingPan, m_FMODChannel->setPan(pan), "m_FMODChannel->setPan(pan)");
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_Buffer.priority = priority;
    SOUND_CHANNEL_SET(A, 0, B, kPendingPriority, m_FMODChannel->setPriority(priority),
                      "m_FMODChannel->setPriority(priority)");
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES*)");
    // A null pointer leaves the buffered copy unchanged, which getReverbProperties still uses as
    // its starting answer.
    if (reverbproperties != nullptr)
        m_Buffer.reverb = *reverbproperties;
    SOUND_CHANNEL_SET(A, 0, B, kPendingReverb, m_FMODChannel->setReverbProperties(reverbproperties),
                      "m_FMODChannel->setReverbProperties(reverbproperties)");
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Buffer.loop = loop;
    // Looping is a mode of the kit channel, so it is sent through setMode and not through a setter
    // of its own.
    SOUND_CHANNEL_SET(A, 0, B, kPendingLoop, m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF),
                      "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

// Does not use SOUND_CHANNEL_SET, because a seek can be refused for now and must then stay
// pending. It answers FMOD_OK in each case: a caller learns of other kit errors through the
// report, not through the result.
FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t samples)
{
    AudioCheckMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.positionPCM = samples;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.pendingB |= static_cast<uint16_t>(kPendingPositionPCM | kPendingAny);
        return FMOD_OK;
    }
    // The old request is dropped first, so that a successful seek is not repeated by Update.
    m_Buffer.pendingB &= static_cast<uint16_t>(~kPendingPositionPCM);
    const FMOD_RESULT result = m_FMODChannel->setPosition(samples, FMOD_TIMEUNIT_PCM);
    // The kit answers NOTREADY while it cannot seek yet, as with a stream that is still filling.
    // The position is kept and Update tries it again.
    if (result == FMOD_ERR_NOTREADY)
        m_Buffer.pendingB |= static_cast<uint16_t>(kPendingPositionPCM | kPendingAny);
    else
        SoundChannelReport(result, __LINE__, "result");
    return FMOD_OK;
}

// ---- Getters ----

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo)
{
    // The same range check as in setDelay, again because the type indexes the arrays. Either
    // output pointer may be null when the caller wants one half only.
    if (delaytype < 0 || delaytype > 3)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi != nullptr)
        *delayhi = m_Buffer.delayhi[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_Buffer.delaylo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *orientation = m_Buffer.coneOrientation;
    // The buffered orientation is already in the output, so a voice without a channel answers with
    // what was last set.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return SOUND_CHANNEL_CALL(m_FMODChannel->get3DConeOrientation(orientation),
                              "m_FMODChannel->get3DConeOrientation(orientation)");
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    if (reverbproperties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverbproperties = m_Buffer.reverb;
    // As with the cone orientation, the buffered copy is the answer until a channel exists.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return SOUND_CHANNEL_CALL(m_FMODChannel->getReverbProperties(reverbproperties),
                              "m_FMODChannel->getReverbProperties(reverbproperties)");
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    if (playing == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *playing = false;
    // A pending voice counts as not playing. Code that has to tell waiting from finished needs
    // IsPending, or a check that its SoundChannel is still valid.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return SOUND_CHANNEL_CALL(m_FMODChannel->isPlaying(playing), "m_FMODChannel->isPlaying(playing)");
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    if (isVirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isVirtual = true;
    // A voice with no channel makes no sound, so it is reported as virtual, and code that skips
    // work for virtual voices skips it too.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return SOUND_CHANNEL_CALL(m_FMODChannel->isVirtual(isVirtual), "m_FMODChannel->isVirtual(isVirtual)");
}

FMOD_RESULT SoundChannelInstance::GetPositionMS(unsigned int* positionMS)
{
    if (positionMS == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *positionMS = 0;
    // A pending voice reports 0 even when a start position has been set with SetPositionPCM.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    unsigned int* position_ms = positionMS;
    return SOUND_CHANNEL_CALL(m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS),
                              "m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS)");
}

// ---- Apply ----

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    // kPendingAny stands for both words, so one test skips the whole pass when nothing was set
    // before the channel came.
    if ((pendingB & kPendingAny) == 0 || channel == nullptr)
        return;
    // Cleared at the start so that the end of the pass can set it again for a refused position.
    pendingB &= static_cast<uint16_t>(~kPendingAny);
    // Tests and clears in one step. The bit is gone before the kit call is made, so a call that
    // fails is reported once and not repeated; only the position is put back.
    auto takeB = [this](uint16_t bit)
    {
        const bool pending = (pendingB & bit) != 0;
        pendingB &= static_cast<uint16_t>(~bit);
        return pending;
    };
    auto takeA = [this](uint16_t bit)
    {
        const bool pending = (pendingA & bit) != 0;
        pendingA &= static_cast<uint16_t>(~bit);
        return pending;
    };
    // Mute comes first, so a muted voice is silent before any other setting reaches the channel.
    if (takeB(kPendingMute))
        SOUND_CHANNEL_CALL(channel->setMute(mute), "channel->setMute(mute)");
    if (takeB(kPendingLoop))
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (takeB(kPendingPositionPCM))
    {
        const uint32_t position_pcm = positionPCM;
        const FMOD_RESULT result = channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM);
        // Only NOTREADY puts the bit back, for Update to retry. Any other failure is reported and
        // the request is dropped.
        if (result == FMOD_ERR_NOTREADY)
            pendingB |= static_cast<uint16_t>(kPendingPositionPCM);
        else
            SoundChannelReport(result, __LINE__, "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    }
    if (takeA(kPendingChannelGroup))
        SOUND_CHANNEL_CALL(channel->setChannelGroup(channelGroup), "channel->setChannelGroup(group)");
    if (takeB(kPendingPriority))
        SOUND_CHANNEL_CALL(channel->setPriority(priority), "channel->setPriority(priority)");
    if (takeB(kPendingReverb))
        SOUND_CHANNEL_CALL(channel->setReverbProperties(&reverb), "channel->setReverbProperties(&reverbproperties)");
    static const char* const kDelayTexts[4] = {
        "",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])",
    };
    for (int type = FMOD_DELAYTYPE_DSPCLOCK_START; type <= FMOD_DELAYTYPE_DSPCLOCK_PAUSE; ++type)
    {
        // Testing the low bit is enough, as setDelay sets both bits of a type together.
        if ((pendingB & (1u << type)) == 0)
            continue;
        // Clears the pair for this type: for type 2 these are bits 2 and 6 (0x44).
        pendingB &= static_cast<uint16_t>(~((1u << type) | (1u << (4 + type))));
        SoundChannelReport(channel->setDelay(static_cast<FMOD_DELAYTYPE>(type), delayhi[type], delaylo[type]), __LINE__,
                           kDelayTexts[type]);
    }
    if (takeB(kPendingPan))
        SOUND_CHANNEL_CALL(channel->setPan(pan), "channel->setPan(pan)");
    // Position and velocity travel in one kit call, so both bits are cleared together. A velocity
    // that was never set goes out as the zero vector it was initialised to.
    if ((pendingA & kPendingPosition) != 0)
    {
        pendingA &= static_cast<uint16_t>(~(kPendingPosition | kPendingVelocity));
        SOUND_CHANNEL_CALL(channel->set3DAttributes(&position, &velocity), "channel->set3DAttributes(&pos, &vel)");
    }
    if (takeA(kPendingConeOrientation))
        SOUND_CHANNEL_CALL(channel->set3DConeOrientation(&coneOrientation),
                           "channel->set3DConeOrientation(&orientation)");
    if (takeA(kPendingDopplerLevel))
        SOUND_CHANNEL_CALL(channel->set3DDopplerLevel(dopplerLevel), "channel->set3DDopplerLevel(dopplerlevel)");
    // setDistance bits come in pairs too: set3DMinMaxDistance marks both, so the minimum's bit
    // speaks for the two values.
    if ((pendingA & kPendingMinDistance) != 0)
    {
        pendingA &= static_cast<uint16_t>(~(kPendingMinDistance | kPendingMaxDistance));
        SOUND_CHANNEL_CALL(channel->set3DMinMaxDistance(minDistance, maxDistance),
                           "channel->set3DMinMaxDistance(minDist, maxDist)");
    }
    if (takeA(kPendingPanLevel))
        SOUND_CHANNEL_CALL(channel->set3DPanLevel(panLevel), "channel->set3DPanLevel(panlevel)");
    if (takeA(kPendingSpread))
        SOUND_CHANNEL_CALL(channel->set3DSpread(spread), "channel->set3DSpread(spread)");
    // A position still refused keeps the buffer marked for the next try.
    if ((pendingB & kPendingPositionPCM) != 0)
        pendingB |= static_cast<uint16_t>(kPendingAny);
}

// Called by the kit for events on a channel, including from inside Channel::stop. It handles two
// of them, the change between real and virtual and the end, and answers FMOD_OK whatever happens.
FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                      void* /*data1*/, void* /*data2*/)
{
    void* userData = nullptr;
    if (channel->getUserData(&userData) != FMOD_OK)
    {
        AudioReportFMODError(kSoundChannelSource, __LINE__, "fmodchannel->getUserData((void**)&userData)",
                             FMOD_ERR_INVALID_HANDLE);
        return FMOD_OK;
    }
    auto* record = static_cast<SoundUserDataGeneric*>(userData);
    // The record may be missing or belong to another kind of owner. The tag has to match before
    // the cast, or the owner would be read as the wrong type.
    if (record == nullptr || record->tag != SoundUserDataTag(kSoundChannelUserDataString) || record->owner == nullptr)
        return FMOD_OK;
    auto* self = static_cast<SoundChannelInstance*>(record->owner);
    // A voice that went virtual or real again switches its source's effects
    // off or on; so does one that ends.
    if (type == FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE)
    {
        if (AudioSource* source = self->m_AudioSource)
            source->UpdateEffectActivity(false);
        return FMOD_OK;
    }
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    if (AudioSource* source = self->m_AudioSource)
        source->UpdateEffectActivity(false);
    // The record is a member of the voice about to be deleted, so the channel must forget it
    // first; a later event then finds null and returns above.
    SOUND_CHANNEL_CALL(channel->setUserData(nullptr), "fmodchannel->setUserData(NULL)");
    SoundHandle::Instance* instance = self->m_SoundHandle.GetInstance();
    // Applies only to streams whose resource has a size.
    if (instance != nullptr && (instance->m_Mode & FMOD_CREATESTREAM) != 0 && instance->m_Resource.m_Size != 0)
    {
        // A finished stream is reopened by the clip's next play.
        SampleClip* clip = instance->m_Clip.Get();
        // The clip may be gone, or may already hold a different sound; its handle is released only
        // while it still refers to this instance. The voice keeps a handle of its own until it is
        // deleted below.
        if (clip != nullptr && clip->m_Sound.GetInstance() == instance)
            clip->m_Sound.Release();
    }
    // The destructor tells the source, empties the weak pointers and drops the sound handle, which
    // can leave the instance without users. Neither self nor instance may be used after this.
    DeleteLabeled(self, kMemAudio);
    return FMOD_OK;
}
