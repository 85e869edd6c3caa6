// The engine services of the scripting interface: the classes and methods the
// engine calls by name, ray queries and their hit records, collision records,
// preferences, script assets, attribute queries and the mouse-event pass.
// Natives that later modules provide (physics queries, cameras) are recording
// stand-ins registered here before their wrappers first bind.
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/Collider.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/Tests/PreferenceStoreDoubles.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/PlayerConnection.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/SendMouseEvents.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::AttributeHelperEngine;
using VeltoEngine::Collision;
using VeltoEngine::ControllerColliderHit;
using VeltoEngine::LayoutDriverRecord;
using VeltoEngine::Physics;
using VeltoEngine::PreferencesException;
using VeltoEngine::QueryTriggerInteraction;
using VeltoEngine::Ray;
using VeltoEngine::RaycastHit;
using VeltoEngine::ScriptableObject;
using VeltoEngine::StateMachineBehaviour;
using VeltoEngine::Vector3;
using ScriptObject = VeltoEngine::Object;
using ApiTestScripts::ReceiverCalls;
using Calls = std::vector<std::string>;

// These objects are built during static initialisation, so the native classes are registered
// before a test adds a collider or body component.
const TestClassRegistration s_ServicesRegisterCollider(&::Collider::RegisterClass);
const TestClassRegistration s_ServicesRegisterSphere(&::SphereCollider::RegisterClass);
const TestClassRegistration s_ServicesRegisterBody(&::Rigidbody::RegisterClass);

// ---- recording physics natives ----

struct ServicesQueryArguments
{
    // Names the native that was reached: "test" for a plain yes or no, "closest" for a single hit
    // record, "all" for an array.
    std::string call;
    float distance = 0.0f;
    int32_t mask = 0;
    int32_t triggers = 0;
    // Lets a test compare the whole list of queries at once. Distances are compared exactly, which
    // also works for infinity, since infinity equals itself.
    bool operator==(const ServicesQueryArguments&) const = default;
};

std::vector<ServicesQueryArguments>& ServicesQueries()
{
    static std::vector<ServicesQueryArguments> s_Queries;
    return s_Queries;
}

// What get_attachedRigidbody answers for any collider.
VeltoEngine::Rigidbody* s_ServicesAttachedBody = nullptr;

// Records what the wrapper passed and always reports a hit. Origin and direction are ignored, so
// the tests say nothing about them.
int32_t ServicesRaycastTest(Vector3f*, Vector3f*, float distance, int32_t mask, int32_t triggers)
{
    ServicesQueries().push_back({"test", distance, mask, triggers});
    return 1;
}

int32_t ServicesRaycast(Vector3f*, Vector3f*, RaycastHit* hit, float distance, int32_t mask, int32_t triggers)
{
    ServicesQueries().push_back({"closest", distance, mask, triggers});
    // Only the distance is written; the test reads it back to see that the caller's own hit record
    // was filled in.
    hit->m_Distance = 3.0f;
    return 1;
}

Array<RaycastHit>* ServicesRaycastAll(Vector3f*, Vector3f*, float distance, int32_t mask, int32_t triggers)
{
    ServicesQueries().push_back({"all", distance, mask, triggers});
    // An empty array, not null, so that the caller can ask for its length.
    return Array<RaycastHit>::New(0);
}

// Raises for a null collider and for one whose engine object is gone. A wrapper that promises null
// in those cases must therefore check the collider before it calls here.
VeltoEngine::Rigidbody* ServicesAttachedRigidbody(VeltoEngine::Collider* collider)
{
    if (collider == nullptr || collider->m_CachedPtr == nullptr)
        RaiseNullObjectException();
    return s_ServicesAttachedBody;
}

// The flag makes repeated calls from SetUp harmless: the natives are registered once per process,
// while the lists they write to are cleared for each test.
void ServicesRegisterPhysicsStandIns()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", &ServicesRaycastTest);
    ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", &ServicesRaycast);
    ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_RaycastAll", &ServicesRaycastAll);
    ambrel::AddInternalCall("VeltoEngine.Collider::get_attachedRigidbody", &ServicesAttachedRigidbody);
}

class EngineServicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        ServicesRegisterPhysicsStandIns();
        ServicesQueries().clear();
        ReceiverCalls().clear();
        s_ServicesAttachedBody = nullptr;
    }
    void TearDown() override
    {
        // The raw pointer is dropped before the objects are destroyed, so that it never refers to
        // a body that is gone.
        s_ServicesAttachedBody = nullptr;
        for (GameObject* gameObject : m_Objects)
            if (gameObject != nullptr)
                DestroyScriptTestObject(gameObject);
    }

    // Hands an object to TearDown for destruction. A test that destroys one itself must set its
    // slot to null, and slots follow the order of the Track calls: the first tracked object is
    // m_Objects[0].
    GameObject* Track(GameObject* gameObject)
    {
        m_Objects.push_back(gameObject);
        return gameObject;
    }

    // Adds a native component of type Engine and returns its script object as Script. The two need
    // not correspond exactly: the tests add a SphereCollider and handle it as a Collider.
    template <typename Engine, typename Script>
    Ref<Script> AddEngineComponent(GameObject& gameObject)
    {
        auto* component = NewTestObject<Engine>();
        gameObject.AddComponentInternal(component);
        return Ref<Script>::FromObject(ScriptWrapperOf(component));
    }

    std::vector<GameObject*> m_Objects;
};

// ---- binding ----

TEST_F(EngineServicesTest, TheCoreCacheFindsTheMouseAndAttributeEntriesAndTheHitRecordHasItsLayout)
{
    RunScriptClassCacheClearers();
    ScopedLogCapture log;
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    ASSERT_NE(cache, nullptr);
    for (const ScriptMethodHandle* handle :
         {&cache->sendMouseEventsDoSendMouseEvents, &cache->sendMouseEventsSetMouseMoved,
          &cache->attributeHelperCheckIsEditorScript, &cache->attributeHelperGetDefaultExecutionOrderFor,
          &cache->attributeHelperGetParentTypeDisallowingMultipleInclusion,
          &cache->attributeHelperGetRequiredComponents, &cache->sceneManagerInternalSceneLoaded,
          &cache->sceneManagerInternalSceneUnloaded, &cache->sceneManagerInternalActiveSceneChanged,
          &cache->playerConnectionConnectedCallbackInternal, &cache->playerConnectionDisconnectedCallback,
          &cache->playerConnectionMessageCallbackInternal})
        EXPECT_NE(handle->method, nullptr);
    // Only failed lookups that name one of these four classes count here; other errors in the log
    // are left to other tests.
    for (const std::string& error : log.Errors())
        for (const char* name : {"SendMouseEvents", "AttributeHelperEngine", "SceneManager", "PlayerConnection"})
            EXPECT_FALSE(error.find("Unable to find") != std::string::npos && error.find(name) != std::string::npos)
                << error;

    ambrel::Class* hit = ambrel::ClassOf<RaycastHit>();
    EXPECT_EQ(hit->m_ValueSize, 48u);
    // Stays -1 if no field has the name, so a missing field fails the check below instead of
    // passing unnoticed.
    int32_t colliderOffset = -1;
    // Field offsets count from the start of a boxed object, so the object header is subtracted to
    // get the offset inside the plain value. The collider is then at byte 40, and its 8-byte
    // reference ends the 48-byte record.
    for (const ambrel::Field* field : hit->m_Fields)
        if (field->m_Name == "m_Collider")
            colliderOffset = field->m_Offset - static_cast<int32_t>(sizeof(System::Object));
    EXPECT_EQ(colliderOffset, 40);
}

// ---- physics ----

TEST_F(EngineServicesTest, RayQueriesFillInTheDefaultsAndRayFormsPassTheSameArguments)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Ray ray(Vector3(0, 0, 0), Vector3(0, 0, 1));
    RaycastHit hit;
    // With nothing but origin and direction given, the native must receive an infinite distance,
    // mask -5 and trigger value 0, the first row of the expected list.
    EXPECT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1)));
    EXPECT_TRUE(Physics::Raycast(ray, hit, 100.0f));
    EXPECT_EQ(hit.GetDistance(), 3.0f);
    // Spells out the default mask, so it must record the same row as the call before it.
    EXPECT_TRUE(Physics::Raycast(ray, hit, 100.0f, -5));
    // Mask and trigger mode are both given here and must arrive unchanged; Collide reaches the
    // native as 2.
    EXPECT_TRUE(Physics::Raycast(ray, 20.0f, 8, QueryTriggerInteraction::Collide));
    EXPECT_EQ(Physics::RaycastAll(ray)->get_Length(), 0);
    EXPECT_EQ(ServicesQueries(), (std::vector<ServicesQueryArguments>{{"test", inf, -5, 0},
                                                                      {"closest", 100.0f, -5, 0},
                                                                      {"closest", 100.0f, -5, 0},
                                                                      {"test", 20.0f, 8, 2},
                                                                      {"all", inf, -5, 0}}));
}

TEST_F(EngineServicesTest, HitTransformsPreferALiveBodyAndDeadOrMissingCollidersGiveNull)
{
    GameObject* parent = Track(NewScriptTestObject("body"));
    GameObject* child = Track(NewScriptTestObject("shape"));
    Ref<VeltoEngine::Rigidbody> body = AddEngineComponent<::Rigidbody, VeltoEngine::Rigidbody>(*parent);
    Ref<VeltoEngine::Collider> collider = AddEngineComponent<::SphereCollider, VeltoEngine::Collider>(*child);
    // Collider and body sit on different game objects, so their transforms differ and the checks
    // below can tell which of the two answered.
    collider->get_transform()->SetParent(body->get_transform());
    ASSERT_TRUE(ScriptObject::Exists(body));
    ASSERT_TRUE(ScriptObject::Exists(collider));

    // A hit record without a collider answers null and does not raise.
    RaycastHit zeroed;
    EXPECT_EQ(zeroed.GetRigidbody().Get(), nullptr);
    EXPECT_EQ(zeroed.GetTransform().Get(), nullptr);

    RaycastHit hit;
    hit.m_Collider = collider;
    EXPECT_EQ(hit.GetTransform().Get(), collider->get_transform().Get()) << "no body: the collider's";
    // From here on the recording native reports a body for any live collider, and the hit's
    // transform changes from the collider's to the body's.
    s_ServicesAttachedBody = body.Get();
    EXPECT_EQ(hit.GetRigidbody().Get(), body.Get());
    EXPECT_EQ(hit.GetTransform().Get(), body->get_transform().Get());
    EXPECT_NE(hit.GetTransform().Get(), collider->get_transform().Get());

    // Collision records follow the same rule; with the body gone the
    // collider's game object answers.
    Ref<Collision> collision = New<Collision>();
    // An empty collision record raises, whereas the empty hit record above gave null.
    RaisedMessage<System::NullReferenceException>([&] { collision->get_transform(); });
    collision->m_Collider = collider;
    collision->m_Rigidbody = body;
    EXPECT_EQ(collision->GetGameObject().Get(), body->get_gameObject().Get());
    EXPECT_EQ(collision->get_transform().Get(), body->get_transform().Get());
    // A destroyed collider counts as none, whatever the body.
    DestroyScriptTestObject(child);
    // The shape was tracked second, so it is slot 1; clearing it keeps TearDown from destroying it
    // again.
    m_Objects[1] = nullptr;
    // The script reference is still there, but its engine object is gone. The native would raise
    // for such a collider, so the nulls below show that the hit checks it first.
    EXPECT_FALSE(ScriptObject::Exists(collider));
    EXPECT_EQ(hit.GetRigidbody().Get(), nullptr);
    EXPECT_EQ(hit.GetTransform().Get(), nullptr);
}

// The record still refers to the body after it was destroyed, so the choice must depend on whether
// the body is alive and not on whether the reference is null.
TEST_F(EngineServicesTest, CollisionWithADestroyedBodyAnswersWithTheCollidersObject)
{
    GameObject* bodyObject = Track(NewScriptTestObject("body"));
    GameObject* shapeObject = Track(NewScriptTestObject("shape"));
    Ref<VeltoEngine::Rigidbody> body = AddEngineComponent<::Rigidbody, VeltoEngine::Rigidbody>(*bodyObject);
    Ref<VeltoEngine::Collider> collider = AddEngineComponent<::SphereCollider, VeltoEngine::Collider>(*shapeObject);
    Ref<Collision> collision = New<Collision>();
    collision->m_Collider = collider;
    collision->m_Rigidbody = body;
    DestroyScriptTestObject(bodyObject);
    m_Objects[0] = nullptr;
    EXPECT_EQ(collision->GetGameObject().Get(), collider->get_gameObject().Get());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The deprecated accessor follows the same rule but returns the component itself, here the
    // collider.
    EXPECT_EQ(collision->GetBodyOrColliderLegacy().Get(), collider.Get());
#pragma GCC diagnostic pop
    // No contacts were put into this record, and asking for their enumerator raises instead of
    // giving an empty one.
    RaisedMessage<System::NullReferenceException>([&] { collision->GetContactEnumerator(); });

    Ref<ControllerColliderHit> controllerHit = New<ControllerColliderHit>();
    // The flag goes in and out as a bool but is stored as an integer, where true is 1.
    controllerHit->SetPushFlag(true);
    EXPECT_TRUE(controllerHit->GetPushFlag());
    EXPECT_EQ(controllerHit->m_Push, 1);
    // The hit was given no controller or collider, so there is no game object to answer with.
    RaisedMessage<System::NullReferenceException>([&] { controllerHit->GetGameObject(); });
}

// ---- operations, resources and the download cache ----

uint64_t s_ServicesCachedWords[2] = {};

// Copies both words, since the hash belongs to the caller and the test looks at it only after the
// call has returned.
int32_t ServicesIsVersionCached(System::String*, uint64_t* hash)
{
    s_ServicesCachedWords[0] = hash[0];
    s_ServicesCachedWords[1] = hash[1];
    return 1;
}

// Fails for operations marked with it; finalisers of others find nothing.
int s_ServicesFailingOperation = 0;

// Raises only for an operation whose native pointer is the address of the marker. The registration
// outlives the test, so releasing any other operation must pass quietly.
void ServicesFailingRelease(VeltoEngine::AsyncOperation* self)
{
    if (self != nullptr && self->m_NativeOperation == &s_ServicesFailingOperation)
        Raise<System::InvalidOperationException>("release failed");
}

// Answers a script asset whatever the type asked for.
VeltoEngine::Object* ServicesBuiltinResource(System::Type*, System::String*)
{
    return ScriptableObject::CreateInstance<ApiTestScripts::Note>().Get();
}

TEST_F(EngineServicesTest, OperationFinalisersRaiseTheReleasesErrorAfterTheirWorkAndTypedLookupsCast)
{
    // The static's initialiser runs once per process, so repeating the test does not register the
    // natives a second time.
    static const bool s_Registered = []
    {
        ambrel::AddInternalCall("VeltoEngine.Caching::INTERNAL_CALL_IsVersionCached", &ServicesIsVersionCached);
        ambrel::AddInternalCall("VeltoEngine.AsyncOperation::InternalDestroy", &ServicesFailingRelease);
        ambrel::AddInternalCall("VeltoEngine.Resources::GetBuiltinResource", &ServicesBuiltinResource);
        return true;
    }();
    (void)s_Registered;

    // A plain version number becomes a 128-bit hash with the number in the last of its four 32-bit
    // words: 7 arrives as 0, 0, 0, 7.
    EXPECT_TRUE(VeltoEngine::Caching::IsVersionCachedByNumber(System::String::New("http://bundles/a"), 7));
    uint32_t words[4];
    // The two 64-bit words are copied out as four 32-bit ones to see each part by itself. On a
    // little-endian machine the 7 sits in the upper half of the second long word.
    std::memcpy(words, s_ServicesCachedWords, sizeof(words));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 7u);

    Ref<VeltoEngine::AsyncOperation> operation = New<VeltoEngine::AsyncOperation>();
    operation->m_NativeOperation = &s_ServicesFailingOperation;
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { operation->Finalize(); }), "release failed");
    // Takes the marker away again, so that a later finaliser run for this object does not raise
    // outside the test.
    operation->m_NativeOperation = nullptr;

    // The native returns a Note whatever type is requested, so this lookup succeeds and the next,
    // which asks for a Collider, must raise a cast error instead of returning null.
    EXPECT_TRUE(VeltoEngine::Resources::GetBuiltinResourceOfType<ApiTestScripts::Note>(System::String::New("a")));
    RaisedMessage<System::InvalidCastException>(
        [&] { VeltoEngine::Resources::GetBuiltinResourceOfType<VeltoEngine::Collider>(System::String::New("a")); });
}

// ---- player connection ----

TEST_F(EngineServicesTest, PlayerConnectionCallbacksCreateTheAssetAndDeliverMessagesToTheirSubscribers)
{
    namespace Connection = VeltoEngine::Networking::PlayerConnection;
    using Connection::PlayerConnection;
    std::vector<std::string> heard;
    std::vector<std::string>* sink = &heard;

    // The first callback creates the hidden asset; the connect is recorded.
    ASSERT_FALSE(ScriptObject::Exists(Statics<PlayerConnection>().s_Instance));
    // Player 4 connects before any listener exists: it counts in the player list, but "connected
    // 4" never appears among the heard lines.
    PlayerConnection::ConnectedCallbackInternal(4);
    Ref<PlayerConnection> instance = Statics<PlayerConnection>().s_Instance;
    ASSERT_TRUE(ScriptObject::Exists(instance));
    EXPECT_EQ(instance->get_hideFlags(), 61);
    EXPECT_EQ(instance->m_ConnectedPlayers->Count(), 1);
    Ref<Connection::ConnectionEvents> events = instance->m_ConnectionEvents;
    events->m_ConnectedEvent->AddRuntimeListener(VeltoEngine::Events::ListenerAction<int32_t>::FromLambda(
        [sink](int32_t id) { sink->push_back("connected " + std::to_string(id)); }));
    events->m_DisconnectedEvent->AddRuntimeListener(VeltoEngine::Events::ListenerAction<int32_t>::FromLambda(
        [sink](int32_t id) { sink->push_back("disconnected " + std::to_string(id)); }));
    // The second connect must use the asset that the first one made, since the listeners were
    // added to that one; the check on GetInstance confirms it.
    PlayerConnection::ConnectedCallbackInternal(5);
    PlayerConnection::DisconnectedCallback(4);
    EXPECT_EQ(PlayerConnection::GetInstance().Get(), instance.Get());
    EXPECT_EQ(instance->m_ConnectedPlayers->Count(), 2) << "a disconnect keeps the player listed";

    // Two subscribers of one type share one record, in list order.
    const char* kType = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
    // Each handler stores the address of the record it was given, so that the two can be compared
    // after the call.
    uintptr_t shared[2] = {};
    // A lambda that captured the array by value would write to its own copy; through the pointer
    // the handlers write to the array itself.
    uintptr_t* records = shared;
    for (int index = 0; index < 2; ++index)
    {
        Ref<Connection::MessageSubscriber> subscriber = New<Connection::MessageSubscriber>();
        subscriber->m_MessageTypeId = System::String::New(kType);
        subscriber->m_MessageEvent->AddRuntimeListener(
            VeltoEngine::Events::ListenerAction<Connection::MessageArgs>::FromLambda(
                [sink, records, index](Ref<Connection::MessageArgs> args)
                {
                    records[index] = reinterpret_cast<uintptr_t>(args.Get());
                    sink->push_back(
                        "message " + std::to_string(index) + " from " + std::to_string(args->playerId) +
                        (args->data.Get() == nullptr ? " null" : " bytes " + std::to_string(args->data->get_Length())));
                }));
        // The subscriber goes straight into the list, after its type and listener are set;
        // delivery follows the order in which the two were added.
        events->m_Subscribers->Add(subscriber);
    }
    const uint8_t bytes[3] = {1, 2, 3};
    // Null data with length 0 reaches the handlers as a null array, not an empty one. The next
    // call passes three bytes, which arrive as an array of length 3.
    PlayerConnection::MessageCallbackInternal(nullptr, 0, 7, System::String::New(kType));
    PlayerConnection::MessageCallbackInternal(const_cast<uint8_t*>(bytes), 3, 8, System::String::New(kType));
    // Rules out that the two addresses are equal merely because neither handler ran. They are
    // those of the second message, which overwrote the first one's.
    EXPECT_NE(shared[0], 0u);
    EXPECT_EQ(shared[0], shared[1]);
    EXPECT_EQ(heard, (std::vector<std::string>{"connected 5", "disconnected 4", "message 0 from 7 null",
                                               "message 1 from 7 null", "message 0 from 8 bytes 3",
                                               "message 1 from 8 bytes 3"}));

    ScopedLogCapture log;
    // No subscriber has this type, so the message is dropped with one error that names the type.
    // The id is given in braces, which the parser accepts, and the check looks for the id alone.
    PlayerConnection::MessageCallbackInternal(nullptr, 0, 7,
                                              System::String::New("{11111111-2222-3333-4444-555555555555}"));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("11111111-2222-3333-4444-555555555555"), std::string::npos) << log.Errors()[0];
    // A length of 2^63 is one more than a signed 64-bit integer can hold. The call must raise
    // before it reads the data, which has only three bytes.
    EXPECT_EQ(RaisedMessage<System::OverflowException>(
                  [&]
                  {
                      PlayerConnection::MessageCallbackInternal(const_cast<uint8_t*>(bytes), uint64_t{1} << 63, 7,
                                                                System::String::New(kType));
                  }),
              "Arithmetic operation resulted in an overflow.");
    // Text that does not parse as an id raises a format error, unlike a well-formed id without
    // subscribers, which is only logged.
    RaisedMessage<System::FormatException>(
        [&] { PlayerConnection::MessageCallbackInternal(nullptr, 0, 7, System::String::New("not a guid")); });
}

// ---- preferences ----

TEST_F(EngineServicesTest, PreferencesKeepTheirKindAndARefusingStoreRaises)
{
    using Prefs = VeltoEngine::PlayerPrefs;
    // The process id in the name keeps test programs that run at the same time from sharing one
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velto-services-prefs-" + std::to_string(getpid()) + ".json");
    ::PlayerPrefs::Open(file.string());

    auto key = [](const char* text) { return Ref<System::String>(System::String::New(text)); };
    Prefs::SetInt(key("count"), 7);
    Prefs::SetFloat(key("volume"), 0.5f);
    Prefs::SetString(key("name"), key("Ada"));
    // The fallback -1 differs from each stored value, so a fallback answer cannot be mistaken for
    // a stored one. Reading an entry as another kind gives the fallback and does not convert: 7 is
    // not read as 7.0, nor as the text "7".
    EXPECT_EQ(Prefs::GetInt(key("count"), -1), 7);
    EXPECT_EQ(Prefs::GetInt(key("volume"), -1), -1) << "a float is no int";
    EXPECT_EQ(Prefs::GetFloat(key("count"), -1.0f), -1.0f) << "an int is no float";
    EXPECT_EQ(Prefs::GetFloat(key("volume"), -1.0f), 0.5f);
    EXPECT_EQ(Prefs::GetString(key("count"), key("none"))->ToUtf8(), "none");
    // The forms without a fallback argument give an empty string or zero for a key that was never
    // set.
    EXPECT_EQ(Prefs::GetStringOrEmpty(key("missing"))->ToUtf8(), "");
    EXPECT_EQ(Prefs::GetIntOrZero(key("missing")), 0);
    EXPECT_EQ(Prefs::GetFloatOrZero(key("missing")), 0.0f);
    Prefs::DeleteAll();
    for (const char* text : {"count", "volume", "name"})
        EXPECT_FALSE(Prefs::HasKey(key(text))) << text;

    {
        // The inner block limits the refusing store to these writes. Both setters must raise, with
        // the same non-empty message whether the value is a number or text.
        RefusingPreferenceStore refusing;
        const std::string intRefused = RaisedMessage<PreferencesException>([&] { Prefs::SetInt(key("count"), 1); });
        const std::string textRefused =
            RaisedMessage<PreferencesException>([&] { Prefs::SetString(key("name"), key("x")); });
        EXPECT_FALSE(intRefused.empty());
        EXPECT_EQ(intRefused, textRefused);
        // The refused write left no entry behind; DeleteAll had removed the earlier one under the
        // same key.
        EXPECT_FALSE(Prefs::HasKey(key("count")));
    }
    // This overload reports a failure through the error code and does not throw, so a file that is
    // already gone cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// ---- script assets ----

TEST_F(EngineServicesTest, CreateInstanceMakesScriptAssetsAndRefusesOtherClassesWithTheirMessage)
{
    ScopedLogCapture log;
    // The first name belongs to a script class that is no script asset, the second to no class at
    // all. Both give null without raising, and each logs its own message.
    EXPECT_EQ(ScriptableObject::CreateInstance(System::String::New("ApiTests.EventReceiver")).Get(), nullptr);
    EXPECT_EQ(ScriptableObject::CreateInstance(System::String::New("Game.Nothing")).Get(), nullptr);
    EXPECT_EQ(log.Errors(),
              (Calls{"Instance of ApiTests.EventReceiver couldn't be created. The the script class needs to derive "
                     "from ScriptableObject.",
                     "Instance of Game.Nothing couldn't be created because there is no script with that name."}));

    // The counters are static and keep growing across tests, so the checks compare against the
    // values read here and not against fixed numbers.
    const int constructedBefore = ApiTestScripts::Note::s_Constructed;
    const int awakenedBefore = ApiTestScripts::Note::s_Awakened;
    const int enabledBefore = ApiTestScripts::Note::s_Enabled;
    // Creation by name and creation by type must behave alike: each constructs, awakens and
    // enables its asset once, which makes the two added to each counter.
    Ref<ScriptableObject> byName = ScriptableObject::CreateInstance(System::String::New("Game.Note"));
    Ref<ApiTestScripts::Note> byType = ScriptableObject::CreateInstance<ApiTestScripts::Note>();
    ASSERT_TRUE(ScriptObject::Exists(byName));
    ASSERT_TRUE(ScriptObject::Exists(byType));
    EXPECT_TRUE(Is<ApiTestScripts::Note>(byName));
    EXPECT_EQ(ApiTestScripts::Note::s_Constructed, constructedBefore + 2);
    // Each asset has had its loaded notification before the caller sees it.
    EXPECT_EQ(ApiTestScripts::Note::s_Awakened, awakenedBefore + 2);
    EXPECT_EQ(ApiTestScripts::Note::s_Enabled, enabledBefore + 2);
    EXPECT_TRUE(log.Warnings().empty()) << "the engine binds before the constructor runs";
    // Having no game object, a script asset is found by the active-only search.
    Ref<Array<VeltoEngine::Object>> found = VeltoEngine::Object::FindObjectsOfType(TypeOf<ApiTestScripts::Note>());
    ASSERT_NE(found.Get(), nullptr);
    // At least two, not exactly two: notes made by other tests may still be alive when this one
    // runs.
    EXPECT_GE(found->get_Length(), 2);
}

TEST_F(EngineServicesTest, AScriptAssetGivenToAnEngineObjectIsBoundBeforeItsConstructorRuns)
{
    // As when a script asset is read from a file: the engine object exists
    // first and gets its script object from the class.
    ScopedLogCapture log;
    const int constructedBefore = ApiTestScripts::Note::s_Constructed;
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    // Giving the engine object its class is what creates the script object; the constructor count
    // rises by exactly one.
    behaviour->SetScriptClass(ambrel::ClassOf<ApiTestScripts::Note>());
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(ApiTestScripts::Note::s_Constructed, constructedBefore + 1);
    // Its constructor found its engine object: no warning, no second object.
    EXPECT_TRUE(log.Warnings().empty()) << log.ConsoleText();
    // Both sides report the same instance id, so the script object is bound to this engine object
    // and not to one made by its constructor.
    EXPECT_EQ(InstanceIDOfScriptObject(behaviour->GetInstance()), behaviour->GetInstanceID());
    // The test produced the engine object itself, so it also destroys it.
    DestroyObject(behaviour);
}

TEST_F(EngineServicesTest, NewOnAScriptAssetClassWarnsOnceAndStillBindsAUsableObject)
{
    ScopedLogCapture log;
    const int awakenedBefore = ApiTestScripts::Note::s_Awakened;
    // Made with New instead of CreateInstance: the object is still awakened once, but the misuse
    // is logged as a warning.
    Ref<ApiTestScripts::Note> note = New<ApiTestScripts::Note>();
    EXPECT_EQ(ApiTestScripts::Note::s_Awakened, awakenedBefore + 1);
    EXPECT_EQ(log.Warnings(), (Calls{"Game.Note must be instantiated using the ScriptableObject.CreateInstance method "
                                     "instead of new Note."}));
    ASSERT_TRUE(ScriptObject::Exists(note));
    // A script method, the name property and destruction are tried in turn, to show that the
    // object is bound as fully as one made the intended way.
    EXPECT_EQ(note->Twice(21), 42);
    note->set_name(System::String::New("memo"));
    EXPECT_EQ(note->get_name()->ToUtf8(), "memo");
    ScriptObject::DestroyImmediateKeepAssets(note);
    // The reference itself is still set; Exists is false because the engine object behind it is
    // gone.
    EXPECT_FALSE(ScriptObject::Exists(note));
}

// ---- attribute queries ----

TEST_F(EngineServicesTest, AttributeQueriesWalkTheClassChainBelowMonoBehaviour)
{
    using ApiTestScripts::EventReceiver;
    using ApiTestScripts::MouseReceiver;
    // The answer has three slots however few are needed: one required component fills the first
    // and leaves the other two null.
    Ref<Array<System::Type>> one = AttributeHelperEngine::GetRequiredComponents(TypeOf<ApiTestScripts::NeedsOne>());
    ASSERT_TRUE(one);
    ASSERT_EQ(one->get_Length(), 3);
    EXPECT_EQ((*one)[0].Get(), TypeOf<EventReceiver>().Get());
    EXPECT_EQ((*one)[1].Get(), nullptr);
    EXPECT_EQ((*one)[2].Get(), nullptr);

    Ref<Array<System::Type>> more = AttributeHelperEngine::GetRequiredComponents(TypeOf<ApiTestScripts::NeedsMore>());
    ASSERT_TRUE(more);
    // All three slots are used here, so unlike the answer above this one has no null at the end.
    ASSERT_EQ(more->get_Length(), 3);
    EXPECT_EQ((*more)[0].Get(), TypeOf<ApiTestScripts::NeedsOne>().Get()) << "the derived class's first";
    EXPECT_EQ((*more)[1].Get(), TypeOf<EventReceiver>().Get());
    EXPECT_EQ((*more)[2].Get(), TypeOf<MouseReceiver>().Get());

    // The answer is the ancestor that forbids a second copy, not the class that was asked about.
    EXPECT_EQ(
        AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<ApiTestScripts::SingleChild>()).Get(),
        TypeOf<ApiTestScripts::SingleGrand>().Get());
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(TypeOf<ApiTestScripts::EditorToolChild>()));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(TypeOf<EventReceiver>()));
    // A class without an execution order answers 0, so 0 alone does not tell whether an order was
    // declared.
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf<ApiTestScripts::OrderedChild>()), 42);
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf<EventReceiver>()), 0);
    // The typed lookup returns the attribute object itself, and its order agrees with the value
    // from the query above.
    EXPECT_EQ(AttributeHelperEngine::GetCustomAttributeOfType<VeltoEngine::DefaultExecutionOrder>(
                  TypeOf<ApiTestScripts::OrderedChild>())
                  ->get_order(),
              42);
    EXPECT_EQ(AttributeHelperEngine::GetCustomAttributeOfType<System::Attribute>(TypeOf<EventReceiver>()).Get(),
              nullptr);
    // A null type raises here, whereas the four queries in the loop below take null and give their
    // empty answers.
    EXPECT_THROW(AttributeHelperEngine::GetCustomAttributeOfType<VeltoEngine::DefaultExecutionOrder>(nullptr),
                 ambrel::ManagedExceptionThrow);

    // The component base itself and null: the walk is empty.
    for (Ref<System::Type> empty : {TypeOf<VeltoEngine::MonoBehaviour>(), Ref<System::Type>()})
    {
        EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(empty).Get(), nullptr);
        EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(empty).Get(), nullptr);
        EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(empty));
        EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(empty), 0);
    }
}

TEST_F(EngineServicesTest, StateMachineCallbacksComeInBothFormsAndTheLayoutRecordDoesNothing)
{
    int32_t forms = 0;
    // With the start position 0, rfind can match only at the beginning of the name, which makes
    // this a prefix test. Overloads are separate entries in the method list, so each form of a
    // callback is counted.
    for (const ambrel::Method* method : ambrel::ClassOf<StateMachineBehaviour>()->m_Methods)
        forms += method->m_Name.rfind("OnState", 0) == 0 ? 1 : 0;
    EXPECT_EQ(forms, 14);
    LayoutDriverRecord record;
    // Both calls must accept being used without real objects, and the record's only checked field
    // must still be 0 afterwards.
    record.ClearDriven();
    record.RecordDriven(nullptr, nullptr, 3);
    EXPECT_EQ(record.m_Unused, 0);
}
} // namespace
