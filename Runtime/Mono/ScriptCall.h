#pragma once
// ScriptCall: every call from engine code into script code. The caller names
// the method, the receiver and the arguments, runs it, and gets the result or
// learns that the script threw.
//
// A ScriptCall lives on the caller's stack (the collector scans it, so the
// script objects it holds stay alive for the call); it owns nothing and frees
// nothing.
//
// Exception policy: an exception thrown by the script is logged with the call's
// instance ID (unless the log flag is cleared); then, while
// ScriptExceptionsAreFatal is on, it is reported to the runtime's
// unhandled-exception handlers and the process aborts. With it off, Run answers
// null and hands the exception back. RunCatching is for the engine's own
// helpers that expect and handle the exception themselves: no log, no policy.
//
// Threads: the main thread or a thread attached to the script runtime.
#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptingBackend.h"

// On (1) in this system: a script exception that reaches engine code is
// logged, reported and ends the process. Only tests switch it off.
bool ScriptExceptionsAreFatal();
void SetScriptExceptionsAreFatalForTests(bool fatal);

enum ScriptArgumentKind : int32_t
{
    kScriptArgumentBool = 0,
    kScriptArgumentInt32 = 1,
    kScriptArgumentSingle = 2,
    kScriptArgumentValue8 = 3,
    kScriptArgumentString = 4,
    kScriptArgumentObject = 5,
    kScriptArgumentStruct = 6,
    kScriptArgumentArray = 7,
    kScriptArgumentEnum = 8,
    kScriptArgumentInt64 = 9,
    kScriptArgumentValueReference = 10,
    kScriptArgumentValue8Copy = 11,
    kScriptArgumentOutReference = 12,
};

class ScriptCall
{
public:
    static constexpr int kMaxArguments = 12;

    // No method, no receiver, no arguments; an initialiser follows.
    ScriptCall()
        : m_Count(0)
        , m_Method(nullptr)
        , m_MethodExtra(0)
        , m_Target(nullptr)
        , m_AlternativeTarget(nullptr)
        , m_InstanceID(0)
        , m_LogException(1)
    {
    }

    // Each initialiser clears the arguments, sets the instance ID to 0 and the
    // log flag to 1.
    void InitForObject(ScriptingObjectPtr target, ScriptingMethodPtr method);
    void InitStatic(ScriptingMethodPtr method);
    // The receiver goes into the alternative target (used when target is null).
    void InitForAlternativeTarget(ScriptingObjectPtr receiver, ScriptingMethodPtr method);
    // The first method of that name (any parameter count) on the object's class
    // or its bases; the method stays null when there is none.
    void InitByName(ScriptingObjectPtr object, const char* name);
    void InitStaticByName(ScriptingClassPtr klass, const char* name);
    // Found silently, as FindScriptMethod does; null when absent.
    void InitStaticByNames(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
    // Forgets the pushed arguments; slots past ArgumentCount() hold nothing
    // meaningful.
    void ClearArguments();

    // Each appends at position ArgumentCount(). A 13th argument is refused with
    // a logged assert and not stored.
    void PushBool(bool value);
    void PushInt32(int32_t value);
    void PushSingle(float value);
    void PushText(const char* utf8);
    void PushString(ScriptingStringPtr string);
    void PushObject(ScriptingObjectPtr object);
    // The caller's value, passed by address; it must outlive the call.
    void PushStruct(void* value);
    void PushArray(ScriptingArrayPtr array);
    void PushEnum(int32_t value);
    void PushInt64(int64_t value);
    // A native value of the caller passed by reference (an output boolean).
    void PushValueReference(void* value);
    // A managed-reference slot of the caller that the method fills.
    void PushOutReference(ScriptingObjectPtr* slot);
    int ArgumentCount() const { return m_Count; }

    // Copies every argument of the source in order; value kinds then point at
    // the destination's own storage. Copying a call onto itself does nothing.
    static void CopyArguments(ScriptCall& destination, const ScriptCall& source);

    // Runs the method (see the policy above). The exception out-parameter may be
    // null; it is cleared first. With convert set, boxed arguments are unboxed
    // as the parameters need.
    ScriptingObjectPtr Run(ScriptingExceptionPtr* exception = nullptr, bool convertArguments = false);
    // True only for a boolean true result without exception.
    bool RunBool();
    // The 32-bit result, 0 after an exception.
    int32_t RunInt();
    ScriptingStringPtr RunString();
    // Runs only when the pushed count equals the method's parameter count;
    // otherwise answers null without running.
    ScriptingObjectPtr RunIfArgumentCountMatches(ScriptingExceptionPtr* exception);
    // Lowers the count to the method's parameter count when more were pushed;
    // answers the parameter count.
    int TrimArgumentsToMethod();
    // Runs without logging and without the fatal policy; the exception (or
    // null) goes to the out-parameter, which must be given.
    ScriptingObjectPtr RunCatching(ScriptingExceptionPtr* exception);

    ScriptingMethodPtr GetMethod() const { return m_Method; }
    ScriptingObjectPtr GetTarget() const { return m_Target; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetLogException(bool log) { m_LogException = log ? 1 : 0; }
    bool GetLogException() const { return m_LogException != 0; }
    ScriptArgumentKind GetArgumentKind(int index) const { return static_cast<ScriptArgumentKind>(m_Kinds[index]); }
    void* GetArgumentPointer(int index) const { return m_Arguments[index]; }

private:
    void Init(ScriptingObjectPtr target, ScriptingObjectPtr alternativeTarget, ScriptingMethodPtr method);
    bool Reserve();
    void PushValue(ScriptArgumentKind kind, const void* bytes, size_t size);
    void PushPointer(ScriptArgumentKind kind, void* pointer);
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception, bool convertArguments);

    uint64_t m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count;
    ScriptingMethodPtr m_Method;
    uintptr_t m_MethodExtra; // carried along, not used by the call
    ScriptingObjectPtr m_Target;
    ScriptingObjectPtr m_AlternativeTarget;
    int32_t m_InstanceID;
    uint8_t m_LogException;
};

// The exception policy of ScriptCall::Run for a call that threw: logs the
// exception with the instance ID (unless log is false), then, while exceptions
// are fatal, records the call (TakeUncaughtScriptCall), reports it to the
// unhandled-exception handlers and aborts. The object is the exception as the
// runtime hands it back; the method, when known, the one the call ran.
void ReportScriptCallException(System::Object* exception, int32_t instanceID, bool log = true,
                               ScriptingMethodPtr method = nullptr);

// The script call whose exception the fatal policy is reporting: the script
// class's full name, the method and the receiver's instance ID (0 when the
// call named none). Taking it clears it; recorded is false when no call was
// recorded since (an exception from a finaliser or a callback nobody waits
// for). Main thread.
struct UncaughtScriptCall
{
    bool recorded = false;
    std::string className;
    std::string methodName;
    int32_t instanceID = 0;
};
UncaughtScriptCall TakeUncaughtScriptCall();

// Repeated calls (per-frame and registered messages, engine callbacks,
// coroutine steps): a method bound once (see RuntimeApiMethodBind for which
// methods bind; the bound call is empty when it does not) and run on the
// receiver as ScriptCall::Run would run it: the same exception policy, the
// same refusal of a thread that may not run script code, the same
// NullReferenceException for a null receiver.
using ScriptingBoundCall = RuntimeBoundCall;
inline ScriptingBoundCall BindScriptMethod(ScriptingMethodPtr method)
{
    return RuntimeApiMethodBind(method);
}
// The exception end of InvokeBoundScriptCall: the policy, and the exception out
// filled; answers null.
ScriptingObjectPtr FinishThrowingBoundScriptCall(System::Object* thrown, int32_t instanceID,
                                                 ScriptingExceptionPtr* exception, bool logException,
                                                 const ambrel::Method* method);
// The result (null after an exception); the exception out, when given,
// receives the exception or null. The log flag is ScriptCall's.
inline ScriptingObjectPtr InvokeBoundScriptCall(ScriptingBoundCall call, ScriptingObjectPtr receiver,
                                                int32_t instanceID, ScriptingExceptionPtr* exception,
                                                bool logException = true)
{
    System::Object* thrown = nullptr;
    System::Object* result = RuntimeApiInvokeBound(call, receiver, &thrown);
    if (thrown != nullptr) [[unlikely]]
        return FinishThrowingBoundScriptCall(thrown, instanceID, exception, logException, call.method);
    if (exception != nullptr)
        *exception = nullptr;
    return result;
}
// True when it ran without exception.
inline bool RunBoundScriptCall(ScriptingBoundCall call, ScriptingObjectPtr receiver, int32_t instanceID)
{
    ScriptingExceptionPtr thrown = nullptr;
    InvokeBoundScriptCall(call, receiver, instanceID, &thrown);
    return thrown == nullptr;
}

// Logs a script exception: one entry with its message (prefixed when a prefix
// is given), its stack traces, the file "currently not available on ambrel",
// line -1, mode 0x20100 and the instance ID, through DispatchScriptLogEntry.
void LogScriptException(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix);
// With false, a script exception is logged once per distinct message, stack
// trace and instance ID (of the first 256 such; later new ones are logged each
// time): a script failing on every frame reports its first full report only,
// as a player's user expects. True (the default) logs every one.
void SetScriptExceptionRepeatsLogged(bool logged);
