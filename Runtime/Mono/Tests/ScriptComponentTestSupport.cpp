/*
 * Builds and drives the small world that script component tests run in. The world is set up once:
 * class registrations, an image describing the test scripts, the runtime, the managers, a
 * hand-driven clock and the player loop slots. Tests then create an object, attach a script by
 * class and run frames; the loop calls the slot functions, which update the behaviour managers and
 * delayed calls. The scripts append lines to one shared log, which shows the order of callbacks.
 * The destroy helpers look objects up again by instance ID after running callbacks, because a
 * script may destroy its own object in the middle of an operation.
 */
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

#include <cstring>

#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/objects/BehaviourManager.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
// These four objects are constructed during static initialisation, so the classes are handed over
// before the world is built.
const TestClassRegistration s_RegisterScriptMonoManager(&MonoManager::RegisterClass);
const TestClassRegistration s_RegisterScriptTextAsset(&TextAsset::RegisterClass);
const TestClassRegistration s_RegisterScriptMonoScript(&MonoScript::RegisterClass);
// The leading colons pick the native component class. VeltoEngine::MonoBehaviour, the parent used
// in the image below, is the script-side class.
const TestClassRegistration s_RegisterScriptMonoBehaviour(&::MonoBehaviour::RegisterClass);

// The callbacks are described as private, the way scripts usually declare them, so finding one
// must not depend on its being public.
constexpr uint32_t kScriptTestPrivate = ambrel::kMethodPrivate;

// Describes all eight life-cycle callbacks, so T must declare or inherit each of them. The
// template keyword is needed because the type of c depends on T.
template <typename T>
void ScriptTestLifeCycle(ambrel::ClassBuilder<T>& c)
{
    c.template Method<&T::Awake>("Awake", kScriptTestPrivate)
        .template Method<&T::OnEnable>("OnEnable", kScriptTestPrivate)
        .template Method<&T::Start>("Start", kScriptTestPrivate)
        .template Method<&T::FixedUpdate>("FixedUpdate", kScriptTestPrivate)
        .template Method<&T::Update>("Update", kScriptTestPrivate)
        .template Method<&T::LateUpdate>("LateUpdate", kScriptTestPrivate)
        .template Method<&T::OnDisable>("OnDisable", kScriptTestPrivate)
        .template Method<&T::OnDestroy>("OnDestroy", kScriptTestPrivate);
}

// The runtime knows a script only by what is described here: its parent, its methods and the order
// in which they are listed. Several classes exist just to vary one of these.
void DescribeGameImage(ambrel::ImageBuilder& image)
{
    using namespace GameScripts;
    image.Add<Recorder>("", "Recorder",
                        [](ambrel::ClassBuilder<Recorder>& c)
                        {
                            c.Parent<VeltoEngine::MonoBehaviour>();
                            ScriptTestLifeCycle(c);
                        });
    image.Add<OrderedByAttribute>(
        "", "OrderedByAttribute",
        [](ambrel::ClassBuilder<OrderedByAttribute>& c)
        {
            // The attribute is given as a function that creates it, so no managed object is
            // allocated while the image is being described.
            c.Parent<VeltoEngine::MonoBehaviour>().AttributeWith<VeltoEngine::DefaultExecutionOrder>(
                [] { return static_cast<System::Object*>(New<VeltoEngine::DefaultExecutionOrder>(42).Get()); });
        });
    image.Add<WakePhaseProbe>(
        "", "WakePhaseProbe",
        [](ambrel::ClassBuilder<WakePhaseProbe>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&WakePhaseProbe::Awake>("Awake", kScriptTestPrivate); });
    image.Add<AnimatedFields>(
        "", "AnimatedFields",
        [](ambrel::ClassBuilder<AnimatedFields>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>().Method<&AnimatedFields::OnDidApplyAnimationProperties>(
                "OnDidApplyAnimationProperties", kScriptTestPrivate);
        });
    // Lists only the method it replaces. The remaining callbacks have to be found through its
    // parent, Recorder.
    image.Add<SelfDisabler>("", "SelfDisabler",
                            [](ambrel::ClassBuilder<SelfDisabler>& c)
                            { c.Parent<Recorder>().Method<&SelfDisabler::OnEnable>("OnEnable", kScriptTestPrivate); });
    image.Add<AwakeThrower>("", "AwakeThrower",
                            [](ambrel::ClassBuilder<AwakeThrower>& c)
                            { c.Parent<Recorder>().Method<&AwakeThrower::Awake>("Awake", kScriptTestPrivate); });
    image.Add<UpdateThrower>(
        "", "UpdateThrower",
        [](ambrel::ClassBuilder<UpdateThrower>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&UpdateThrower::Update>("Update", kScriptTestPrivate); });
    // Its Update returns an int, so the call produces a boxed result that the caller has to cope
    // with.
    image.Add<BoxedUpdater>(
        "", "BoxedUpdater",
        [](ambrel::ClassBuilder<BoxedUpdater>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&BoxedUpdater::Update>("Update", kScriptTestPrivate); });
    image.Add<QuietUpdater>(
        "", "QuietUpdater",
        [](ambrel::ClassBuilder<QuietUpdater>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&QuietUpdater::Update>("Update", kScriptTestPrivate); });
    // No method is listed, so the runtime sees a class without an Update, whatever the C++ type
    // contains.
    image.Add<UnregisteredUpdater>("", "UnregisteredUpdater",
                                   [](ambrel::ClassBuilder<UnregisteredUpdater>& c)
                                   { c.Parent<VeltoEngine::MonoBehaviour>(); });
    image.Add<Misdeclared>("", "Misdeclared",
                           [](ambrel::ClassBuilder<Misdeclared>& c)
                           {
                               c.Parent<VeltoEngine::MonoBehaviour>()
                                   .Method<&Misdeclared::Update>("Update", kScriptTestPrivate)
                                   .Method<&Misdeclared::Awake>("Awake", kScriptTestPrivate)
                                   .Method<&Misdeclared::OnParticleTrigger>("OnParticleTrigger", kScriptTestPrivate)
                                   .Method<&Misdeclared::OnAudioFilterRead>("OnAudioFilterRead", kScriptTestPrivate);
                           });
    image.Add<FilterOneParameter>(
        "", "FilterOneParameter",
        [](ambrel::ClassBuilder<FilterOneParameter>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>().Method<&FilterOneParameter::OnAudioFilterRead>("OnAudioFilterRead",
                                                                                                  kScriptTestPrivate);
        });
    image.Add<FilterWrongTypes>("", "FilterWrongTypes",
                                [](ambrel::ClassBuilder<FilterWrongTypes>& c)
                                {
                                    c.Parent<VeltoEngine::MonoBehaviour>().Method<&FilterWrongTypes::OnAudioFilterRead>(
                                        "OnAudioFilterRead", kScriptTestPrivate);
                                });
    image.Add<CoroutineStart>(
        "", "CoroutineStart",
        [](ambrel::ClassBuilder<CoroutineStart>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&CoroutineStart::Start>("Start", kScriptTestPrivate); });
    image.Add<PlainStart>(
        "", "PlainStart",
        [](ambrel::ClassBuilder<PlainStart>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&PlainStart::Start>("Start", kScriptTestPrivate); });
    // Declares Start again below a parent that lists its own Start, so a lookup from this class
    // has two candidates along the chain.
    image.Add<DerivedPlainStart>(
        "", "DerivedPlainStart",
        [](ambrel::ClassBuilder<DerivedPlainStart>& c)
        { c.Parent<CoroutineStart>().Method<&DerivedPlainStart::Start>("Start", kScriptTestPrivate); });
    // Two overloads share the name Awake, and the casts choose which one is meant. The one with a
    // parameter is listed first here, while PlainAwakeFirst lists them the other way round, so the
    // pair shows whether a lookup depends on the order.
    image.Add<ParameterAwakeFirst>(
        "", "ParameterAwakeFirst",
        [](ambrel::ClassBuilder<ParameterAwakeFirst>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>()
                .Method<static_cast<void (ParameterAwakeFirst::*)(int32_t)>(&ParameterAwakeFirst::Awake)>(
                    "Awake", kScriptTestPrivate)
                .Method<static_cast<void (ParameterAwakeFirst::*)()>(&ParameterAwakeFirst::Awake)>("Awake",
                                                                                                   kScriptTestPrivate);
        });
    image.Add<PlainAwakeFirst>(
        "", "PlainAwakeFirst",
        [](ambrel::ClassBuilder<PlainAwakeFirst>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>()
                .Method<static_cast<void (PlainAwakeFirst::*)()>(&PlainAwakeFirst::Awake)>("Awake", kScriptTestPrivate)
                .Method<static_cast<void (PlainAwakeFirst::*)(int32_t)>(&PlainAwakeFirst::Awake)>("Awake",
                                                                                                  kScriptTestPrivate);
        });
    image.Add<AbstractScript>("", "AbstractScript",
                              [](ambrel::ClassBuilder<AbstractScript>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); });
    // Derives from ScriptableObject, so it is a valid script class that is not a component.
    image.Add<Asset>("", "Asset",
                     [](ambrel::ClassBuilder<Asset>& c)
                     {
                         c.Parent<VeltoEngine::ScriptableObject>()
                             .Method<&Asset::Awake>("Awake", kScriptTestPrivate)
                             .Method<&Asset::OnEnable>("OnEnable", kScriptTestPrivate);
                     });
    // Described without a parent, which makes it neither a behaviour nor a ScriptableObject.
    image.Add<Unrelated>("", "Unrelated");
    image.Add<AnimatorMoveReceiver>(
        "", "AnimatorMoveReceiver",
        [](ambrel::ClassBuilder<AnimatorMoveReceiver>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>()
                .Method<&AnimatorMoveReceiver::OnAnimatorMove>("OnAnimatorMove", kScriptTestPrivate)
                .Method<&AnimatorMoveReceiver::OnParticleTrigger>("OnParticleTrigger", kScriptTestPrivate);
        });
    image.Add<CollisionReceiver>(
        "", "CollisionReceiver",
        [](ambrel::ClassBuilder<CollisionReceiver>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>().Method<&CollisionReceiver::OnCollisionEnter>("OnCollisionEnter",
                                                                                                kScriptTestPrivate);
        });
    image.Add<Receiver>("", "Receiver",
                        [](ambrel::ClassBuilder<Receiver>& c)
                        {
                            c.Parent<VeltoEngine::MonoBehaviour>()
                                .Method<&Receiver::Hit>("Hit", kScriptTestPrivate)
                                .Method<&Receiver::Tick>("Tick", kScriptTestPrivate)
                                .Method<&Receiver::TakeDouble>("TakeDouble", kScriptTestPrivate)
                                .Method<&Receiver::TakeTwo>("TakeTwo", kScriptTestPrivate);
                        });
    image.Add<RPCReceiver>("", "RPCReceiver",
                           [](ambrel::ClassBuilder<RPCReceiver>& c)
                           {
                               c.Parent<VeltoEngine::MonoBehaviour>()
                                   .Method<&RPCReceiver::TakeIntAndInfo>("TakeIntAndInfo", kScriptTestPrivate)
                                   .MethodAttribute<VeltoEngine::ImageEffectOpaque>()
                                   .Method<&RPCReceiver::TakeEverything>("TakeEverything", kScriptTestPrivate)
                                   .Method<&RPCReceiver::TakeInts>("TakeInts", kScriptTestPrivate)
                                   .Method<&RPCReceiver::TakeDouble>("TakeDouble", kScriptTestPrivate)
                                   .Method<&RPCReceiver::Throws>("Throws", kScriptTestPrivate)
                                   .Method<&RPCReceiver::TakeFive>("TakeFive", kScriptTestPrivate);
                           });
    image.Add<SpawnReceiver>("", "SpawnReceiver",
                             [](ambrel::ClassBuilder<SpawnReceiver>& c)
                             {
                                 c.Parent<VeltoEngine::MonoBehaviour>().Method<&SpawnReceiver::OnNetworkInstantiate>(
                                     "OnNetworkInstantiate", kScriptTestPrivate);
                             });
    image.Add<ConnectionWatcher>(
        "", "ConnectionWatcher",
        [](ambrel::ClassBuilder<ConnectionWatcher>& c)
        {
            c.Parent<VeltoEngine::MonoBehaviour>()
                .Method<&ConnectionWatcher::OnFailedToConnect>("OnFailedToConnect", kScriptTestPrivate)
                .Method<&ConnectionWatcher::OnDisconnectedFromServer>("OnDisconnectedFromServer", kScriptTestPrivate)
                .Method<&ConnectionWatcher::OnMasterServerEvent>("OnMasterServerEvent", kScriptTestPrivate)
                .Method<&ConnectionWatcher::OnPlayerConnected>("OnPlayerConnected", kScriptTestPrivate);
        });
    image.Add<ViewCarrier>("", "ViewCarrier",
                           [](ambrel::ClassBuilder<ViewCarrier>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); });
    image.Add<EventArguments>("", "EventArguments",
                              [](ambrel::ClassBuilder<EventArguments>& c)
                              {
                                  c.Parent<VeltoEngine::MonoBehaviour>()
                                      .Method<&EventArguments::TakeInt>("TakeInt", kScriptTestPrivate)
                                      .Method<&EventArguments::TakeSpace>("TakeSpace", kScriptTestPrivate)
                                      .Method<&EventArguments::TakeBool>("TakeBool", kScriptTestPrivate)
                                      .Method<&EventArguments::TakeFloat>("TakeFloat", kScriptTestPrivate)
                                      .Method<&EventArguments::TakeEvent>("TakeEvent", kScriptTestPrivate)
                                      .Method<&EventArguments::TakeSender>("TakeSender", kScriptTestPrivate);
                              });
    image.Add<SelfDestroyer>("", "SelfDestroyer",
                             [](ambrel::ClassBuilder<SelfDestroyer>& c)
                             {
                                 c.Parent<VeltoEngine::MonoBehaviour>()
                                     .Method<&SelfDestroyer::Awake>("Awake", kScriptTestPrivate)
                                     .Method<&SelfDestroyer::OnEnable>("OnEnable", kScriptTestPrivate)
                                     .Method<&SelfDestroyer::Start>("Start", kScriptTestPrivate)
                                     .Method<&SelfDestroyer::OnDisable>("OnDisable", kScriptTestPrivate)
                                     .Method<&SelfDestroyer::OnDestroy>("OnDestroy", kScriptTestPrivate);
                             });
    image.Add<Destroyer>("", "Destroyer",
                         [](ambrel::ClassBuilder<Destroyer>& c) {
                             c.Parent<VeltoEngine::MonoBehaviour>().Method<&Destroyer::Hit>("Hit", kScriptTestPrivate);
                         });
}

// Natives the tests need before their owners exist.
void NativeBehaviourSetEnabled(VeltoEngine::Behaviour* self, int32_t enabled)
{
    // The script object reaches its native half through this pointer. A null self and a missing
    // native half are treated alike and raise a null reference exception instead of crashing.
    Object* native = self != nullptr ? static_cast<Object*>(self->m_CachedPtr) : nullptr;
    if (native == nullptr)
        RaiseNullReferenceException("%s", "");
    // The flag arrives as a 32-bit integer, and any nonzero value means enabled.
    static_cast<Behaviour*>(native)->SetEnabled(enabled != 0);
}

// The instance ID's position in the engine's object record, found once by
// looking for a live object's ID among its first words.
int32_t NativeOffsetOfInstanceIDForTest()
{
    // Holds -1 until the position is found. The value is kept after that, because the layout does
    // not change while the program runs.
    static int32_t s_Offset = -1;
    if (s_Offset < 0)
    {
        GameObject* probe = NewTestObject<GameObject>();
        const InstanceID id = probe->GetInstanceID();
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(probe);
        // Compares four bytes at a time at offsets 0 to 124. With the ID at byte 8, offsets 0 and
        // 4 fail, 8 is stored, and the second condition ends the loop. The first match wins, and
        // without a match the result stays -1.
        for (int32_t offset = 0; offset + 4 <= 128 && s_Offset < 0; offset += 4)
            if (std::memcmp(bytes + offset, &id, sizeof(id)) == 0)
                s_Offset = offset;
        DestroyObject(probe);
    }
    return s_Offset;
}

// A clock that moves only when the helpers below change its fields, so times and frame counts in
// tests are exact and do not depend on how fast the machine is.
class ScriptTestClock : public GameTimeSource
{
public:
    double GetFixedTime() const override { return m_FixedTime; }
    double GetFrameTime() const override { return m_FrameTime; }
    // Inside a fixed step scripts see the fixed time, elsewhere the frame time. The flag therefore
    // has to be cleared when the steps are over.
    double GetActiveTime() const override { return m_InFixedStep ? m_FixedTime : m_FrameTime; }
    int32_t GetFrameCount() const override { return m_Frame; }

    double m_FixedTime = 0.0;
    double m_FrameTime = 0.0;
    bool m_InFixedStep = false;
    int32_t m_Frame = 0;
    // Set by RunScriptTestFrame and counted down by ScriptTestAdvanceFixedStep.
    int32_t m_FixedStepsLeft = 0;
};
// The engine gets the address of this object, so it has static storage and outlives every frame.
ScriptTestClock s_ScriptTestClock;

// Asked before each fixed step whether there is one more. With two steps left it answers true,
// true and then false, and the fixed time has grown by 0.04. Only a count of exactly 0 ends the
// steps, so the count must not start below zero.
bool ScriptTestAdvanceFixedStep()
{
    if (s_ScriptTestClock.m_FixedStepsLeft == 0)
    {
        s_ScriptTestClock.m_InFixedStep = false;
        return false;
    }
    --s_ScriptTestClock.m_FixedStepsLeft;
    s_ScriptTestClock.m_InFixedStep = true;
    // Time moves before the step runs, so the first step of a fresh clock sees 0.02 and not 0.
    s_ScriptTestClock.m_FixedTime += 0.02;
    return true;
}

// Runs the delayed calls that belong to the phase named by the mask. Without a manager the phase
// does nothing.
void ScriptTestDelayedMask(int32_t mask)
{
    if (DelayedCallManager* calls = DelayedCallManagerInstance())
        calls->Update(mask);
}

void ScriptTestSlot27()
{
    ScriptTestDelayedMask(kRunFrameStart);
}
// Runs once per fixed step, ahead of the delayed calls for that step only if the loop visits slot
// 37 before slot 44.
void ScriptTestSlot37()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->Update();
}
void ScriptTestSlot44()
{
    ScriptTestDelayedMask(kRunFixedStep);
}
void ScriptTestSlot56()
{
    if (BehaviourManager* manager = GetBehaviourManager())
        manager->Update();
}
// Installed in two slots, 58 and 75, so calls waiting for kRunFrame get two chances to run in one
// frame.
void ScriptTestSlot58()
{
    ScriptTestDelayedMask(kRunFrame);
}
void ScriptTestSlot68()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->Update();
}
void ScriptTestSlot92()
{
    ScriptTestDelayedMask(kRunEndOfFrame);
}
} // namespace

namespace GameScripts
{
// A local static is constructed at the first call, so scripts and tests can use the log regardless
// of initialisation order. It keeps growing across tests, so a test that compares the whole log
// has to empty it first.
std::vector<std::string>& ScriptLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

void CollisionReceiver::OnCollisionEnter(Ref<VeltoEngine::Collision> collision)
{
    // Stored before the null check, so a test can also see that null was delivered last.
    Last() = collision;
    if (collision.Get() == nullptr)
    {
        ScriptLog().push_back("OnCollisionEnter null");
        return;
    }
    Ref<VeltoEngine::Collider> collider = collision->get_collider();
    Ref<VeltoEngine::Rigidbody> body = collision->get_rigidbody();
    // A dash marks a missing part: a collider named Wall without a rigidbody gives
    // "OnCollisionEnter Wall -".
    ScriptLog().push_back("OnCollisionEnter " + (collider ? collider->get_name()->ToUtf8() : std::string("-")) + " " +
                          (body ? body->get_name()->ToUtf8() : std::string("-")));
}

void RPCReceiver::TakeIntAndInfo(int32_t value, VeltoEngine::NetworkMessageInfo info)
{
    ScriptLog().push_back("TakeIntAndInfo " + std::to_string(value) + " " + std::to_string(info.m_TimeStamp) + " " +
                          std::to_string(info.m_Sender.index) + " " + std::to_string(info.m_ViewID.b));
}

void ConnectionWatcher::OnFailedToConnect(VeltoEngine::NetworkConnectionError error)
{
    // One value is written by name and all others as a number, so an unexpected code can be read
    // straight from the failing comparison. The next two callbacks do the same.
    ScriptLog().push_back(std::string("OnFailedToConnect ") +
                          (error == VeltoEngine::NetworkConnectionError::InvalidPassword ? "InvalidPassword"
                                                                                         : std::to_string(int(error))));
}

void ConnectionWatcher::OnDisconnectedFromServer(VeltoEngine::NetworkDisconnection reason)
{
    ScriptLog().push_back(
        std::string("OnDisconnectedFromServer ") +
        (reason == VeltoEngine::NetworkDisconnection::ConnectionLost ? "ConnectionLost" : std::to_string(int(reason))));
}

void ConnectionWatcher::OnMasterServerEvent(VeltoEngine::MasterServerEvent event)
{
    ScriptLog().push_back(
        std::string("OnMasterServerEvent ") +
        (event == VeltoEngine::MasterServerEvent::HostListReceived ? "HostListReceived" : std::to_string(int(event))));
}

void ConnectionWatcher::OnPlayerConnected(VeltoEngine::NetworkPlayer player)
{
    ScriptLog().push_back("OnPlayerConnected " + std::to_string(player.index));
}

void SpawnReceiver::OnNetworkInstantiate(VeltoEngine::NetworkMessageInfo info)
{
    ScriptLog().push_back("OnNetworkInstantiate " + std::to_string(info.m_TimeStamp) + " " +
                          std::to_string(info.m_Sender.index) + " " + std::to_string(info.m_ViewID.b));
}

// Takes one parameter of each supported shape, so a shift in argument passing garbles the line.
// Only y of the position and w of the rotation are written, which is enough to notice a struct
// that arrived displaced.
void RPCReceiver::TakeEverything(bool flag, int32_t number, float scale, Ref<System::String> text,
                                 VeltoEngine::NetworkPlayer player, VeltoEngine::NetworkViewID view,
                                 VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation)
{
    // std::to_string turns a bool into 1 or 0 and a float into six decimals, so true and 1.5
    // appear as "1" and "1.500000". A null text is written as the word null.
    ScriptLog().push_back("TakeEverything " + std::to_string(flag) + " " + std::to_string(number) + " " +
                          std::to_string(scale) + " " + (text != nullptr ? text->ToUtf8() : "null") + " " +
                          std::to_string(player.index) + " " + std::to_string(view.a) + "/" + std::to_string(view.b) +
                          "/" + std::to_string(view.c) + " " + std::to_string(position.y) + " " +
                          std::to_string(rotation.w));
}

// The array must not be null, because it is dereferenced straight away. An empty one logs just
// "TakeInts", and 1, 2, 3 gives "TakeInts 1 2 3".
void RPCReceiver::TakeInts(Ref<Array<int32_t>> values)
{
    std::string line = "TakeInts";
    for (int32_t value : *values)
        line += " " + std::to_string(value);
    ScriptLog().push_back(line);
}

// The line is logged before the throw, so the log proves that the receiver was reached. The
// throwing Awake and Update below work the same way.
void RPCReceiver::Throws(int32_t)
{
    ScriptLog().push_back("Throws");
    Raise<System::InvalidOperationException>("the receiver refuses");
}

void AwakeThrower::Awake()
{
    ScriptLog().push_back("Awake");
    Raise<System::InvalidOperationException>("awake failed");
}

void UpdateThrower::Update()
{
    ScriptLog().push_back("UpdateThrower.Update");
    Raise<System::InvalidOperationException>("update failed");
}

// The return value has no use of its own. It is there to make the runtime box a result on each
// update.
int32_t BoxedUpdater::Update()
{
    ScriptLog().push_back("BoxedUpdater.Update");
    return 1;
}

void Destroyer::Hit()
{
    ScriptLog().push_back("Destroyer.Hit");
    // Destroys the object whose method is running, so nothing may touch this object afterwards.
    // The cached pointer was stored as ::Object and has to be cast to that type before going down
    // to Component.
    DestroyScriptTestObject(static_cast<Velto::Component*>(static_cast<::Object*>(m_CachedPtr))->GetGameObject());
}

// Logs each callback and destroys something in the one that s_DestroyIn names, which lets a test
// place the destruction at any point of the life cycle.
void SelfDestroyer::Step(const char* callback)
{
    ScriptLog().push_back(std::string("SelfDestroyer.") + callback);
    if (std::strcmp(callback, s_DestroyIn) != 0)
        return;
    // Disarmed before destroying, because the destruction itself runs callbacks that come back
    // here. Armed for Start, the later OnDisable and OnDestroy are then only logged. The arming is
    // used up even if the destroy helper refuses.
    s_DestroyIn = "";
    auto* self = static_cast<Velto::Component*>(static_cast<::Object*>(m_CachedPtr));
    Transform* parent = self->GetGameObject()->GetTransform()->GetParent();
    // The parent wins over the game object, and that over the component alone. If the parent is
    // asked for but there is none, the next choice applies.
    if (s_DestroyParent && parent != nullptr)
        DestroyScriptTestObject(parent->GetGameObject());
    else if (s_DestroyGameObject)
        DestroyScriptTestObject(self->GetGameObject());
    else
        DestroyScriptTestComponent(self);
}

void RegisterGameImage()
{
    // The initialiser of a local static runs once, so repeated calls do not register the image
    // twice.
    static const bool s_Registered = RuntimeRegisterImage("Assembly - Game.dll", &DescribeGameImage);
    (void)s_Registered;
}
} // namespace GameScripts

// Builds the world at the first call and returns at once on later ones, so helpers can call it
// freely. The steps depend on one another, so their order matters.
void EnsureScriptComponentWorld()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    // Set before the work starts, so a call made during the set-up returns instead of starting it
    // again.
    s_Ready = true;
    EnsureTransformTestEnvironment();
    // Several test scripts throw on purpose. Under the fatal policy the first of them would end
    // the test program.
    SetScriptExceptionsAreFatalForTests(false);
    // The engine image goes first because the classes of the game image name engine classes as
    // their parents.
    VeltoEngine::RegisterVeltoEngineImage();
    GameScripts::RegisterGameImage();
    // Both native functions are registered before the runtime starts, so they are in place before
    // a script can call them.
    RegisterInternalCall("VeltoEngine.Behaviour::set_enabled",
                         reinterpret_cast<const void*>(&NativeBehaviourSetEnabled));
    RegisterInternalCall("VeltoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
                         reinterpret_cast<const void*>(&NativeOffsetOfInstanceIDForTest));
    // The shutdown is scheduled only when the start succeeded, and it waits for the last test
    // because all tests share this one runtime.
    if (InitializeScriptRuntime(0, nullptr, "Data"))
        RunAfterTheLastTestOfAProgram(&ShutdownScriptRuntime);
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    // The same two names the images were registered under. A script in a DLL missing from this
    // list would not be known to the manager.
    for (const char* name : {"VeltoEngine.dll", "Assembly - Game.dll"})
        names.PushBack(core::string(name, kMemString));
    // The names must be in the manager before InitializeAfterLoad runs.
    manager->SetAssemblyNames(names);
    manager->InitializeAfterLoad();
    DelayedCallManager* calls = NewTestObject<DelayedCallManager>();
    // An instance that is already in the table is kept, so calls queued on it are not cut off.
    if (DelayedCallManagerInstance() == nullptr)
        SetManagerInTable(kDelayedCallManagerSlot, calls);
    CreateLazyMethodCache();
    // Passes the address, so the changes RunScriptTestFrame makes to the clock are seen without
    // registering it again.
    GameTimeSourceSlot().Register(&s_ScriptTestClock);
    SetAdvanceFixedStepFunction(&ScriptTestAdvanceFixedStep);
    // The script phases the player's start-up will store.
    SetPlayerLoopSlot(27, &ScriptTestSlot27);
    // The number is the key here: each function has to be stored in the slot its name carries.
    SetPlayerLoopSlot(37, &ScriptTestSlot37);
    SetPlayerLoopSlot(44, &ScriptTestSlot44);
    SetPlayerLoopSlot(56, &ScriptTestSlot56);
    SetPlayerLoopSlot(58, &ScriptTestSlot58);
    SetPlayerLoopSlot(68, &ScriptTestSlot68);
    // The second use of the kRunFrame pass, in a slot of its own.
    SetPlayerLoopSlot(75, &ScriptTestSlot58);
    SetPlayerLoopSlot(92, &ScriptTestSlot92);
}

GameObject* NewScriptTestObject(const char* name)
{
    // Makes sure the world exists, so a test needs no set-up call before its first object.
    EnsureScriptComponentWorld();
    return NewTransformObject(name);
}

::MonoBehaviour* AddScriptOfClass(GameObject& gameObject, ScriptingClassPtr klass)
{
    // Takes the steps of adding a script one by one. The result is null if the script destroyed
    // itself on the way, so callers must check it before use.
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    // Attached without notification, because the behaviour has no script class yet and must not be
    // announced half built.
    gameObject.AttachComponentNoNotify(behaviour);
    behaviour->SetEnabled(true);
    // Taken while the object is known to be alive. After the next call the pointer may be stale,
    // and the ID is then the only thing that can still be asked about.
    const InstanceID id = behaviour->GetInstanceID();
    behaviour->SetScriptClass(klass);
    // Compares addresses without following the pointer. If the lookup gives another object or
    // none, the behaviour is gone and must not be finished.
    if (FindInstanceIDInMemory(id) != behaviour)
        return nullptr;
    gameObject.FinishAddingComponent(behaviour);
    // Finishing may run the script's first callbacks, so the same check is needed again before the
    // pointer is handed out.
    return FindInstanceIDInMemory(id) == behaviour ? behaviour : nullptr;
}

namespace
{
// Marks the game object and its subtree, children first, running each
// component's will-destroy step.
void MarkScriptTestSubtree(GameObject& gameObject)
{
    // An object without a transform has no children to visit. The child count is read anew on each
    // pass, since will-destroy steps run in between.
    if (Transform* transform = gameObject.GetTransform())
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i)->GetGameObject())
                MarkScriptTestSubtree(*child);
    // Once marked, the object is refused by both destroy helpers, so a script that asks again
    // during its will-destroy step does not start a second destruction.
    gameObject.MarkBeingDestroyed();
}

// Frees the marked subtree, children first (the last one first); the freed
// children stay listed until their parent goes too, as in the engine's
// destruction order, so the walk runs over a copy.
void FreeScriptTestSubtree(GameObject* gameObject)
{
    if (Transform* transform = gameObject->GetTransform())
    {
        std::vector<Transform*> children(transform->GetChildren().begin(), transform->GetChildren().end());
        // Children A, B and C are freed as C, B, A, each together with everything below it.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (GameObject* child = (*it)->GetGameObject())
                FreeScriptTestSubtree(child);
    }
    // Taking the last component each time means no other one changes its index, and the loop ends
    // when the list is empty.
    while (gameObject->GetComponentCount() != 0)
    {
        const size_t last = gameObject->GetComponentCount() - 1;
        Velto::Component* component = gameObject->GetComponentAtIndex(last);
        // Unlisted before it is freed, so the game object never lists a component that no longer
        // exists.
        gameObject->RemoveComponentAtIndex(last);
        DestroyObject(component);
    }
    DestroyObject(gameObject);
}
} // namespace

// Destroys a game object with everything below it. Null is accepted and ignored, and a refused
// request is dropped, not postponed.
void DestroyScriptTestObject(GameObject* gameObject)
{
    // Refused like the engine refuses it: twice, or from inside an activation
    // pass (whose loop still walks the components).
    if (gameObject == nullptr || gameObject->IsBeingDestroyed() || gameObject->IsActivationPassRunning())
        return;
    // The engine's order: deactivation (scripts may destroy the object there),
    // the will-destroy pass over the whole subtree, then children before their
    // parents, each game object after its components.
    const InstanceID id = gameObject->GetInstanceID();
    gameObject->Deactivate(2);
    // The identity check has to come first: if the object is gone, its flag may not be read. A
    // flag that is set means a nested call has already taken over.
    if (FindInstanceIDInMemory(id) != gameObject || gameObject->IsBeingDestroyed())
        return;
    // The whole subtree is marked before anything is freed, so the scripts' will-destroy steps
    // still find all the objects around them.
    MarkScriptTestSubtree(*gameObject);
    // Only the top leaves its parent.
    if (Transform* transform = gameObject->GetTransform())
        transform->RemoveFromParent();
    FreeScriptTestSubtree(gameObject);
}

// Destroys one component and leaves its game object alive. After each step that can run script
// code the component is looked up again, because the script may have destroyed it already.
void DestroyScriptTestComponent(Velto::Component* component)
{
    if (component == nullptr)
        return;
    GameObject* gameObject = component->GetGameObject();
    // A component that belongs to no game object is left alone. One whose object is being
    // destroyed will be freed along with it.
    if (gameObject == nullptr || gameObject->IsBeingDestroyed() || gameObject->IsActivationPassRunning())
        return;
    // Stops the nested request a script makes from its own destruction callbacks, which would
    // otherwise free it twice.
    if (auto* behaviour = ObjectCast<::MonoBehaviour>(component); behaviour != nullptr && behaviour->IsDestroying())
        return;
    const InstanceID id = component->GetInstanceID();
    // On an inactive object the component is not running, so there is nothing to deactivate and
    // the will-destroy step follows directly.
    if (gameObject->IsActiveInHierarchy())
    {
        component->Deactivate(1);
        if (FindInstanceIDInMemory(id) != component)
            return;
    }
    component->WillDestroy();
    // The owner is read anew from the component, because the will-destroy step may have detached
    // it since the pointer above was taken.
    if (FindInstanceIDInMemory(id) != component || component->GetGameObject() == nullptr)
        return;
    // Looked up only now, since callbacks may have added or removed components and moved this one.
    // A negative index means it is not listed, and then it is just freed.
    const int32_t index = component->GetGameObject()->GetComponentIndex(component);
    if (index >= 0)
        component->GetGameObject()->RemoveComponentAtIndex(static_cast<size_t>(index));
    DestroyObject(component);
}

// Advances the world by one frame with the given number of fixed steps. A call with 2 adds one
// frame and a sixtieth of a second of frame time, and 0.04 seconds of fixed time. The two times
// are independent, so a test can ask for no fixed step or for many.
void RunScriptTestFrame(int32_t fixedSteps)
{
    // The clock moves before the loop runs, so scripts already see the new frame's number and
    // time.
    s_ScriptTestClock.m_Frame += 1;
    s_ScriptTestClock.m_FrameTime += 1.0 / 60.0;
    // Assigned, not added, so steps an earlier frame did not use up are not carried over.
    s_ScriptTestClock.m_FixedStepsLeft = fixedSteps;
    PlayerLoop();
    // Covers a loop that ended without the final advance call that clears the flag, so code
    // between frames reads the frame time.
    s_ScriptTestClock.m_InFixedStep = false;
}
