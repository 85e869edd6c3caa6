// Natives of components, game objects and objects, through script-side calls.
#include <thread>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/PersistentManagerHooks.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Each test starts with one native game object and reaches it through its script wrapper. A test
// that destroys the object itself must set m_Enemy to null, or TearDown would destroy it a second
// time.
class ObjectNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_Enemy = NewScriptTestObject("Enemy");
    }
    void TearDown() override { DestroyScriptTestObject(m_Enemy); }

    // Looks the wrapper up from the native transform at every call, so it may be used only while
    // m_Enemy is alive. Tests that destroy the object fetch their wrapper first.
    Ref<VeltoEngine::Transform> TransformWrapper()
    {
        return Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(m_Enemy->GetTransform()));
    }

    GameObject* m_Enemy = nullptr;
};

// Wrappers are compared by address: whichever way the transform is reached, the script must get
// the same object, or reference comparisons in scripts would fail.
TEST_F(ObjectNativesTest, GetTransformIsOneWrapperAndRaisesForAnUnattachedComponent)
{
    Ref<VeltoEngine::GameObject> wrapper = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Enemy));
    Ref<VeltoEngine::Transform> transform = TransformWrapper();
    Ref<VeltoEngine::Transform> first = transform->get_transform();
    EXPECT_EQ(first.Get(), transform.Get());
    EXPECT_EQ(transform->get_transform().Get(), first.Get());
    EXPECT_EQ(wrapper->get_transform().Get(), first.Get());

    // Produced directly and not added through a game object, so it has no owner. The test has to
    // destroy it itself.
    auto* loose = static_cast<Transform*>(
        ::Object::Produce(Transform::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    loose->Reset();
    Ref<VeltoEngine::Transform> looseWrapper = Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(loose));
    EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { looseWrapper->get_transform(); }),
              "The component is not attached to any game object!");
    // The two getters differ for a component without an owner: get_transform raises, while
    // get_gameObject answers null.
    EXPECT_EQ(looseWrapper->get_gameObject().Get(), nullptr);
    DestroyObject(loose);
}

// A name may belong to an engine class or a script class. The first gives the component's wrapper,
// the second the script instance itself.
TEST_F(ObjectNativesTest, GetComponentByNameFindsEngineAndScriptClasses)
{
    ::MonoBehaviour* receiver = AddScript<GameScripts::Receiver>(*m_Enemy);
    Ref<VeltoEngine::Transform> transform = TransformWrapper();
    auto byName = [&](const char* name)
    { return transform->GetComponentByName(Ref<System::String>(System::String::New(name))).Get(); };
    EXPECT_EQ(byName("Transform"), transform.Get());
    EXPECT_EQ(byName("Receiver"), receiver->GetInstance());
    // A class the object does not have and an empty name both give null; neither raises.
    EXPECT_EQ(byName("Camera"), nullptr);
    EXPECT_EQ(byName(""), nullptr);
}

// Each way of making a script asset wakes it (Awake, then OnEnable), the
// script-side `new` too, after its warning.
TEST_F(ObjectNativesTest, EveryWayOfMakingAScriptAssetRunsItsAwakeStep)
{
    using Make = Ref<VeltoEngine::Object> (*)();
    // The lambdas capture nothing and spell out the same return type, so all three convert to the
    // one function pointer type Make.
    const std::pair<const char*, Make> ways[] = {
        {"from its type",
         []() -> Ref<VeltoEngine::Object>
         { return VeltoEngine::ScriptableObject::CreateInstance<GameScripts::Asset>(); }},
        {"by class name",
         []() -> Ref<VeltoEngine::Object>
         { return VeltoEngine::ScriptableObject::CreateInstance(System::String::New("Asset")); }},
        {"with new", []() -> Ref<VeltoEngine::Object> { return New<GameScripts::Asset>(); }},
    };
    for (const auto& [way, make] : ways)
    {
        SCOPED_TRACE(way);
        // Cleared in each pass, since the comparison below expects exactly the two entries of this
        // asset and nothing left from the one before.
        GameScripts::ScriptLog().clear();
        ScopedLogCapture capture;
        Ref<VeltoEngine::Object> asset = make();
        // A non-zero ID shows that a native object stands behind the script object, also for the
        // one made with a plain New.
        ASSERT_NE(InstanceIDOfScriptObject(reinterpret_cast<ScriptingObjectPtr>(asset.GetObject())), 0);
        EXPECT_EQ(GameScripts::ScriptLog(), (std::vector<std::string>{"Asset Awake", "Asset OnEnable"}));
        VeltoEngine::Object::DestroyImmediate(asset, true);
    }
    // The last asset was destroyed after its log was compared, so the shared log is emptied once
    // more for the tests that follow.
    GameScripts::ScriptLog().clear();
}

// A scriptable object has no game object: the scene-object search still
// finds it, and an asset unload takes it while it refuses other components.
TEST_F(ObjectNativesTest, ScriptableObjectsCountAsSceneObjectsAndAsUnloadableAssets)
{
    Ref<GameScripts::Asset> asset = VeltoEngine::ScriptableObject::CreateInstance<GameScripts::Asset>();
    ASSERT_NE(asset.GetObject(), nullptr);
    // The array is typed by the class asked for.
    Ref<Array<GameScripts::Asset>> found = Ref<Array<GameScripts::Asset>>::FromObject(
        VeltoEngine::Object::FindObjectsOfType(TypeOf<GameScripts::Asset>()).GetObject());
    ASSERT_NE(found.GetObject(), nullptr);
    // Looks for the asset among all results and does not check their number, because the world may
    // hold other assets of this class.
    bool holds = false;
    for (int32_t i = 0; i < found->Count(); ++i)
        holds |= (*found)[i].GetObject() == asset.GetObject();
    EXPECT_TRUE(holds);

    MonoManager* manager = MonoManagerInstance();
    ASSERT_NE(manager, nullptr);
    // Goes from the script object to its native one by instance ID, the same way the checks at the
    // end tell whether an object still exists.
    Object* engineAsset =
        ResolveInstanceID(InstanceIDOfScriptObject(reinterpret_cast<ScriptingObjectPtr>(asset.GetObject())));
    ASSERT_NE(engineAsset, nullptr);
    // A stored script component belongs to its game object: no asset of its own.
    ::MonoBehaviour* component = AddScript<GameScripts::Receiver>(*m_Enemy);
    ASSERT_NE(component, nullptr);
    const InstanceID componentID = component->GetInstanceID();
    // Both objects are marked persistent, so that flag cannot be what sets them apart: the
    // component is refused because it belongs to a game object.
    component->SetIsPersistent(true);
    engineAsset->SetIsPersistent(true);
    // The ID has to be taken before the unload. Afterwards engineAsset points at a destroyed
    // object and only the number may be used.
    const InstanceID assetID = engineAsset->GetInstanceID();
    ScopedLogCapture capture;
    // The refused component must stay and log one entry; the asset must go without logging. That
    // is why a single entry is expected after both calls.
    manager->UnloadAsset(component);
    manager->UnloadAsset(engineAsset);
    // An ASSERT because the next line uses the pointer: if the component had been unloaded, the
    // test has to stop here.
    ASSERT_EQ(ResolveInstanceID(componentID), component);
    component->SetIsPersistent(false);
    ASSERT_EQ(capture.Entries().size(), 1u);
    // The entry is recognised by the line number it carries and not by its text, so a change to
    // that number in the logging call has to be repeated here.
    EXPECT_EQ(capture.Entries()[0].line, 401);
    EXPECT_EQ(ResolveInstanceID(assetID), nullptr);
}

// Pins the order of two checks. The tag name is turned into a tag first, and only then is the
// object itself looked at, so on a destroyed object the error depends on the name that was passed.
TEST_F(ObjectNativesTest, TagsConvertBeforeTheSelfCheck)
{
    Ref<VeltoEngine::GameObject> wrapper = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Enemy));
    Ref<VeltoEngine::Transform> transform = TransformWrapper();
    // A second reference to the same wrapper, not another object. Being a managed object, it
    // outlives the native one destroyed below.
    Ref<VeltoEngine::Transform> detached = transform;
    EXPECT_TRUE(transform->CompareTag(Ref<System::String>(System::String::New("Untagged"))));
    wrapper->set_tag(Ref<System::String>(System::String::New("Player")));
    EXPECT_EQ(wrapper->get_tag()->ToUtf8(), "Player");
    EXPECT_EQ(VeltoEngine::GameObject::FindGameObjectWithTag(Ref<System::String>(System::String::New("Player"))).Get(),
              wrapper.Get());

    DestroyScriptTestObject(m_Enemy);
    m_Enemy = nullptr;
    // The object is gone and the tag is unknown: the tag error wins, which shows that the name was
    // converted first.
    EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>(
                  [&] { detached->CompareTag(Ref<System::String>(System::String::New("Nope"))); }),
              "Tag: Nope is not defined.");
    // The same exception type that a destroyed object gives, but with a message of its own, so the
    // text tells the two cases apart.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { detached->CompareTag(nullptr); }),
              "Tag: tag name is null.");
    {
        ScopedLogCapture log;
        // Setting an unknown tag logs where comparing one raises. It also returns before the
        // object is looked at: the wrapper is dead, yet nothing is raised, and the entry names no
        // object (instance ID 0).
        wrapper->set_tag(Ref<System::String>(System::String::New("Nope")));
        std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "Tag: Nope is not defined.");
        EXPECT_EQ(entries[0].instanceID, 0);
    }
    // "Player" is a known tag, so the conversion succeeds and the call gets as far as the dead
    // object. That raises with an empty message.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>(
                  [&] { wrapper->set_tag(Ref<System::String>(System::String::New("Player"))); }),
              "");
}

// The native writes its answer into a slot the caller owns. When it raises, the slot must already
// be null, or a caller that catches the exception would go on with an old component.
TEST_F(ObjectNativesTest, GetComponentFastPathClearsTheSlotBeforeRaising)
{
    Ref<VeltoEngine::GameObject> wrapper = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Enemy));
    Ref<VeltoEngine::Transform> transform = TransformWrapper();
    VeltoEngine::ComponentFastPathRecord record;
    // The call is given the address of next, yet the answer arrives in result. The native finds
    // one field from the other, so their places in the record are part of the contract.
    transform->GetComponentFastPath(TypeOf<VeltoEngine::Transform>(), &record.next);
    EXPECT_EQ(record.result, transform.Get());

    DestroyScriptTestObject(m_Enemy);
    m_Enemy = nullptr;
    for (bool onGameObject : {false, true})
    {
        // Filled with an old pointer in each pass. Without this the second pass would start from
        // the null the first one left and prove nothing.
        record.result = reinterpret_cast<System::Object*>(transform.Get());
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>(
                      [&]
                      {
                          if (onGameObject)
                              wrapper->GetComponentFastPath(TypeOf<VeltoEngine::Transform>(), &record.next);
                          else
                              transform->GetComponentFastPath(TypeOf<VeltoEngine::Transform>(), &record.next);
                      }),
                  "");
        EXPECT_EQ(record.result, nullptr);
    }
}

// Script code may read the instance ID directly from native memory, so the offset handed out has
// to match the real layout of the native object.
TEST_F(ObjectNativesTest, ToStringAndTheInstanceIDOffset)
{
    Ref<VeltoEngine::GameObject> wrapper = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Enemy));
    // The object's name followed by its full class name in brackets.
    EXPECT_EQ(wrapper->ToString()->ToUtf8(), "Enemy (VeltoEngine.GameObject)");
    const int32_t offset = VeltoEngine::Object::GetOffsetOfInstanceIDInCPlusPlusObject();
    EXPECT_EQ(offset, 8);
    int32_t stored = 0;
    // Reads four bytes, starting eight bytes into the native object, and must find the ID that the
    // API reports. Copying them avoids reading through a cast pointer.
    std::memcpy(&stored, static_cast<char*>(wrapper->NativePointer()) + offset, sizeof(stored));
    EXPECT_EQ(stored, InstanceIDOfScriptObject(wrapper.Get()));
    EXPECT_TRUE(VeltoEngine::Object::DoesObjectWithInstanceIDExist(stored));
    EXPECT_FALSE(VeltoEngine::Object::DoesObjectWithInstanceIDExist(0));

    DestroyScriptTestObject(m_Enemy);
    m_Enemy = nullptr;
    // The wrapper is still a usable managed object after the native one is gone. It then prints as
    // "null", and the ID saved earlier no longer exists; that ID can no longer be read from the
    // native memory.
    EXPECT_EQ(wrapper->ToString()->ToUtf8(), "null");
    EXPECT_FALSE(VeltoEngine::Object::DoesObjectWithInstanceIDExist(stored));
}

// An object need not be in memory to exist: when no loaded object has the ID, the persistent
// manager's hook is asked.
TEST_F(ObjectNativesTest, AnIDOnlyItsLoadedFileStillHoldsExists)
{
    // The test sets the hooks and leaves them null at the end, which would cut off a manager
    // already in place.
    if (HasPersistentManager())
        GTEST_SKIP() << "the world has a persistent manager of its own";
    // A stand-in for a loaded file that still holds object 4242 on disk.
    PersistentManagerHooks hooks;
    hooks.isLoadable = [](InstanceID instanceID) { return instanceID == 4242; };
    SetPersistentManagerHooks(&hooks);
    EXPECT_TRUE(VeltoEngine::Object::DoesObjectWithInstanceIDExist(4242));
    EXPECT_FALSE(VeltoEngine::Object::DoesObjectWithInstanceIDExist(4244));
    // The hooks object is a local, so it must be unregistered before the test returns.
    SetPersistentManagerHooks(nullptr);
}

// Counts the game objects before and after the failed call. A copy made ahead of the parent check
// would be left over and raise the count.
TEST_F(ObjectNativesTest, CloningWithANullParentRaisesBeforeCopying)
{
    Ref<VeltoEngine::GameObject> wrapper = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Enemy));
    dynamic_array<int32_t> before(kMemTempAlloc);
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), before, false);
    // The native is called directly with a null parent. Its last parameter is a Boolean in the
    // signature and is passed as an int32_t, here 1.
    static InternalCall<VeltoEngine::Object*(VeltoEngine::Object*, VeltoEngine::Transform*, int32_t)> s_CloneWithParent(
        "VeltoEngine.Object::Internal_CloneSingleWithParent(VeltoEngine.Object,VeltoEngine.Transform,System.Boolean)");
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_CloneWithParent(wrapper.Get(), nullptr, 1); }), "");
    dynamic_array<int32_t> after(kMemTempAlloc);
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), after, false);
    EXPECT_EQ(after.size(), before.size());

    // Cloning without a parent works and gives a different wrapper. The fixture knows only
    // m_Enemy, so the copy is destroyed here.
    Ref<VeltoEngine::Object> copy = VeltoEngine::Object::InstantiateCopy(Ref<VeltoEngine::Object>(wrapper));
    ASSERT_TRUE(VeltoEngine::Object::Exists(copy));
    EXPECT_NE(copy.Get(), wrapper.Get());
    DestroyScriptTestObject(static_cast<GameObject*>(NativeObjectOrNull(copy.Get())));
}

// The call on the main thread has no check around it: it simply has to return, as an exception
// would fail the test.
TEST_F(ObjectNativesTest, EnsureRunningOnMainThreadRaisesOnlyOnAWorker)
{
    VeltoEngine::Object::EnsureRunningOnMainThread();
    std::string message;
    std::thread worker(
        [&]
        {
            // A thread has to be attached to the runtime before it may run script code, and
            // detached again before it ends.
            AttachThread(scripting::RootDomain());
            message =
                RaisedMessage<VeltoEngine::VeltoException>([] { VeltoEngine::Object::EnsureRunningOnMainThread(); });
            DetachThread();
        });
    // The worker writes message and this thread reads it only after the join, so no lock is
    // needed.
    worker.join();
    EXPECT_EQ(message, "EnsureRunningOnMainThread can only be called from the main thread");
}

// Here the script side comes first: constructing the wrapper creates the native object, which must
// then be bound to that same wrapper and not to a second one made later.
TEST_F(ObjectNativesTest, CreatedGameObjectsBindTheConstructedWrapper)
{
    Ref<VeltoEngine::GameObject> created =
        New<VeltoEngine::GameObject>(Ref<System::String>(System::String::New("Spawned")));
    auto* gameObject = static_cast<GameObject*>(NativeObjectOrNull(created.Get()));
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "Spawned");
    EXPECT_NE(gameObject->GetTransform(), nullptr);
    EXPECT_EQ(ScriptWrapperOf(gameObject), created.Get());
    // The leading slash makes this a path from the root, and the new object has no parent.
    EXPECT_EQ(VeltoEngine::GameObject::Find(Ref<System::String>(System::String::New("/Spawned"))).Get(), created.Get());
    // Neither of the two objects made in this test belongs to the fixture, so each is destroyed by
    // hand.
    DestroyScriptTestObject(gameObject);

    // Without a name: the default name, active, its transform first in the list.
    Ref<VeltoEngine::GameObject> unnamed = New<VeltoEngine::GameObject>();
    auto* plain = static_cast<GameObject*>(NativeObjectOrNull(unnamed.Get()));
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetName(), "New Game Object");
    EXPECT_TRUE(plain->IsActiveInHierarchy());
    ASSERT_EQ(plain->GetComponentCount(), 1u);
    EXPECT_EQ(plain->GetComponentAtIndex(0), plain->GetTransform());
    DestroyScriptTestObject(plain);
}
} // namespace

// ---- the generic component queries, message forwarders and tracked references ----

#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/TrackedReference.h"

namespace
{
using GameScripts::Receiver;
using ObjectQueryNames = std::vector<std::string>;

// Root (a receiver) <- Middle (a receiver) <- Leaf (a receiver, inactive).
class ComponentQueryTest : public testing::Test
{
protected:
    // The leaf is switched off only after all three scripts have been added, and the log is
    // cleared last, so messages logged during the set-up do not count in the tests.
    void SetUp() override
    {
        EnsureIcallWorld();
        m_Root = NewScriptTestObject("Root");
        m_Middle = NewScriptTestObject("Middle");
        m_Leaf = NewScriptTestObject("Leaf");
        m_Middle->GetTransform()->SetParent(m_Root->GetTransform(), 0);
        m_Leaf->GetTransform()->SetParent(m_Middle->GetTransform(), 0);
        for (GameObject* each : {m_Root, m_Middle, m_Leaf})
            AddScript<Receiver>(*each);
        m_Leaf->SetActive(false);
        GameScripts::ScriptLog().clear();
    }
    // Destroying the root takes its children along, so the other two must not be destroyed
    // separately.
    void TearDown() override { DestroyScriptTestObject(m_Root); }

    // Made on the caller's stack each time: the fixture itself lies in
    // memory the collector does not scan, so it holds no references.
    Ref<VeltoEngine::Transform> MiddleTransform() const
    {
        return Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(m_Middle->GetTransform()));
    }
    Ref<VeltoEngine::GameObject> MiddleObject() const
    {
        return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Middle));
    }

    // Turns a result into the names of the owning objects in the order found, so the comparisons
    // check the order as well as the contents.
    template <typename T>
    static ObjectQueryNames Owners(Ref<Array<T>> components)
    {
        ObjectQueryNames names;
        for (const Ref<T>& each : *components)
            names.push_back(each->get_gameObject()->get_name()->ToUtf8());
        return names;
    }

    GameObject* m_Root = nullptr;
    GameObject* m_Middle = nullptr;
    GameObject* m_Leaf = nullptr;
};

// Both directions start at the object itself. From Middle, a search downwards gives Middle and,
// only if inactive objects are wanted, Leaf; a search upwards gives Middle and then Root.
TEST_F(ComponentQueryTest, GenericQueriesSearchTheirDirectionWithTheInactiveFlag)
{
    struct QueryCase
    {
        const char* name;
        ObjectQueryNames found;
        ObjectQueryNames expected;
    };
    // All queries run while the table is being built, and only names are stored in it, so no
    // script reference has to live on in the array.
    const QueryCase cases[] = {
        {"object components", Owners(MiddleObject()->GetComponents<Receiver>()), {"Middle"}},
        {"object children", Owners(MiddleObject()->GetComponentsInChildren<Receiver>()), {"Middle"}},
        {"object children, inactive too",
         Owners(MiddleObject()->GetComponentsInChildren<Receiver>(true)),
         {"Middle", "Leaf"}},
        {"object parents", Owners(MiddleObject()->GetComponentsInParent<Receiver>()), {"Middle", "Root"}},
        {"component components", Owners(MiddleTransform()->GetComponents<Receiver>()), {"Middle"}},
        {"component children, inactive too",
         Owners(MiddleTransform()->GetComponentsInChildren<Receiver>(true)),
         {"Middle", "Leaf"}},
        {"component parents", Owners(MiddleTransform()->GetComponentsInParent<Receiver>()), {"Middle", "Root"}},
        {"untyped children",
         Owners(MiddleTransform()->GetComponentsInChildrenOfType(TypeOf<Receiver>(), true)),
         {"Middle", "Leaf"}},
        {"untyped parents",
         Owners(MiddleObject()->GetComponentsInParentOfType(TypeOf<Receiver>())),
         {"Middle", "Root"}},
    };
    for (const QueryCase& each : cases)
        EXPECT_EQ(each.found, each.expected) << each.name;

    // Typed results are arrays of T, untyped ones of Component.
    EXPECT_EQ(MiddleObject()->GetComponentsInChildren<Receiver>()->GetClass()->m_ElementClass,
              ambrel::ClassOf<Receiver>());
    EXPECT_EQ(MiddleObject()->GetComponentsInChildrenOfType(TypeOf<Receiver>())->GetClass()->m_ElementClass,
              ambrel::ClassOf<VeltoEngine::Component>());

    // The single form returns the first match, and the search begins with the object's own
    // component, so this is Middle and not a child.
    Ref<Receiver> leafFirst = MiddleTransform()->GetComponentInChildren<Receiver>();
    EXPECT_EQ(leafFirst->get_gameObject()->get_name()->ToUtf8(), "Middle");
    // The same holds upwards: the transform found is Middle's own and not its parent's.
    EXPECT_EQ(MiddleTransform()->GetComponentInParent<VeltoEngine::Transform>().Get(), MiddleTransform().Get());

    // One list is used for both calls. The second replaces the contents: Middle and Leaf make 2,
    // then Middle and Root make 2 again. Appending would give 4.
    auto list = New<System::Collections::Generic::List<Receiver>>();
    MiddleTransform()->GetComponentsInChildrenIntoList<Receiver>(true, list);
    EXPECT_EQ(list->get_Count(), 2);
    MiddleObject()->GetComponentsInParentIntoList<Receiver>(false, list);
    EXPECT_EQ(list->get_Count(), 2);
    EXPECT_EQ((*list)[1]->get_gameObject()->get_name()->ToUtf8(), "Root");
}

// The component forms go through the owning game object. Without one they raise a null reference
// and do not return an empty result.
TEST_F(ComponentQueryTest, ComponentFormsNeedTheOwnerGameObject)
{
    auto* loose = static_cast<Transform*>(
        ::Object::Produce(Transform::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    loose->Reset();
    Ref<VeltoEngine::Transform> looseWrapper = Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(loose));
    EXPECT_NE(RaisedMessage<System::NullReferenceException>([&] { looseWrapper->GetComponents<Receiver>(); }),
              "<none>");
    EXPECT_NE(RaisedMessage<System::NullReferenceException>([&] { looseWrapper->GetComponentInParent<Receiver>(); }),
              "<none>");
    DestroyObject(loose);
}

TEST_F(ComponentQueryTest, MessageForwardersReachUpwardsAndDownwards)
{
    // An inactive object would not take part, so the leaf is switched on to get one entry from
    // each of the three receivers.
    m_Leaf->SetActive(true);
    Ref<VeltoEngine::Transform> leaf = Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(m_Leaf->GetTransform()));
    leaf->SendMessageUpwardsByName(System::String::New("Hit"));
    EXPECT_EQ(GameScripts::ScriptLog(), (ObjectQueryNames{"Hit", "Hit", "Hit"}));
    GameScripts::ScriptLog().clear();
    // Starts at Middle and goes down, so Middle and Leaf answer and Root does not: two entries
    // where the upward message gave three.
    MiddleTransform()->BroadcastMessageWithOptions(System::String::New("Hit"),
                                                   VeltoEngine::SendMessageOptions::DontRequireReceiver);
    EXPECT_EQ(GameScripts::ScriptLog(), (ObjectQueryNames{"Hit", "Hit"}));
}

// Two references are equal when they hold the same record pointer, even if they are different
// script objects.
TEST(TrackedReferenceTest, EqualityFollowsTheRecordPointer)
{
    EnsureIcallWorld();
    // Only the addresses of these two elements matter; they give two distinct pointers, and
    // nothing reads the integers.
    int records[2] = {};
    auto make = [](void* record)
    {
        Ref<VeltoEngine::TrackedReference> reference = New<VeltoEngine::TrackedReference>();
        reference->m_Ptr = record;
        return reference;
    };
    Ref<VeltoEngine::TrackedReference> first = make(&records[0]);
    Ref<VeltoEngine::TrackedReference> sameRecord = make(&records[0]);
    Ref<VeltoEngine::TrackedReference> other = make(&records[1]);
    Ref<VeltoEngine::TrackedReference> released = make(nullptr);
    using VeltoEngine::TrackedReference;
    EXPECT_TRUE(TrackedReference::AreEqual(first, sameRecord));
    EXPECT_FALSE(TrackedReference::AreEqual(first, other));
    // A reference whose record was released counts as null. The next line shows that one with a
    // live record does not, and null equals null.
    EXPECT_TRUE(TrackedReference::AreEqual(released, nullptr));
    EXPECT_FALSE(TrackedReference::AreEqual(nullptr, first));
    EXPECT_TRUE(TrackedReference::AreEqual(nullptr, nullptr));
    EXPECT_TRUE(first->Equals(sameRecord));
    // An object of another type is treated like a null: it differs from a live reference but
    // equals a released one, as the next line shows.
    EXPECT_FALSE(first->Equals(System::String::New("text")));
    EXPECT_TRUE(released->Equals(System::String::New("text")));
    // Equal references must give equal hash codes, or a hash table would not find one by the
    // other.
    EXPECT_EQ(first->GetHashCode(), sameRecord->GetHashCode());
}

// The conversion builds a typed array of the same length. Null elements stay null at their index,
// and an element of the wrong class makes the whole call fail.
TEST(ConvertObjectsTest, CastsEachElementAndKeepsNulls)
{
    EnsureIcallWorld();
    using VeltoEngine::Resources;
    // A null array gives null back, not an empty array.
    EXPECT_EQ(Resources::ConvertObjects<VeltoEngine::GameObject>(nullptr), nullptr);
    GameObject* holder = NewScriptTestObject("Holder");
    // Only the first of the two elements is filled, so the second is the null that has to be kept.
    Ref<Array<VeltoEngine::Object>> objects(Array<VeltoEngine::Object>::New(2));
    (*objects)[0] = Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(holder));
    Ref<Array<VeltoEngine::GameObject>> converted = Resources::ConvertObjects<VeltoEngine::GameObject>(objects);
    ASSERT_EQ(converted->Count(), 2);
    EXPECT_EQ((*converted)[0].GetObject(), ScriptWrapperOf(holder));
    EXPECT_EQ((*converted)[1], nullptr);
    (*objects)[1] = Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(holder->GetTransform()));
    // The second element is now a transform, which is no game object. The first one is still
    // valid, yet the call raises and gives no partly filled array.
    EXPECT_NE(RaisedMessage<System::InvalidCastException>(
                  [&] { Resources::ConvertObjects<VeltoEngine::GameObject>(objects); }),
              "<none>");
    DestroyScriptTestObject(holder);
}
} // namespace
