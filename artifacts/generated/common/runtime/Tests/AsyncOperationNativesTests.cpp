// The blocking bundle access of the asset-bundle request, against a load
// operation that finishes after a few integration steps.
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromAsyncOperation.h"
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
    AsyncOperationNativesSlowLoad(InstanceID result, VeltoEngine::AsyncOperation* clearOnSecond)
        : AssetBundleLoadFromAsyncOperation("slow.bundle")
        , m_Result(result)
        , m_ClearOnSecond(clearOnSecond)
    {
    }

    bool IsDone() override
    {
        ++m_Questions;
        if (m_Questions == 2 && m_ClearOnSecond != nullptr)
            m_ClearOnSecond->m_NativeOperation = nullptr;
        if (m_Questions < 3)
            return false;
        m_BundleInstanceID.store(m_Result);
        return true;
    }

    int m_Questions = 0;

private:
    InstanceID m_Result;
    VeltoEngine::AsyncOperation* m_ClearOnSecond;
};

InternalCall<VeltoEngine::Object*(VeltoEngine::AsyncOperation*)>& AsyncOperationNativesGetBundle()
{
    static InternalCall<VeltoEngine::Object*(VeltoEngine::AsyncOperation*)> s_Call(
        "VeltoEngine.AssetBundleCreateRequest::get_assetBundle()");
    return s_Call;
}

TEST(AsyncOperationNativesTest, BundleAccessBlocksUntilTheLoadIsDoneAndRereadsTheField)
{
    EnsureIcallWorld();
    // Any object stands in for the bundle the load makes.
    GameObject* made = NewScriptTestObject("bundle");
    Ref<VeltoEngine::AsyncOperation> wrapper = New<VeltoEngine::AsyncOperation>();
    auto* load = new AsyncOperationNativesSlowLoad(made->GetInstanceID(), nullptr);
    wrapper->m_NativeOperation = static_cast<::AsyncOperation*>(load);
    EXPECT_EQ(AsyncOperationNativesGetBundle()(wrapper.Get()), ScriptWrapperOf(made));
    EXPECT_EQ(load->m_Questions, 3);
    load->Release();

    Ref<VeltoEngine::AsyncOperation> cleared = New<VeltoEngine::AsyncOperation>();
    auto* abandoned = new AsyncOperationNativesSlowLoad(made->GetInstanceID(), cleared.Get());
    cleared->m_NativeOperation = static_cast<::AsyncOperation*>(abandoned);
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { AsyncOperationNativesGetBundle()(cleared.Get()); }),
        "GetRef");
    EXPECT_EQ(abandoned->m_Questions, 2);
    abandoned->Release();
    DestroyScriptTestObject(made);
}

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
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { AsyncOperationNativesGetBundle()(self); }),
            "GetRef");
    }
}
} // namespace
