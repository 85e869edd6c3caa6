/*
 * Checks the base behaviour of an asynchronous operation: its reference count, its default
 * answers, and the one-shot callback that resumes a waiting coroutine. A small operation subclass
 * reports its own destruction through a counter, and a log passed as user data counts calls and
 * clean-ups. Each callback test sets the callback, then invokes or clears it, sometimes after
 * destroying the behaviour, and expects exactly one clean-up however it ended.
 */
#include "Runtime/files/loading/AsyncOperation.h"

#include <gtest/gtest.h>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

// A plain object standing in for the behaviour that owns a waiting coroutine.
class AsyncOperationTestBehaviour : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(AsyncOperationTestBehaviour, EditorExtension)
    AsyncOperationTestBehaviour(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(AsyncOperationTestBehaviour, "AsyncOperationTestBehaviour", "", 9611, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterAsyncOperationTestBehaviour(&AsyncOperationTestBehaviour::RegisterClass);

class AsyncOperationTestOperation : public AsyncOperation
{
public:
    explicit AsyncOperationTestOperation(int32_t* destroyed)
        : m_Destroyed(destroyed)
    {
    }
    // The count lives in the test, not in the operation, so it can still be read after the last
    // Release has destroyed the object.
    ~AsyncOperationTestOperation() override { ++*m_Destroyed; }
    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Done ? 1.0f : 0.5f; }

    bool m_Done = false;
    int32_t* m_Destroyed;
};

struct AsyncOperationTestLog
{
    int32_t calls = 0;
    int32_t cleanups = 0;
    Object* seen = nullptr;
};

void AsyncOperationTestCallback(Object* behaviour, void* userData)
{
    auto* log = static_cast<AsyncOperationTestLog*>(userData);
    ++log->calls;
    log->seen = behaviour;
}

Object* NewAsyncOperationTestBehaviour()
{
    EnsureObjectModelForTests();
    return Object::Produce(AsyncOperationTestBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
}

void AsyncOperationTestCleanup(void* userData)
{
    ++static_cast<AsyncOperationTestLog*>(userData)->cleanups;
}
} // namespace

TEST(AsyncOperationTest, DefaultsAndLastReleaseDestroys)
{
    int32_t destroyed = 0;
    auto* operation = new AsyncOperationTestOperation(&destroyed);
    EXPECT_EQ(operation->GetRefCount(), 1);
    EXPECT_EQ(operation->GetPriority(), 0);
    // The base class ignores both setters: priority stays 0 after a request for 5, and activation
    // stays allowed. An operation that supports either has to override them.
    operation->SetPriority(5);
    EXPECT_EQ(operation->GetPriority(), 0);
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    operation->SetAllowSceneActivation(false);
    EXPECT_TRUE(operation->GetAllowSceneActivation());

    // The count runs 1, 2, 1, 0, and the destructor must run at the last step alone.
    operation->AddRef();
    operation->Release();
    EXPECT_EQ(destroyed, 0);
    operation->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(AsyncOperationTest, CoroutineCallbackRunsOnceOnLiveBehaviour)
{
    EnsureObjectModelForTests();
    int32_t destroyed = 0;
    auto* operation = new AsyncOperationTestOperation(&destroyed);
    Object* behaviour = NewAsyncOperationTestBehaviour();
    AsyncOperationTestLog log;
    operation->SetCoroutineCallback(&AsyncOperationTestCallback, behaviour, &log, &AsyncOperationTestCleanup);
    EXPECT_TRUE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetCoroutineBehaviourID(), behaviour->GetInstanceID());

    operation->InvokeCoroutineCallback();
    // The first invocation uses the callback up, so this one finds nothing: one call and one
    // clean-up in total.
    operation->InvokeCoroutineCallback();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.cleanups, 1);
    EXPECT_EQ(log.seen, behaviour);
    EXPECT_FALSE(operation->HasCoroutineCallback());
    DestroyObject(behaviour);
    operation->Release();
}

TEST(AsyncOperationTest, DestroyedBehaviourGetsNoCallButCleanupRuns)
{
    EnsureObjectModelForTests();
    int32_t destroyed = 0;
    auto* operation = new AsyncOperationTestOperation(&destroyed);
    Object* behaviour = NewAsyncOperationTestBehaviour();
    AsyncOperationTestLog log;
    operation->SetCoroutineCallback(&AsyncOperationTestCallback, behaviour, &log, &AsyncOperationTestCleanup);
    // The behaviour dies while the callback is still set. The call is skipped, yet the clean-up
    // must run, or whatever the user data owns would leak.
    DestroyObject(behaviour);
    operation->InvokeCoroutineCallback();
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(log.cleanups, 1);
    operation->Release();
}

TEST(AsyncOperationTest, ClearRunsCleanupWithoutCall)
{
    int32_t destroyed = 0;
    auto* operation = new AsyncOperationTestOperation(&destroyed);
    AsyncOperationTestLog log;
    operation->SetCoroutineCallback(&AsyncOperationTestCallback, nullptr, &log, &AsyncOperationTestCleanup);
    // With no behaviour given, the stored ID is 0.
    EXPECT_EQ(operation->GetCoroutineBehaviourID(), 0);
    operation->ClearCoroutineCallback();
    // Neither the second clear nor the later invocation may run the clean-up again.
    operation->ClearCoroutineCallback();
    operation->InvokeCoroutineCallback();
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(log.cleanups, 1);
    operation->Release();
}
