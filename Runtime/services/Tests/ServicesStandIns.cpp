/*
 * Registers small component classes for tests and gives three of them behaviour that is steered or
 * read through static state. Two take a target from a static pointer and destroy it from inside an
 * engine callback, one on deactivation and one on a parent-change message. The third counts its
 * own destructions under a mutex, so a test resets the counts, triggers deletions and then waits
 * for a total. The static registration objects at the end take the RegisterClass functions during
 * static initialisation.
 */
#include "Runtime/services/Tests/ServicesStandIns.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace RulesStandIns
{
VELTO_IMPLEMENT_OBJECT_CLASS(Camera, "Camera", "", 20, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(FlareLayer, "FlareLayer", "", 124, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Renderer, "Renderer", "", 25, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(MeshRenderer, "MeshRenderer", "", 23, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, "SpriteRenderer", "", 212, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(MeshFilter, "MeshFilter", "", 33, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TextMesh, "TextMesh", "", 102, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Rigidbody, "Rigidbody", "", 54, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Collider, "Collider", "", 56, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(BoxCollider, "BoxCollider", "", 65, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(AudioSource, "AudioSource", "", 82, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(DestroyingOnDeactivate, "DestroyingOnDeactivate", "", 9731, kClassFlagsNone)

Object* DestroyingOnDeactivate::s_Target = nullptr;

void DestroyingOnDeactivate::Deactivate(int32_t)
{
    // The static is cleared before the destruction starts, so a Deactivate that runs again inside
    // it finds null and not the same target.
    Object* target = s_Target;
    s_Target = nullptr;
    DestroyObjectWithRules(target, false);
}

// This macro variant also takes InitializeClass, which is where the parent-change handler gets
// registered.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(DestroyingOnParentChange, "DestroyingOnParentChange", "", 9732,
                                            kClassFlagsNone, &DestroyingOnParentChange::InitializeClass, nullptr,
                                            nullptr)

Object* DestroyingOnParentChange::s_Target = nullptr;

namespace
{
// The message arguments are ignored: the target comes from the static, cleared before use as in
// Deactivate above.
void DestroyTargetOnParentChange(Object*, int32_t, MessageData&)
{
    Object* target = DestroyingOnParentChange::s_Target;
    DestroyingOnParentChange::s_Target = nullptr;
    DestroyObjectWithRules(target, false);
}

// Guards both counters, since destructors may run on another thread than the test's.
std::mutex s_DeletionMutex;
std::condition_variable s_DeletionSignal;
int s_DeletedCount = 0;
int s_DeletedWhileRegisteredCount = 0;
} // namespace

void DestroyingOnParentChange::InitializeClass()
{
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kOnTransformParentChanged, &DestroyTargetOnParentChange,
                                         kOnTransformParentChanged.GetParameterClass());
}

VELTO_IMPLEMENT_OBJECT_CLASS(RecordsDeletion, "RecordsDeletion", "", 9733, kClassFlagsNone)

RecordsDeletion::~RecordsDeletion()
{
    // Read before the lock is taken, so the mutex covers nothing but the counters.
    const bool registered = IsRegistered();
    {
        std::lock_guard<std::mutex> lock(s_DeletionMutex);
        ++s_DeletedCount;
        if (registered)
            ++s_DeletedWhileRegisteredCount;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once. No
    // wake-up is lost, because the count changed under that mutex.
    s_DeletionSignal.notify_all();
}

void RecordsDeletion::ResetCounts()
{
    std::lock_guard<std::mutex> lock(s_DeletionMutex);
    s_DeletedCount = 0;
    s_DeletedWhileRegisteredCount = 0;
}

int RecordsDeletion::DeletedCount()
{
    std::lock_guard<std::mutex> lock(s_DeletionMutex);
    return s_DeletedCount;
}

int RecordsDeletion::DeletedWhileRegisteredCount()
{
    std::lock_guard<std::mutex> lock(s_DeletionMutex);
    return s_DeletedWhileRegisteredCount;
}

bool RecordsDeletion::WaitForDeletions(int count)
{
    std::unique_lock<std::mutex> lock(s_DeletionMutex);
    // The count runs from the last reset, not from this call: after two deletions, waiting for 2
    // returns true at once, while waiting for 3 blocks.
    return s_DeletionSignal.wait_for(lock, std::chrono::minutes(1), [count] { return s_DeletedCount >= count; });
}

namespace
{
const TestClassRegistration s_Camera(&Camera::RegisterClass);
const TestClassRegistration s_FlareLayer(&FlareLayer::RegisterClass);
const TestClassRegistration s_Renderer(&Renderer::RegisterClass);
const TestClassRegistration s_MeshRenderer(&MeshRenderer::RegisterClass);
const TestClassRegistration s_SpriteRenderer(&SpriteRenderer::RegisterClass);
const TestClassRegistration s_MeshFilter(&MeshFilter::RegisterClass);
const TestClassRegistration s_TextMesh(&TextMesh::RegisterClass);
const TestClassRegistration s_Rigidbody(&Rigidbody::RegisterClass);
const TestClassRegistration s_Collider(&Collider::RegisterClass);
const TestClassRegistration s_BoxCollider(&BoxCollider::RegisterClass);
const TestClassRegistration s_AudioSource(&AudioSource::RegisterClass);
const TestClassRegistration s_DestroyingOnDeactivate(&DestroyingOnDeactivate::RegisterClass);
const TestClassRegistration s_DestroyingOnParentChange(&DestroyingOnParentChange::RegisterClass);
const TestClassRegistration s_RecordsDeletion(&RecordsDeletion::RegisterClass);
} // namespace
} // namespace RulesStandIns
