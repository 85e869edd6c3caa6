// The blocking bundle access of the asset-bundle requests, against load
// operations that finish after a few integration steps.
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/files/assetbundles/AssetBundleAssetRequest.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Done on the third question, with the given object as its result; clears the
// wrapper's field on the second when asked to.
class AsyncOperationNativesSlowLoad : public AssetBundleLoadFromAsyncOperation
{
public:
    // The result is the instance ID that the load publishes when it finishes. A null clearOnSecond
    // gives a plain slow load that leaves the wrapper alone.
    AsyncOperationNativesSlowLoad(InstanceID result, VeltoEngine::AsyncOperation* clearOnSecond)
        : AssetBundleLoadFromAsyncOperation("slow.bundle")
        , m_Result(result)
        , m_ClearOnSecond(clearOnSecond)
    {
    }

    // Counts the questions and answers false, false, true. The bundle's ID is stored before true
    // is returned, so a caller that sees the load done also finds its result.
    bool IsDone() override
    {
        ++m_Questions;
        // The field goes null while the native is still waiting, and the answer is false, so the
        // native has to ask again and meets the empty field.
        if (m_Questions == 2 && m_ClearOnSecond != nullptr)
            m_ClearOnSecond->m_NativeOperation = nullptr;
        if (m_Questions < 3)
            return false;
        m_BundleInstanceID.store(m_Result);
        return true;
    }

    // Public so that a test can tell how many times the native asked before it returned or raised.
    int m_Questions = 0;

private:
    InstanceID m_Result;
    // A plain pointer that keeps nothing alive: the test holds the wrapper in a Ref for the whole
    // wait.
    VeltoEngine::AsyncOperation* m_ClearOnSecond;
};

// Shares one declaration between two tests. As a function-local static it is built at the first
// call, which in both tests comes after EnsureIcallWorld.
InternalCall<VeltoEngine::Object*(VeltoEngine::AsyncOperation*)>& AsyncOperationNativesGetBundle()
{
    static InternalCall<VeltoEngine::Object*(VeltoEngine::AsyncOperation*)> s_Call(
        "VeltoEngine.AssetBundleCreateRequest::get_assetBundle()");
    return s_Call;
}

// The first half lets the load finish. The second clears the wrapper's field during the wait,
// which must end in an exception and not in a read through the pointer the native had at the
// start.
TEST(AsyncOperationNativesTest, BundleAccessBlocksUntilTheLoadIsDoneAndRereadsTheField)
{
    EnsureIcallWorld();
    // Any object stands in for the bundle the load makes.
    GameObject* made = NewScriptTestObject("bundle");
    Ref<VeltoEngine::AsyncOperation> wrapper = New<VeltoEngine::AsyncOperation>();
    auto* load = new AsyncOperationNativesSlowLoad(made->GetInstanceID(), nullptr);
    // The leading colons choose the native operation class over the script class of the same name.
    wrapper->m_NativeOperation = static_cast<::AsyncOperation*>(load);
    EXPECT_EQ(AsyncOperationNativesGetBundle()(wrapper.Get()), ScriptWrapperOf(made));
    // Exactly three: the native waits until the first true and does not ask again to fetch the
    // result.
    EXPECT_EQ(load->m_Questions, 3);
    // Gives back the creator's reference only; the wrapper still points to the operation and gives
    // back its own in its finaliser.
    load->Release();

    Ref<VeltoEngine::AsyncOperation> cleared = New<VeltoEngine::AsyncOperation>();
    auto* abandoned = new AsyncOperationNativesSlowLoad(made->GetInstanceID(), cleared.Get());
    cleared->m_NativeOperation = static_cast<::AsyncOperation*>(abandoned);
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { AsyncOperationNativesGetBundle()(cleared.Get()); }),
              "GetRef");
    // The second question cleared the field, so a third one would mean that the native went on
    // with its old pointer.
    EXPECT_EQ(abandoned->m_Questions, 2);
    // The creator's reference, then the one the cleared wrapper held, which
    // its finaliser can no longer give back.
    abandoned->Release();
    abandoned->Release();
    DestroyScriptTestObject(made);
}

// Done on the third question.
class AsyncOperationNativesSlowRequest : public AssetBundleAssetRequest
{
public:
    using AssetBundleAssetRequest::AssetBundleAssetRequest;

    // The comparison is with exactly 3, so Complete runs once however often the request is asked
    // later. The base class gives the answer, which turns true on that same question.
    bool IsDone() override
    {
        if (++m_Questions == 3)
            Complete();
        return AssetBundleAssetRequest::IsDone();
    }

    int m_Questions = 0;
};

// Covers both getters over one mixed list, then over a list with no match, and last with the
// wrapper's field emptied.
TEST(AsyncOperationNativesTest, AssetRequestsWaitThenAnswerTheLoadedObjectsOfTheRequestedClassInLoadOrder)
{
    EnsureIcallWorld();
    static InternalCall<VeltoEngine::Object*(VeltoEngine::AsyncOperation*)> s_Asset(
        "VeltoEngine.AssetBundleRequest::get_asset()");
    static InternalCall<ScriptingArrayPtr(VeltoEngine::AsyncOperation*)> s_All(
        "VeltoEngine.AssetBundleRequest::get_allAssets()");
    GameObject* first = NewScriptTestObject("first");
    GameObject* gone = NewScriptTestObject("gone");
    GameObject* second = NewScriptTestObject("second");
    // Taken while the object still exists; after the destruction the request holds an ID that
    // leads to no object.
    const InstanceID goneID = gone->GetInstanceID();
    // The classes are read from live wrappers, so they are the very classes that the getters
    // compare loaded objects with.
    ScriptingClassPtr gameObjectClass = scripting::ClassOf(ScriptWrapperOf(first));
    ScriptingClassPtr transformClass = scripting::ClassOf(ScriptWrapperOf(first->GetTransform()));
    DestroyScriptTestObject(gone);

    // A transform, a destroyed object, then two game objects, in load order.
    auto* request = new AsyncOperationNativesSlowRequest(gameObjectClass);
    // With game objects requested, the transform is passed over for its class and the destroyed
    // object because it is gone. The single asset is therefore "first", and the full list is
    // "first", "second".
    for (InstanceID id :
         {first->GetTransform()->GetInstanceID(), goneID, first->GetInstanceID(), second->GetInstanceID()})
        request->AddLoadedObject(id);
    Ref<VeltoEngine::AsyncOperation> wrapper = New<VeltoEngine::AsyncOperation>();
    wrapper->m_NativeOperation = static_cast<::AsyncOperation*>(request);
    EXPECT_EQ(s_Asset(wrapper.Get()), ScriptWrapperOf(first));
    // get_asset did all the waiting; get_allAssets below finds the request already complete.
    EXPECT_EQ(request->m_Questions, 3);
    ScriptingArrayPtr all = s_All(wrapper.Get());
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(ScriptArrayLength(all), 2);
    EXPECT_EQ(*static_cast<ScriptingObjectPtr*>(ArrayElementAddress(all, 0, sizeof(ScriptingObjectPtr))),
              ScriptWrapperOf(first));
    EXPECT_EQ(*static_cast<ScriptingObjectPtr*>(ArrayElementAddress(all, 1, sizeof(ScriptingObjectPtr))),
              ScriptWrapperOf(second));
    // The array is typed by the general object class, although the request asked for game objects.
    EXPECT_EQ(scripting::ClassOf(all)->m_ElementClass, ScriptingClassCacheInstance()->object);
    request->Release();

    // Nothing of the requested class: null and a new empty array each time.
    auto* none = new AssetBundleAssetRequest(transformClass);
    // The only loaded object is a game object and the request wants transforms, so the filter
    // leaves nothing.
    none->AddLoadedObject(second->GetInstanceID());
    // Completed by hand, so the natives have nothing to wait for.
    none->Complete();
    wrapper->m_NativeOperation = static_cast<::AsyncOperation*>(none);
    EXPECT_EQ(s_Asset(wrapper.Get()), nullptr);
    ScriptingArrayPtr empty = s_All(wrapper.Get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptArrayLength(empty), 0);
    EXPECT_NE(s_All(wrapper.Get()), empty);
    // With the field null the getter must raise; an empty array is only the answer of a real
    // request without matches.
    wrapper->m_NativeOperation = nullptr;
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_All(wrapper.Get()); }), "GetRef");
    none->Release();
    DestroyScriptTestObject(first);
    DestroyScriptTestObject(second);
}

// Two kinds of missing operation are tried: a wrapper whose native field is still null, and no
// wrapper at all. Both must raise the same exception with the same text.
TEST(AsyncOperationNativesTest, OperationNativesOnANullWrapperRaiseGetRef)
{
    EnsureIcallWorld();
    static InternalCall<float(VeltoEngine::AsyncOperation*)> s_Progress("VeltoEngine.AsyncOperation::get_progress()");
    static InternalCall<int32_t(VeltoEngine::AsyncOperation*)> s_Allow(
        "VeltoEngine.AsyncOperation::get_allowSceneActivation()");
    Ref<VeltoEngine::AsyncOperation> empty = New<VeltoEngine::AsyncOperation>();
    for (VeltoEngine::AsyncOperation* self : {empty.Get(), static_cast<VeltoEngine::AsyncOperation*>(nullptr)})
    {
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_Progress(self); }), "GetRef");
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_Allow(self); }), "GetRef");
        // The blocking getter has to make this check before it starts to wait, as there is no
        // operation to ask.
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { AsyncOperationNativesGetBundle()(self); }),
                  "GetRef");
    }
}
} // namespace
