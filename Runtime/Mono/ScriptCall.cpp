/*
 * Prepares a call to a script method, runs it and deals with what it throws. An Init variant picks
 * method and receiver and empties the argument list, the Push methods fill parallel slots, and a
 * Run variant passes them to the runtime through Invoke. An exception from Run is logged and then
 * meets the fatal policy, which ends the process by default, while RunCatching only hands it back.
 * Bound calls made elsewhere join the same path through ReportScriptCallException. Logging turns
 * the exception into text and can drop repeats of a report already made.
 */
#include "Runtime/Mono/ScriptCall.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Platform/ambrel/ManagedObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptExceptionText.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// Fatal unless switched off. When it is 0, a throwing call returns null or a zero value to its
// caller and execution goes on.
uint8_t s_ScriptExceptionsAreFatal = 1;

constexpr uint32_t kLogModeScriptException = 0x20100;
constexpr uint32_t kLogModeAssert = 2;
} // namespace

bool ScriptExceptionsAreFatal()
{
    return s_ScriptExceptionsAreFatal != 0;
}

void SetScriptExceptionsAreFatalForTests(bool fatal)
{
    s_ScriptExceptionsAreFatal = fatal ? 1 : 0;
}

namespace
{
UncaughtScriptCall s_UncaughtCall; // main thread: the handlers run where the call threw

// Returns only while exceptions are not fatal, so callers still need a valid result to give back
// after it.
void ScriptCallApplyFatalPolicy(ScriptingExceptionPtr exception, ScriptingMethodPtr method, int32_t instanceID)
{
    if (ScriptExceptionsAreFatal())
    {
        // What the unhandled-exception report names: the script's method and
        // the object it ran on.
        s_UncaughtCall = UncaughtScriptCall();
        // The record is completed before RuntimeApiUnhandledException runs, because that is when
        // handlers can take it. With no method the names keep their defaults, but the instance ID
        // is still there.
        s_UncaughtCall.recorded = true;
        s_UncaughtCall.instanceID = instanceID;
        if (method != nullptr)
        {
            ambrel::Class* klass = RuntimeApiMethodGetClass(method);
            const char* nameSpace = klass != nullptr ? RuntimeApiClassGetNamespace(klass) : "";
            const char* name = klass != nullptr ? RuntimeApiClassGetName(klass) : "";
            // Namespace "Game" and class "Player" give "Game.Player"; an empty or null namespace
            // gives just "Player", without a leading dot.
            s_UncaughtCall.className = nameSpace != nullptr && *nameSpace != '\0'
                                           ? std::string(nameSpace) + "." + (name != nullptr ? name : "")
                                           : std::string(name != nullptr ? name : "");
            const char* methodName = RuntimeApiMethodGetName(method);
            s_UncaughtCall.methodName = methodName != nullptr ? methodName : "";
        }
        RuntimeApiUnhandledException(exception);
        // Reached only if the unhandled-exception call returns; a fatal exception must not let the
        // caller carry on.
        std::abort();
    }
}
} // namespace

// Hands the record over once: it is reset here, so a second call gets a blank one until another
// fatal exception fills it.
UncaughtScriptCall TakeUncaughtScriptCall()
{
    UncaughtScriptCall taken = s_UncaughtCall;
    s_UncaughtCall = UncaughtScriptCall();
    return taken;
}

// Resets the whole call so that one object can be reused. Arguments, instance ID and log setting
// from before are lost, so set them after this, not before.
void ScriptCall::Init(ScriptingObjectPtr target, ScriptingObjectPtr alternativeTarget, ScriptingMethodPtr method)
{
    ClearArguments();
    m_Method = method;
    m_MethodExtra = 0;
    m_Target = target;
    m_AlternativeTarget = alternativeTarget;
    m_InstanceID = 0;
    m_LogException = 1;
}

void ScriptCall::InitForObject(ScriptingObjectPtr target, ScriptingMethodPtr method)
{
    Init(target, nullptr, method);
}

void ScriptCall::InitStatic(ScriptingMethodPtr method)
{
    Init(nullptr, nullptr, method);
}

// The receiver goes in the second slot, which Invoke uses only when the first target is null.
void ScriptCall::InitForAlternativeTarget(ScriptingObjectPtr receiver, ScriptingMethodPtr method)
{
    Init(nullptr, receiver, method);
}

// The method is looked up on the object's own runtime class. A name that is not found leaves a
// null method, and running the call then does nothing and returns null.
void ScriptCall::InitByName(ScriptingObjectPtr object, const char* name)
{
    ScriptingClassPtr klass = object != nullptr ? RuntimeApiObjectGetClass(object) : nullptr;
    Init(object, nullptr, FindMethodWithFlags(klass, name, 0));
}

void ScriptCall::InitStaticByName(ScriptingClassPtr klass, const char* name)
{
    Init(nullptr, nullptr, FindMethodWithFlags(klass, name, 0));
}

void ScriptCall::InitStaticByNames(const char* assembly, const char* nameSpace, const char* className,
                                   const char* methodName)
{
    Init(nullptr, nullptr, FindScriptMethodSilent(assembly, nameSpace, className, methodName));
}

void ScriptCall::ClearArguments()
{
    // Only the pushed slots are written: the per-frame calls push none, and
    // clearing all twelve cost more than the call itself. Invoke fills the
    // slots a method reads beyond the pushed ones.
    m_Count = 0;
}

// Must succeed before any slot at m_Count is written. With 12 arguments held, the valid indexes 0
// to 11 are used up.
bool ScriptCall::Reserve()
{
    if (m_Count < kMaxArguments)
        return true;
    // Writing on would run past the argument arrays; the argument is dropped.
    EngineLog("ScriptCall: more than 12 arguments pushed; the extra argument is not passed", 0, __FILE__, __LINE__,
              kLogModeAssert);
    return false;
}

void ScriptCall::PushValue(ScriptArgumentKind kind, const void* bytes, size_t size)
{
    if (!Reserve())
        return;
    // Clearing the slot first leaves no stale bytes beside a value smaller than the slot, such as
    // a one-byte bool. The argument points into this object's own storage, so size must not exceed
    // one slot.
    m_Values[m_Count] = 0;
    std::memcpy(&m_Values[m_Count], bytes, size);
    m_Arguments[m_Count] = &m_Values[m_Count];
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

// Only the pointer is kept, so what it refers to must stay valid until the call has run.
void ScriptCall::PushPointer(ScriptArgumentKind kind, void* pointer)
{
    if (!Reserve())
        return;
    m_Values[m_Count] = 0;
    m_Arguments[m_Count] = pointer;
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

void ScriptCall::PushBool(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    PushValue(kScriptArgumentBool, &byte, 1);
}

void ScriptCall::PushInt32(int32_t value)
{
    PushValue(kScriptArgumentInt32, &value, sizeof(value));
}

void ScriptCall::PushSingle(float value)
{
    PushValue(kScriptArgumentSingle, &value, sizeof(value));
}

void ScriptCall::PushText(const char* utf8)
{
    // Checked before the string is made, so a full call neither allocates a script string for
    // nothing nor logs the overflow twice.
    if (!Reserve())
        return;
    PushPointer(kScriptArgumentString, NewScriptString(utf8 != nullptr ? utf8 : ""));
}

void ScriptCall::PushString(ScriptingStringPtr string)
{
    PushPointer(kScriptArgumentString, string);
}

void ScriptCall::PushObject(ScriptingObjectPtr object)
{
    PushPointer(kScriptArgumentObject, object);
}

void ScriptCall::PushStruct(void* value)
{
    PushPointer(kScriptArgumentStruct, value);
}

void ScriptCall::PushArray(ScriptingArrayPtr array)
{
    PushPointer(kScriptArgumentArray, array);
}

void ScriptCall::PushEnum(int32_t value)
{
    PushValue(kScriptArgumentEnum, &value, sizeof(value));
}

void ScriptCall::PushInt64(int64_t value)
{
    PushValue(kScriptArgumentInt64, &value, sizeof(value));
}

void ScriptCall::PushValueReference(void* value)
{
    if (!Reserve())
        return;
    // The caller's address is stored in the value slot and passed by reference.
    std::memcpy(&m_Values[m_Count], &value, sizeof(value));
    m_Arguments[m_Count] = value;
    m_Kinds[m_Count] = kScriptArgumentValueReference;
    ++m_Count;
}

void ScriptCall::PushOutReference(ScriptingObjectPtr* slot)
{
    PushPointer(kScriptArgumentOutReference, slot);
}

// Copies arguments only: the destination keeps its own method, targets, instance ID and log
// setting. Copying onto itself must return early, since clearing the destination would also empty
// the source.
void ScriptCall::CopyArguments(ScriptCall& destination, const ScriptCall& source)
{
    if (&destination == &source)
        return;
    destination.ClearArguments();
    for (int i = 0; i < source.m_Count; ++i)
    {
        const int32_t kind = source.m_Kinds[i];
        destination.m_Kinds[i] = kind;
        switch (kind)
        {
        case kScriptArgumentBool:
            // Only an exact 1 counts as true.
            destination.m_Values[i] = (source.m_Values[i] & 0xff) == 1 ? 1 : 0;
            // Value kinds point at the destination's own slot. Copying the source's pointer would
            // tie this call to the source's storage, which may change or be gone before the call
            // runs.
            destination.m_Arguments[i] = &destination.m_Values[i];
            break;
        case kScriptArgumentInt32:
        case kScriptArgumentSingle:
        case kScriptArgumentValue8:
        case kScriptArgumentInt64:
        case kScriptArgumentValue8Copy:
            destination.m_Values[i] = source.m_Values[i];
            destination.m_Arguments[i] = &destination.m_Values[i];
            break;
        case kScriptArgumentEnum:
            // Keeps the low 32 bits, the width PushEnum stores, and zeroes the rest of the slot.
            destination.m_Values[i] = static_cast<uint32_t>(source.m_Values[i]);
            destination.m_Arguments[i] = &destination.m_Values[i];
            break;
        default:
            // Reference kinds: the pointer itself.
            destination.m_Values[i] = source.m_Values[i];
            destination.m_Arguments[i] = source.m_Arguments[i];
            break;
        }
    }
    destination.m_Count = source.m_Count;
}

// Inlined into Run and RunCatching: the per-frame calls go through here.
[[gnu::always_inline]] inline ScriptingObjectPtr ScriptCall::Invoke(ScriptingExceptionPtr* exception,
                                                                    bool convertArguments)
{
    *exception = nullptr;
    // The exception is already cleared here, so a missing method looks to the caller like a call
    // that returned null, not like one that threw.
    if (m_Method == nullptr)
        return nullptr; // a method that was not found is never run
    void* receiver = m_Target != nullptr ? m_Target : m_AlternativeTarget;
    if (!convertArguments)
    {
        // The invocation reads one slot per parameter: those not pushed pass
        // null, as they always did, rather than what an earlier call left.
        const int32_t parameters = RuntimeApiMethodParamCount(m_Method);
        // Checked before the loop below, which would otherwise write null past the end of the
        // argument array.
        if (parameters > kMaxArguments)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "ScriptCall: the method takes %d parameters, more than the %d a call can pass; not run",
                            parameters, kMaxArguments);
            return nullptr;
        }
        // With one argument pushed and a method of three parameters, slots 1 and 2 become null and
        // slot 0 is kept. The converting path skips this because it passes m_Count along.
        for (int32_t i = m_Count; i < parameters; ++i)
            m_Arguments[i] = nullptr;
    }
    System::Object* thrown = nullptr;
    ScriptingObjectPtr result;
    if (convertArguments)
        result = RuntimeApiInvokeConvertArgs(m_Method, receiver, reinterpret_cast<System::Object**>(m_Arguments),
                                             m_Count, &thrown);
    else
        result = RuntimeApiInvoke(m_Method, receiver, m_Arguments, &thrown);
    *exception = static_cast<ScriptingExceptionPtr>(thrown);
    // A result that came with an exception is discarded, so callers never see both.
    return thrown != nullptr ? nullptr : result;
}

// Neither logs nor applies the fatal policy; the caller must look at the exception itself.
ScriptingObjectPtr ScriptCall::RunCatching(ScriptingExceptionPtr* exception)
{
    return Invoke(exception, false);
}

ScriptingObjectPtr ScriptCall::Run(ScriptingExceptionPtr* exception, bool convertArguments)
{
    ScriptingExceptionPtr local = nullptr;
    // Invoke always writes through its exception pointer, so a caller that passes none gets a
    // local one. The exception is then still logged and still subject to the fatal policy.
    ScriptingExceptionPtr* out = exception != nullptr ? exception : &local;
    ScriptingObjectPtr result = Invoke(out, convertArguments);
    if (*out == nullptr)
        return result;
    // Logging comes before the policy, which may not return. Turning logging off does not make an
    // exception any less fatal.
    if (m_LogException)
        LogScriptException(*out, m_InstanceID, nullptr);
    ScriptCallApplyFatalPolicy(*out, m_Method, m_InstanceID);
    return nullptr;
}

void ReportScriptCallException(System::Object* thrown, int32_t instanceID, bool log, ScriptingMethodPtr method)
{
    ScriptingExceptionPtr exception = static_cast<ScriptingExceptionPtr>(thrown);
    if (log)
        LogScriptException(exception, instanceID, nullptr);
    ScriptCallApplyFatalPolicy(exception, method, instanceID);
}

ScriptingObjectPtr FinishThrowingBoundScriptCall(System::Object* thrown, int32_t instanceID,
                                                 ScriptingExceptionPtr* exception, bool logException,
                                                 const ambrel::Method* method)
{
    // Stored before reporting, so the caller has the exception when the policy lets execution
    // continue.
    if (exception != nullptr)
        *exception = static_cast<ScriptingExceptionPtr>(thrown);
    ReportScriptCallException(thrown, instanceID, logException, const_cast<ScriptingMethodPtr>(method));
    return nullptr;
}

bool ScriptCall::RunBool()
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = Run(&exception);
    // A thrown exception, a method not found and a null result all read as false; otherwise the
    // first byte of the unboxed value decides.
    if (exception != nullptr || result == nullptr)
        return false;
    return *static_cast<const uint8_t*>(UnboxAddress(result)) != 0;
}

int32_t ScriptCall::RunInt()
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = Run(&exception);
    if (exception != nullptr || result == nullptr)
        return 0;
    int32_t value;
    std::memcpy(&value, UnboxAddress(result), sizeof(value));
    return value;
}

ScriptingStringPtr ScriptCall::RunString()
{
    return reinterpret_cast<ScriptingStringPtr>(Run());
}

ScriptingObjectPtr ScriptCall::RunIfArgumentCountMatches(ScriptingExceptionPtr* exception)
{
    // Cleared here because the early return never reaches Run, which would otherwise do it. A
    // count mismatch is skipped silently, so null does not tell whether the method ran.
    if (exception != nullptr)
        *exception = nullptr;
    if (m_Method == nullptr || m_Count != MethodParameterCount(m_Method))
        return nullptr;
    return Run(exception);
}

// Drops surplus arguments from the end and returns the method's parameter count, not the number
// left. Three pushed for a method of one leaves one and returns 1; none pushed for a method of two
// returns 2 and adds nothing. Without a method all are dropped.
int ScriptCall::TrimArgumentsToMethod()
{
    const int parameters = m_Method != nullptr ? MethodParameterCount(m_Method) : 0;
    if (m_Count > parameters)
        m_Count = parameters;
    return parameters;
}

namespace
{
constexpr size_t kMaxRememberedScriptExceptions = 256;
std::atomic<bool> s_ScriptExceptionRepeatsLogged{true};

// True when the exception of this text, place and object was not logged yet.
bool FirstScriptExceptionReport(const std::string& message, const std::string& stackTrace, int32_t instanceID)
{
    static std::mutex s_Lock;
    static std::set<std::string> s_Logged;
    // The instance ID is part of the key, so the same exception on two objects is reported once
    // for each.
    std::string key = std::to_string(instanceID) + "\n" + message + "\n" + stackTrace;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (s_Logged.count(key) != 0)
        return false;
    // Bounds the memory used. Once 256 keys are held, a new exception is no longer remembered and
    // is therefore logged each time it occurs, while the remembered ones stay suppressed.
    if (s_Logged.size() < kMaxRememberedScriptExceptions)
        s_Logged.insert(std::move(key));
    return true;
}
} // namespace

void SetScriptExceptionRepeatsLogged(bool logged)
{
    s_ScriptExceptionRepeatsLogged.store(logged, std::memory_order_relaxed);
}

void LogScriptException(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix)
{
    ScriptExceptionLogStrings strings;
    ExceptionToLogStrings(exception, strings);
    // The flag is tested first, so nothing is remembered while repeats are being logged. The key
    // uses the message without its prefix, so the same exception under another prefix still counts
    // as a repeat.
    if (!s_ScriptExceptionRepeatsLogged.load(std::memory_order_relaxed) &&
        !FirstScriptExceptionReport(strings.message, strings.stackTrace, instanceID))
        return;
    LogEntry entry;
    entry.message = prefix != nullptr ? std::string(prefix) + strings.message : strings.message;
    entry.strippedStackTrace = strings.strippedStackTrace;
    entry.stackTrace = strings.stackTrace;
    entry.errorNumber = strings.errorNumber;
    entry.file = strings.file;
    entry.line = strings.line;
    entry.mode = kLogModeScriptException;
    entry.instanceID = instanceID;
    DispatchScriptLogEntry(entry);
}
