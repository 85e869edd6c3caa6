#pragma once
// The test world of script components: the object model with the transform
// module, the real scripting interface image "VeltoEngine.dll" (plus the few
// engine classes the bridge calls by name), a game image "Assembly - Game.dll"
// with the test scripts below, a MonoManager over both, a delayed-call manager,
// a fake game clock and the player loop's script slots filled the way the
// player's start-up will fill them.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/objects/GameObject.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/NetworkValues.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameScripts
{
// Every test script appends "Class.Method" here.
std::vector<std::string>& ScriptLog();

// Records its life cycle and per-frame calls.
class Recorder : public VeltoEngine::MonoBehaviour
{
public:
    void Awake() { ScriptLog().push_back("Awake"); }
    void OnEnable() { ScriptLog().push_back("OnEnable"); }
    void Start() { ScriptLog().push_back("Start"); }
    void FixedUpdate() { ScriptLog().push_back("FixedUpdate"); }
    void Update() { ScriptLog().push_back("Update"); }
    void LateUpdate() { ScriptLog().push_back("LateUpdate"); }
    void OnDisable() { ScriptLog().push_back("OnDisable"); }
    void OnDestroy() { ScriptLog().push_back("OnDestroy"); }
};

// Disables itself in OnEnable.
class SelfDisabler : public Recorder
{
public:
    void OnEnable()
    {
        ScriptLog().push_back("OnEnable");
        set_enabled(false);
    }
};

// Throws in Awake.
class AwakeThrower : public Recorder
{
public:
    void Awake();
};

// Throws in Update (the bound per-frame call).
class UpdateThrower : public VeltoEngine::MonoBehaviour
{
public:
    void Update();
};

// An Update whose result needs boxing, so it cannot be bound and takes the
// general call path.
class BoxedUpdater : public VeltoEngine::MonoBehaviour
{
public:
    int32_t Update();
};

// Counts Update calls without logging (the allocation test).
class QuietUpdater : public VeltoEngine::MonoBehaviour
{
public:
    void Update() { ++s_Updates; }
    static inline int64_t s_Updates = 0;
};

// Declares Update and LateUpdate but registers neither by name: the runtime
// registers the message methods a class declares itself.
class UnregisteredUpdater : public VeltoEngine::MonoBehaviour
{
public:
    void Update() { ScriptLog().push_back("Update"); }
    void LateUpdate() { ScriptLog().push_back("LateUpdate"); }
};

// Misdeclared callbacks and messages for the cache build.
class Misdeclared : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::Collections::IEnumerator> Update() { return nullptr; }
    void Awake(int32_t) {}
    void OnParticleTrigger(int32_t) {}
    void OnAudioFilterRead(Ref<Array<float>>, int32_t) {}
};
class FilterOneParameter : public VeltoEngine::MonoBehaviour
{
public:
    void OnAudioFilterRead(Ref<Array<float>>) {}
};
class FilterWrongTypes : public VeltoEngine::MonoBehaviour
{
public:
    void OnAudioFilterRead(Ref<Array<int32_t>>, int32_t) {}
};
class CoroutineStart : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::Collections::IEnumerator> Start() { return nullptr; }
};
class PlainStart : public VeltoEngine::MonoBehaviour
{
public:
    void Start() {}
};
// Inherits a coroutine Start and declares a plain one.
class DerivedPlainStart : public CoroutineStart
{
public:
    void Start() {}
};
// Two methods named Awake in one class, the one that takes a parameter listed
// first in the first class and last in the second.
class ParameterAwakeFirst : public VeltoEngine::MonoBehaviour
{
public:
    void Awake(int32_t) {}
    void Awake() {}
};
class PlainAwakeFirst : public VeltoEngine::MonoBehaviour
{
public:
    void Awake() {}
    void Awake(int32_t) {}
};
class AbstractScript : public VeltoEngine::MonoBehaviour
{
public:
    virtual void Pure() = 0;
};
// A script asset that logs "Asset Awake" and "Asset OnEnable".
class Asset : public VeltoEngine::ScriptableObject
{
public:
    void Awake() { ScriptLog().push_back("Asset Awake"); }
    void OnEnable() { ScriptLog().push_back("Asset OnEnable"); }
};
class Unrelated : public System::Object
{
};

// Message receivers.
class AnimatorMoveReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void OnAnimatorMove() { ScriptLog().push_back("OnAnimatorMove"); }
    void OnParticleTrigger() { ScriptLog().push_back("OnParticleTrigger"); }
};

// Logs "OnCollisionEnter <other collider's name or -> <other body's name or
// ->", or "OnCollisionEnter null" without a collision.
class CollisionReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void OnCollisionEnter(Ref<VeltoEngine::Collision> collision);
    // The collision the last message carried (a test clears it).
    static Ref<VeltoEngine::Collision>& Last()
    {
        static Ref<VeltoEngine::Collision> s_Last;
        return s_Last;
    }
};

// Messages by name and invokes.
class Receiver : public VeltoEngine::MonoBehaviour
{
public:
    void Hit() { ScriptLog().push_back("Hit"); }
    void Tick() { ScriptLog().push_back("Tick"); }
    void TakeDouble(double value) { ScriptLog().push_back("TakeDouble " + std::to_string(value)); }
    void TakeTwo(int32_t, int32_t) { ScriptLog().push_back("TakeTwo"); }
};
// Animation event handlers, one per argument kind; each logs "Name value".
class EventArguments : public VeltoEngine::MonoBehaviour
{
public:
    void TakeInt(int32_t value) { ScriptLog().push_back("TakeInt " + std::to_string(value)); }
    void TakeSpace(VeltoEngine::Space value)
    {
        ScriptLog().push_back("TakeSpace " + std::to_string(static_cast<int32_t>(value)));
    }
    void TakeBool(bool value) { ScriptLog().push_back(std::string("TakeBool ") + (value ? "1" : "0")); }
    void TakeFloat(float value) { ScriptLog().push_back("TakeFloat " + std::to_string(value)); }
    void TakeEvent(Ref<VeltoEngine::AnimationEvent> value)
    {
        ScriptLog().push_back("TakeEvent " + value->m_FunctionName->ToUtf8() + " " +
                              value->m_StringParameter->ToUtf8() + " " + std::to_string(value->m_IntParameter) + " " +
                              std::to_string(value->m_Source) + (value->m_StateSender ? " sender" : " no sender"));
    }
    // Reads who fired the event through the script accessors.
// The log keeps the older path hash so that recordings stay comparable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    void TakeSender(Ref<VeltoEngine::AnimationEvent> value)
    {
        const bool hasState = value->get_sendingState() != nullptr;
        const VeltoEngine::AnimatorStateInfo state = value->get_senderStateInfo();
        const VeltoEngine::AnimatorClipInfo clip = value->get_senderClipInfo();
        ScriptLog().push_back(
            "TakeSender " + std::to_string(value->m_Source) + (value->get_firedByLegacyAnimation() ? " legacy" : "") +
            (value->get_firedByAnimator() ? " animator" : "") + (hasState ? " sender" : " no sender") + " state " +
            std::to_string(state.get_fullPathHash()) + " " + std::to_string(state.get_nameHash()) + " " +
            std::to_string(state.get_stateNameHash()) + " " + std::to_string(state.get_normalizedTime()) + " " +
            std::to_string(state.get_length()) + " " + std::to_string(state.get_speed()) + " " +
            std::to_string(state.get_speedFactor()) + " " + std::to_string(state.get_tagNameHash()) +
            (state.get_isLooping() ? " looping" : " once") + " clip " + std::to_string(clip.m_ClipInstanceID) + " " +
            std::to_string(clip.m_Weight));
    }
#pragma GCC diagnostic pop
};
// Remote-call receivers, one per parameter shape; each logs "Name values".
class RPCReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void TakeIntAndInfo(int32_t value, VeltoEngine::NetworkMessageInfo info);
    void TakeEverything(bool flag, int32_t number, float scale, Ref<System::String> text,
                        VeltoEngine::NetworkPlayer player, VeltoEngine::NetworkViewID view,
                        VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation);
    void TakeInts(Ref<Array<int32_t>> values);
    void TakeDouble(double) { ScriptLog().push_back("TakeDouble"); }
    // Logs "Throws", then raises InvalidOperationException.
    void Throws(int32_t);
    // Keeps its arguments' sum in s_FiveSum without logging (the benchmark's).
    void TakeFive(int32_t number, float scale, bool flag, VeltoEngine::Vector3 position,
                  VeltoEngine::NetworkPlayer player)
    {
        s_FiveSum = number + scale + (flag ? 1.0f : 0.0f) + position.x + position.y + position.z + player.index;
    }
    static inline float s_FiveSum = 0.0f;
};
// Told of its network instantiation: logs "OnNetworkInstantiate <time>
// <sender> <view ID b>".
class SpawnReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void OnNetworkInstantiate(VeltoEngine::NetworkMessageInfo info);
};
// Logs the legacy network's connection messages with their typed arguments.
class ConnectionWatcher : public VeltoEngine::MonoBehaviour
{
public:
    void OnFailedToConnect(VeltoEngine::NetworkConnectionError error);
    void OnDisconnectedFromServer(VeltoEngine::NetworkDisconnection reason);
    void OnMasterServerEvent(VeltoEngine::MasterServerEvent event);
    void OnPlayerConnected(VeltoEngine::NetworkPlayer player);
};
// Stands for a component that carries a network view (tests map it to one).
class ViewCarrier : public VeltoEngine::MonoBehaviour
{
};
// Logs "Awake in a batch" or "Awake alone": whether objects were being woken
// together when its Awake ran.
class WakePhaseProbe : public VeltoEngine::MonoBehaviour
{
public:
    void Awake()
    {
        ScriptLog().push_back((GetCallbackRestrictions() & kCallbackRestrictionObjectCreation) != 0 ? "Awake in a batch"
                                                                                                    : "Awake alone");
    }
};
// Asks for execution order 42 by attribute.
class OrderedByAttribute : public VeltoEngine::MonoBehaviour
{
};
// Logs "Applied" when an animation has written its fields.
class AnimatedFields : public VeltoEngine::MonoBehaviour
{
public:
    void OnDidApplyAnimationProperties() { ScriptLog().push_back("Applied"); }
};
// Its Hit destroys the game object it is on.
class Destroyer : public VeltoEngine::MonoBehaviour
{
public:
    void Hit();
};

// Logs "SelfDestroyer.<callback>" for each life-cycle callback and, in the one
// named by s_DestroyIn (once), destroys its parent's game object (and with it
// its own) when s_DestroyParent is set, else its own game object when
// s_DestroyGameObject is set, else its own component.
class SelfDestroyer : public VeltoEngine::MonoBehaviour
{
public:
    void Awake() { Step("Awake"); }
    void OnEnable() { Step("OnEnable"); }
    void Start() { Step("Start"); }
    void OnDisable() { Step("OnDisable"); }
    void OnDestroy() { Step("OnDestroy"); }
    void Step(const char* callback);

    static inline const char* s_DestroyIn = "";
    static inline bool s_DestroyGameObject = false;
    static inline bool s_DestroyParent = false;
};

void RegisterGameImage();
} // namespace GameScripts

// Brings the world up once per process.
void EnsureScriptComponentWorld();

// A new active game object (with a transform) named name.
GameObject* NewScriptTestObject(const char* name);
// Adds a script component of the class; the script runs its life cycle when
// the game object is active. Null when that life cycle destroyed it.
template <typename T>
::MonoBehaviour* AddScript(GameObject& gameObject)
{
    return AddScriptOfClass(gameObject, ambrel::ClassOf<T>());
}
::MonoBehaviour* AddScriptOfClass(GameObject& gameObject, ScriptingClassPtr klass);
// Destroys the game object and its children the way the engine does:
// deactivation, the will-destroy pass, then the objects, children first.
// Refused (nothing done) twice or during an activation pass.
void DestroyScriptTestObject(GameObject* gameObject);
// Destroys one component the way the engine does: deactivation, the
// will-destroy step, removal from its game object, then the object.
void DestroyScriptTestComponent(Velto::Component* component);

// One player-loop frame: the fake clock advances by one frame of 1/60 s and
// the given number of fixed steps is run.
void RunScriptTestFrame(int32_t fixedSteps = 1);
