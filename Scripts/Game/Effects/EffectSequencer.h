#pragma once
// A designer's short audio-visual sequence kept in scene data: each step
// fires or stops particles, plays a sound at a random volume and pitch,
// switches objects or behaviours, sends a message, re-parents, plays a
// legacy clip or an animator state, or sets a local rotation. A step waits
// its own delay after the previous one (the engine's delayed invoke of
// RunStep on this component, so nothing runs between steps), may repeat,
// and a step can restart the sequence (a loop). Steps whose delay is 0 run
// in order in the same frame, as one loop rather than nested calls; a step
// that would rerun at once for ever (a negative repeat with no delay) runs
// once per delayed-call pass instead. Main thread only.
//
// Play and Stop reach the step's particle system and the systems below it;
// Stop only ends emission, so live particles run out. Emit fires this system
// alone. A step whose particle system, audio source or behaviour is missing,
// or whose target has no legacy animation or animator for a clip or state
// step, raises NullReferenceException and schedules nothing further.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
enum SequenceStepKind : int32_t
{
    kStepEmit = 0,
    kStepPlayParticles = 1,
    kStepPlaySound = 2,
    kStepSetActive = 3,
    kStepSendMessage = 4,
    kStepSetParent = 5,
    kStepPlayAnimation = 6,
    kStepPlayAnimatorState = 7,
    kStepStopParticles = 8,
    kStepSetLocalRotation = 9,
    kStepSetBehaviourEnabled = 10,
};

class SequenceStep : public System::Object
{
public:
    int32_t kind = kStepEmit;
    Ref<VeltoEngine::AudioSource> audioSource;
    Ref<VeltoEngine::ParticleSystem> particles;
    Ref<VeltoEngine::GameObject> target;
    Ref<VeltoEngine::GameObject> newParent;
    Ref<System::String> message;
    Ref<System::String> animationName;
    Ref<System::String> targetTag;
    Ref<System::String> animatorState;
    Ref<Array<int32_t>> messageArgs;
    int32_t findByTag = 0;
    int32_t emitCount = 0;
    // 0 on, 1 off, other values toggle.
    int32_t mode = 0;
    int32_t repeat = 0;
    float delay = 0.0f;
    float volumeMin = 0.5f;
    float volumeMax = 1.0f;
    float pitchMin = 1.0f;
    float pitchMax = 1.0f;
    float crossFadeTime = 0.0f;
    VeltoEngine::Vector3 localEuler{};
    Ref<VeltoEngine::Behaviour> behaviour;

    void Ctor();
    // A copy of other that owns its own messageArgs (null other raises
    // NullReferenceException).
    void CtorCopy(Ref<SequenceStep> other);

    static void DescribeClass(ambrel::ClassBuilder<SequenceStep>& c);
};

class EffectSequencer : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kRunStepMethod = "RunStep";

    Ref<Array<SequenceStep>> steps;
    bool playOnStart = true;
    int32_t stepIndex = 0;
    bool restartRequested = false;

    void Start();
    void Restart();
    void RunStep();

    static void DescribeClass(ambrel::ClassBuilder<EffectSequencer>& c);

private:
    void Perform(Ref<SequenceStep> step);
    void SendStepMessage(Ref<SequenceStep> step);
    void ScheduleRun(float delay);
};
} // namespace tovanix
