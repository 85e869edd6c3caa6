/*
 * Feeds the position, velocity and axes of a game object to the kit as its listener 0, and chains
 * that object's script filters into the manager's FX_IgnoreVol group. AddToManager links the
 * object into the manager's list, attaches the filters and sends a first set of attributes. After
 * that the manager calls both Update and FixedUpdate, and m_VelocityUpdateMode decides which of
 * the two sends. SendListenerAttributes keeps m_LastPosition from one send to the next, since
 * velocity is the difference between two sends. The function that registers the audio classes is
 * here as well.
 */
#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ReverbZoneComponent.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Transform.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(AudioListener, "AudioListener", "", 81, kClassFlagsNone,
                                            &AudioListener::InitializeClass, nullptr, nullptr)

namespace
{
// A unit direction, or zero when the transform squashes it to nothing (a
// zero scale), so the kit never sees NaN.
Vector3f AudioListenerDirection(const Transform& transform, const Vector3f& axis)
{
    // A scaled transform gives a vector that is not of unit length: (0, 0, 2) has length 2 and
    // comes back as (0, 0, 1).
    const Vector3f direction = transform.TransformDirection(axis);
    const float length = Magnitude(direction);
    // The test is negated so that a NaN length, for which the comparison is false, takes the zero
    // branch too.
    if (!(length > 1e-5f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return direction * (1.0f / length);
}
} // namespace

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode)
{
    // Readers get an identity matrix until the first SendListenerAttributes stores the real one.
    m_WorldToLocal.MakeIdentity();
}

AudioListener::~AudioListener()
{
    m_Node.Unlink();
}

void AudioListener::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
}

// The last position is set to the current one before SendListenerAttributes runs, so the first
// velocity is zero and not a jump from a stale position.
void AudioListener::AddToManager()
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddListener(this);
    AttachFilterDSPs();
    SendListenerAttributes();
}

namespace
{
// A component added beside an enabled listener may be a filter.
void AudioListenerOnDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    auto* listener = static_cast<AudioListener*>(receiver);
    // A listener that is not added yet needs nothing, because AddToManager attaches the filters
    // itself. For an added one the whole set is attached again, which AttachFilterDSPs allows for.
    if (listener->IsAddedToManager())
        listener->AttachFilterDSPs();
}
} // namespace

void AudioListener::InitializeClass()
{
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kOnDidAddComponent, &AudioListenerOnDidAddComponent,
                                         nullptr);
}

// Collects the DSPs in component order and then puts them one by one at the group's head, so of
// two filters the later component ends up at the head. Without a game object, a manager or the
// group it does nothing; ReloadSoundSystem calls it again once a new group exists.
void AudioListener::AttachFilterDSPs()
{
    GameObject* gameObject = GetGameObject();
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::ChannelGroup* group = manager != nullptr ? manager->GetFXIgnoreVolGroup() : nullptr;
    if (gameObject == nullptr || group == nullptr)
        return;
    // Script filters are the only filter components registered; each goes to
    // the head of the group that every effect-taking source passes through.
    std::vector<FMOD::DSP*> filters;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject->GetComponentAtIndex(i);
        if (!IsDerivedFrom<MonoBehaviour>(component))
            continue;
        if (FMOD::DSP* dsp = static_cast<MonoBehaviour*>(component)->GetOrCreateFilterDSP())
            filters.push_back(dsp);
    }
    for (FMOD::DSP* dsp : filters)
    {
        void* userData = nullptr;
        if (dsp->getUserData(&userData) == FMOD_OK && userData != nullptr &&
            static_cast<AudioCustomFilter*>(userData)->m_UsedBySource)
        {
            EngineLog("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like "
                      "lowpass are instantiated separately, the custom script DSP filter components may only be used "
                      "by either the AudioSource or AudioListener at a time. In this case it was attached to the "
                      "AudioListener first, so it remains connected to this.",
                      0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
            continue;
        }
        if (userData != nullptr)
            static_cast<AudioCustomFilter*>(userData)->m_UsedByListener = true;
        // An earlier call may have left the unit in a chain. Taking it out first keeps a repeated
        // attach from inserting it twice.
        FMOD_RESULT result = dsp->remove();
        if (result != FMOD_OK)
            AudioReportFMODError("Runtime/Audio/AudioListener", 166, "dsp->remove()", result);
        result = group->addDSP(dsp, nullptr);
        if (result != FMOD_OK)
            AudioReportFMODError("Runtime/Audio/AudioListener", 167,
                                 "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)", result);
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject->GetComponentAtIndex(i);
        if (!IsDerivedFrom<MonoBehaviour>(component))
            continue;
        if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(component)->GetAudioCustomFilter())
            filter->Release();
    }
}

void AudioListener::RemoveFromManager()
{
    m_Node.Unlink();
}

void AudioListener::Update()
{
    // Mode 0 means not chosen yet; the choice is made on the first tick and then kept. Only one of
    // Update and FixedUpdate sends, since sending from both would split one movement over two
    // different time steps.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = ChooseVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == AudioSource::kVelocityDynamic)
        SendListenerAttributes();
}

void AudioListener::FixedUpdate()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = ChooseVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == AudioSource::kVelocityFixed)
        SendListenerAttributes();
}

void AudioListener::SendListenerAttributes()
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = TimeManagerInstance();
    const float inverseDelta = time != nullptr ? time->GetActiveClock().inverseDeltaTime : 0.0f;
    // A move of 0.5 units in a step of 0.02 seconds has an inverse delta of 50 and gives 25 units
    // a second. Without a time manager the factor is 0 and so is the velocity.
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    const Vector3f up = AudioListenerDirection(*transform, Vector3f(0.0f, 1.0f, 0.0f));
    const Vector3f forward = AudioListenerDirection(*transform, Vector3f(0.0f, 0.0f, 1.0f));
    AudioManager* manager = GetAudioManagerPtr();
    // Without a running system only the kit call is skipped; the matrix, the velocity and the last
    // position stay current for the time it starts.
    if (FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr)
    {
        const FMOD_VECTOR pos{position.x, position.y, position.z};
        const FMOD_VECTOR vel{m_Velocity.x, m_Velocity.y, m_Velocity.z};
        const FMOD_VECTOR fwd{forward.x, forward.y, forward.z};
        const FMOD_VECTOR upv{up.x, up.y, up.z};
        system->set3DListenerAttributes(0, &pos, &vel, &fwd, &upv);
    }
    // Stored last, because the velocity above needs the position of the previous send.
    m_LastPosition = position;
}

template <typename TransferFunction>
void AudioListener::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(AudioListener)

void RegisterAudioClasses()
{
    AudioManager::RegisterClass();
    SampleClip::RegisterClass();
    AudioClip::RegisterClass();
    AudioBehaviour::RegisterClass();
    AudioSource::RegisterClass();
    AudioListener::RegisterClass();
    AudioMixer::RegisterClass();
    AudioMixerGroup::RegisterClass();
    ReverbZoneComponent::RegisterClass();
}
