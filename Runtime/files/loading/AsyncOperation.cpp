/*
 * Keeps at most one coroutine callback, with its user data and cleanup, until it is either invoked
 * or cleared. Both paths empty the slot before calling out, so a set of user data is cleaned up
 * once even if the called code comes back here.
 */
#include "Runtime/files/loading/AsyncOperation.h"

#include "Runtime/objects/BaseObject.h"

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Release()
{
    UnrefAndDelete();
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* behaviour, void* userData,
                                          CoroutineCleanup cleanup)
{
    m_CoroutineCallback = callback;
    m_CoroutineCleanup = cleanup;
    m_CoroutineUserData = userData;
    // An ID instead of a pointer lets the later lookup notice that the object is gone.
    m_BehaviourID = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
}

void AsyncOperation::InvokeCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    // Empty the slot first: the callback resumes script code, which may yield
    // this operation again or release it.
    const CoroutineCallback callback = m_CoroutineCallback;
    const CoroutineCleanup cleanup = m_CoroutineCleanup;
    void* userData = m_CoroutineUserData;
    const int32_t behaviourID = m_BehaviourID;
    m_CoroutineCallback = nullptr;
    m_CoroutineCleanup = nullptr;
    m_CoroutineUserData = nullptr;
    m_BehaviourID = 0;
    // With the behaviour gone the callback is skipped, but the cleanup below still runs on the
    // user data.
    if (Object* behaviour = FindInstanceIDInMemory(behaviourID))
        callback(behaviour, userData);
    // Uses the local copies, since the callback may have released this operation.
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::ClearCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    const CoroutineCleanup cleanup = m_CoroutineCleanup;
    void* userData = m_CoroutineUserData;
    m_CoroutineCallback = nullptr;
    m_CoroutineCleanup = nullptr;
    m_CoroutineUserData = nullptr;
    m_BehaviourID = 0;
    if (cleanup != nullptr)
        cleanup(userData);
}
