// Invocation, script exceptions, casts and static constructors.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/MethodThunks.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace ambrel
{
// What a script stack trace lists: the methods the engine (or reflection)
// entered through the runtime. Script code calling script code directly in C++
// leaves no record.
constinit thread_local const Method* t_InvocationFrames[kInvocationFrameCapacity] = {};
// Counts nested entries on this thread and doubles as the next index into t_InvocationFrames,
// outermost entry at 0. It may pass kInvocationFrameCapacity, so a reader has to clamp it before
// indexing, as RuntimeApiCurrentInvocationFrames does.
constinit thread_local int32_t t_InvocationDepth = 0;

namespace
{
// Guards the slow path's state changes, m_StaticOwner and s_StaticWaiters. It is not recursive, so
// it must be released while a static constructor runs, since that constructor may initialise
// further classes. The handle table's mutex may be taken while this one is held, so code holding a
// handle table's mutex must not wait for this one.
std::mutex s_StaticMutex;
// One condition serves all classes, so a wake-up says nothing about a given class: a waiter has to
// read its class's state again.
std::condition_variable s_StaticCondition;
std::vector<std::pair<pthread_t, Class*>> s_StaticWaiters; // guarded by s_StaticMutex

// Sets an instance string field by name, writing at m_Offset bytes from the start of the object. A
// missing or static field is skipped silently, so the exception being built still gets thrown,
// just without that detail.
void SetStringField(System::Object* object, const char* fieldName, const char* text)
{
    Field* field = RuntimeApiClassGetFieldFromName(object->GetClass(), fieldName);
    if (field == nullptr || field->IsStatic())
        return;
    System::String* value = System::String::New(text);
    *reinterpret_cast<System::String**>(reinterpret_cast<char*>(object) + field->m_Offset) = value;
}

// True when waiting for the class would close a cycle of threads each waiting
// for a static constructor another one runs. The caller then goes on with the
// class partly initialised, as the language allows in that case.
bool WaitWouldDeadlock(const Class* klass, pthread_t self)
{
    // The caller holds s_StaticMutex, which keeps owners and waiters still during the walk.
    // Example: thread A runs X and now needs Y, while B runs Y and waits for X. The walk starts at
    // Y's owner B, finds B waiting for X, moves to X's owner A, which is self, and returns true. A
    // constructor that touches its own class matches on the first step.
    pthread_t owner = klass->m_StaticOwner;
    // Each hop follows one waiter entry, so size + 1 steps cover the longest chain. The bound also
    // ends the walk should it enter a cycle that does not contain this thread.
    for (size_t step = 0; step <= s_StaticWaiters.size(); ++step)
    {
        if (pthread_equal(owner, self))
            return true;
        const Class* awaited = nullptr;
        for (auto& waiter : s_StaticWaiters)
        {
            if (pthread_equal(waiter.first, owner))
                awaited = waiter.second;
        }
        // The owner waits for no class, so it can finish its constructor and wake this thread:
        // waiting is fine.
        if (awaited == nullptr)
            return false;
        owner = awaited->m_StaticOwner;
    }
    return false;
}

// Shared tail of RuntimeApiInvoke and RuntimeApiInvokeConvertArgs. It does not compare the
// arguments with the parameters, and it lets exceptions out as C++ throws, so it has to be called
// inside a try block that delivers them.
System::Object* InvokeUnchecked(Method* method, void* object, void** arguments)
{
    if (method->m_Invoker == nullptr)
    {
        std::string message =
            "Cannot invoke the generic method definition " + ClassFullName(method->m_Class) + "::" + method->m_Name;
        RaiseCorlibException("System", "MissingMethodException", message.c_str());
    }
    // Statics have to be ready before the body runs. An instance method of a reference type goes
    // without this step here.
    if (method->IsStatic() || method->m_Class->m_IsValueType)
        EnsureClassInitialized(method->m_Class);
    if (!method->IsStatic() && object == nullptr)
        RaiseNullReference();
    // The scope object ends during unwinding too, so a throwing method does not leave its record
    // behind.
    InvocationFrameScope frame(method);
    return method->m_Invoker(method, object, arguments);
}

[[noreturn]] void RaiseParameterCountMismatch()
{
    RaiseCorlibException("System", "ArgumentException", "The argument count differs from the parameter count.");
}
} // namespace

namespace
{
// The collector keeps permanent exceptions, and frees nothing while a walk
// holds the world stopped (when the handle table may not be touched either).
bool NeedsNoHandle(const System::Exception* exception)
{
    return IsPermanentException(exception) || WorldStoppedByCurrentThread();
}
} // namespace

// While a C++ exception is in flight, its storage is not memory the collector scans, so a bare
// pointer there would not keep the script exception alive. A strong handle does that. A null
// exception leaves handle 0 and a null pointer, and Exception() then returns null, because handle
// 0 belongs to no table.
ManagedExceptionThrow::ManagedExceptionThrow(System::Exception* exception)
    : m_Handle(0)
    , m_Unpinned(nullptr)
{
    if (exception == nullptr)
        return;
    if (NeedsNoHandle(exception))
        m_Unpinned = exception;
    else
        m_Handle = RuntimeApiGcHandleNew(exception, false);
}

// A copy takes a handle of its own. Sharing the number would make two destructors free one slot,
// and the second could hit a slot that has been handed out again in between.
ManagedExceptionThrow::ManagedExceptionThrow(const ManagedExceptionThrow& other)
    : ManagedExceptionThrow(other.Exception())
{
}

ManagedExceptionThrow::~ManagedExceptionThrow()
{
    if (m_Handle != 0)
        RuntimeApiGcHandleFree(m_Handle);
}

System::Exception* ManagedExceptionThrow::Exception() const
{
    if (m_Unpinned != nullptr)
        return m_Unpinned;
    return static_cast<System::Exception*>(RuntimeApiGcHandleGetTarget(m_Handle));
}

// Not inlined: the stack trace starts at its caller.
__attribute__((noinline)) void Throw(System::Exception* exception)
{
    // A trace is written into ordinary exceptions alone. Permanent ones are left untouched, and a
    // thread refused script work, or one holding the world stopped, throws without recording.
    if (exception != nullptr && !NeedsNoHandle(exception) && CurrentScriptWorkRefusal() == ScriptWorkRefusal::kNone)
        RecordStackTrace(exception);
    throw ManagedExceptionThrow(exception);
}

// For an exception that already carries the trace of its first throw, such as a stored static
// constructor failure. Throw would record a new one from here.
void ThrowKeepingStackTrace(System::Exception* exception)
{
    throw ManagedExceptionThrow(exception);
}

// Builds the exception without running a constructor: the object is allocated and its message
// field set directly. It does not throw. An unknown class, or a failure while allocating the
// object or its text, gives null, and each caller needs its own fallback for that.
System::Exception* NewCorlibException(const char* nameSpace, const char* name, const char* message)
{
    Class* klass = RuntimeApiClassFromName(RuntimeApiGetCorlib(), nameSpace, name);
    if (klass == nullptr)
        return nullptr;
    try
    {
        System::Exception* exception = static_cast<System::Exception*>(AllocateObject(klass));
        if (message != nullptr)
            exception->_message = System::String::New(message);
        return exception;
    }
    catch (...)
    {
        return nullptr;
    }
}

void RaiseCorlibException(const char* nameSpace, const char* name, const char* message)
{
    System::Exception* exception = NewCorlibException(nameSpace, name, message);
    // Falls back in steps: the named class, then System.Exception with the same message, then the
    // out-of-memory path when neither could be created.
    if (exception == nullptr)
        exception = NewCorlibException("System", "Exception", message);
    if (exception == nullptr)
        RaiseOutOfMemory();
    Throw(exception);
}

void RaiseNullReference()
{
    RaiseCorlibException("System", "NullReferenceException", "The reference is null.");
}

void RaiseIndexOutOfRange()
{
    RaiseCorlibException("System", "IndexOutOfRangeException", "The index lies outside the array.");
}

void RaiseInvalidCast(const Class* from, const Class* to)
{
    std::string message =
        "Cannot cast an object of class '" + ClassFullName(from) + "' to '" + ClassFullName(to) + "'.";
    RaiseCorlibException("System", "InvalidCastException", message.c_str());
}

void RaiseInvalidOperation(const char* message)
{
    RaiseCorlibException("System", "InvalidOperationException", message);
}

// Does not go through RaiseCorlibException, because _paramName has to be set between creation and
// throw. There is no fallback to System.Exception here either: a null result goes straight to out
// of memory.
void RaiseArgumentNull(const char* parameterName)
{
    System::Exception* exception = NewCorlibException("System", "ArgumentNullException", "The value must not be null.");
    if (exception == nullptr)
        RaiseOutOfMemory();
    SetStringField(exception, "_paramName", parameterName);
    Throw(exception);
}

void RaiseArgumentOutOfRange(const char* parameterName)
{
    System::Exception* exception =
        NewCorlibException("System", "ArgumentOutOfRangeException", "The argument lies outside the accepted range.");
    if (exception == nullptr)
        RaiseOutOfMemory();
    SetStringField(exception, "_paramName", parameterName);
    Throw(exception);
}

// Turns the exception being handled into a script exception by rethrowing it and sorting it by
// type. Call it from inside a catch block: with no active exception, the bare throw terminates the
// process. The result may be null when the conversion itself cannot allocate.
System::Exception* CurrentExceptionAsManaged()
{
    try
    {
        throw;
    }
    catch (const ManagedExceptionThrow& thrown)
    {
        // The handle that kept this object alive goes away with the C++ exception, so the caller
        // has to hold the pointer where the collector can see it, such as on its stack.
        return thrown.Exception();
    }
    catch (const std::bad_alloc&)
    {
        // Comes before std::exception, which is its base class. The exception made in advance
        // needs no allocation at a moment when memory has run out.
        return PreallocatedOutOfMemory();
    }
    catch (const std::exception& error)
    {
        return NewCorlibException("System", "Exception", error.what());
    }
    catch (...)
    {
        return NewCorlibException("System", "Exception", "A native exception of unknown type was raised");
    }
}

bool IsInstanceOf(const System::Object* object, const Class* klass)
{
    return object != nullptr && IsSubclassOf(object->GetClass(), klass, true);
}

// Gives the address of the interface part inside the object: with an offset of 16 the result is
// object + 16, so it must not be used as an object pointer. Null passes through as null, as in a
// cast, while a negative offset means that the class lacks the interface and raises.
void* InterfaceSubobject(System::Object* object, Class* iface)
{
    if (object == nullptr)
        return nullptr;
    int32_t offset = object->GetClass()->InterfaceOffset(iface);
    if (offset < 0)
        RaiseInvalidCast(object->GetClass(), iface);
    return reinterpret_cast<char*>(object) + offset;
}

void RaiseUnregisteredStatics(const char* mangledName)
{
    std::string message =
        "Statics of " + CppTypeName(mangledName) + ": the type is not registered in a loaded script image";
    RaiseInvalidOperation(message.c_str());
}

// Runs a class's static constructor at most once. The state goes from kNotRun to kRunning and then
// to kDone or kFailed, both final. Other threads wait while it runs, except where waiting would
// deadlock. In that case this returns with the class still running, so a return does not prove
// that the constructor has finished.
void EnsureClassInitializedSlow(Class* klass)
{
    // A static constructor that ran on a refused thread would fail for good
    // on its first allocation; refuse before it starts.
    ScriptWorkRefusal refusal = CurrentScriptWorkRefusal();
    if (refusal != ScriptWorkRefusal::kNone)
        RaiseRefusal(refusal);
    // The base class goes first, and before the lock is taken, since its own constructor may need
    // the same mutex. If the base fails, the exception leaves from here and this class stays at
    // kNotRun.
    if (klass->m_Parent != nullptr)
        EnsureClassInitialized(klass->m_Parent);
    pthread_t self = CurrentThreadId();
    std::unique_lock<std::mutex> lock(s_StaticMutex);
    for (;;)
    {
        switch (klass->m_StaticState.load(std::memory_order_acquire))
        {
        case StaticState::kDone:
            return;
        case StaticState::kFailed:
        {
            System::Exception* failure =
                static_cast<System::Exception*>(RuntimeApiGcHandleGetTarget(klass->m_StaticFailureHandle));
            // Released first, so that the throw and the unwinding do not run under the mutex. Each
            // later use of the class gets this same exception object again.
            lock.unlock();
            ThrowKeepingStackTrace(failure); // the trace of the constructor's failure
        }
        case StaticState::kRunning:
            if (WaitWouldDeadlock(klass, self))
                return;
            // Entered before the wait releases the mutex, so that another thread's
            // WaitWouldDeadlock sees this link of the chain.
            s_StaticWaiters.emplace_back(self, klass);
            s_StaticCondition.wait(lock);
            // Still under the mutex after waking, the thread removes its own entry. A stale one
            // would make later deadlock checks follow a wait that is over. The loop then reads the
            // state again, since the wake-up may have been for another class.
            for (size_t i = 0; i < s_StaticWaiters.size(); ++i)
            {
                if (pthread_equal(s_StaticWaiters[i].first, self))
                {
                    s_StaticWaiters.erase(s_StaticWaiters.begin() + static_cast<ptrdiff_t>(i));
                    break;
                }
            }
            break;
        case StaticState::kNotRun:
        {
            if (klass->m_StaticConstructor == nullptr)
            {
                // No notification is needed: threads wait on a running class, and this one goes
                // from kNotRun straight to kDone.
                klass->m_StaticState.store(StaticState::kDone, std::memory_order_release);
                return;
            }
            // The owner is set before the state says kRunning, because WaitWouldDeadlock reads it
            // as soon as another thread finds the class running.
            klass->m_StaticOwner = self;
            klass->m_StaticState.store(StaticState::kRunning, std::memory_order_release);
            // Released for the run: the constructor may initialise other classes, or come back to
            // this one, and would otherwise block on the mutex its own thread holds.
            lock.unlock();
            System::Exception* failure = nullptr;
            try
            {
                klass->m_StaticConstructor();
            }
            catch (...)
            {
                // Caught here so that the state can still leave kRunning. Letting it escape would
                // leave the waiters asleep for good.
                failure = CurrentExceptionAsManaged();
            }
            lock.lock();
            if (failure != nullptr)
            {
                // The strong handle keeps the failure alive for later callers. It is stored before
                // the state becomes kFailed, as the kFailed case reads it.
                klass->m_StaticFailureHandle = RuntimeApiGcHandleNew(failure, false);
                klass->m_StaticState.store(StaticState::kFailed, std::memory_order_release);
            }
            else
            {
                klass->m_StaticState.store(StaticState::kDone, std::memory_order_release);
            }
            s_StaticCondition.notify_all();
            if (failure != nullptr)
            {
                lock.unlock();
                ThrowKeepingStackTrace(failure);
            }
            return;
        }
        }
    }
}
} // namespace ambrel

using namespace ambrel;

namespace
{
// Script code run on a refused thread would fail at its first allocation, or
// (unattached, in debug builds) stop the process: refuse it at the entry.
bool RefuseInvocation(const char* function, System::Object** exception)
{
    if (!RefuseScriptWork(function))
        return false;
    if (exception != nullptr)
        *exception = RefusalException(CurrentScriptWorkRefusal());
    return true;
}
} // namespace

System::Object* RuntimeApiInvoke(Method* method, void* object, void** arguments, System::Object** exception)
{
    // Cleared first, so that the caller can tell an exception by a value other than null. The
    // returned object does not tell, since a method may well return null. A null method is logged
    // without setting an exception.
    if (exception != nullptr)
        *exception = nullptr;
    if (RefuseInvocation("RuntimeApiInvoke", exception))
        return nullptr;
    if (method == nullptr)
    {
        VELTO_LOG_ERROR("RuntimeApiInvoke: no method");
        return nullptr;
    }
    try
    {
        return InvokeUnchecked(method, object, arguments);
    }
    catch (...)
    {
        DeliverException(CurrentExceptionAsManaged(), exception);
        return nullptr;
    }
}

System::Object* RuntimeApiInvokeNoArguments(Method* method, void* object, System::Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (RefuseInvocation("RuntimeApiInvokeNoArguments", exception))
        return nullptr;
    // m_Direct skips the argument array. Methods without it go through the invoker, but one that
    // has parameters is turned down first, because the fallback passes a null array that the
    // invoker would read from.
    if (method == nullptr || method->m_Direct == nullptr)
    {
        if (method != nullptr && !method->m_Parameters.empty())
        {
            try
            {
                // Raised and caught on the spot so that the mismatch reaches the caller by the
                // same delivery path as an exception from script code.
                RaiseParameterCountMismatch();
            }
            catch (...)
            {
                DeliverException(CurrentExceptionAsManaged(), exception);
                return nullptr;
            }
        }
        return RuntimeApiInvoke(method, object, nullptr, exception);
    }
    try
    {
        if (method->IsStatic())
            EnsureClassInitialized(method->m_Class);
        else if (object == nullptr)
            RaiseNullReference();
        InvocationFrameScope frame(method);
        return method->m_Direct(object);
    }
    catch (...)
    {
        DeliverException(CurrentExceptionAsManaged(), exception);
        return nullptr;
    }
}

// Binds what needs nothing before the call: an instance method of a reference type, without
// parameters, that has a direct thunk. For anything else the result is empty, and the caller has
// to use one of the invoke functions, which also initialise statics and pass arguments.
RuntimeBoundCall RuntimeApiMethodBind(Method* method)
{
    if (method == nullptr || method->m_Direct == nullptr || method->IsStatic() || method->m_Class == nullptr ||
        method->m_Class->m_IsValueType || !method->m_Parameters.empty())
        return {};
    return {method->m_Direct, method, method->m_Procedure};
}

// Handles a bound call that cannot go ahead. A refused thread is reported first, with its
// exception, and then an empty binding, which is logged. The result is null in each case, so it
// can be returned directly.
System::Object* ambrel::RefuseBoundInvocation(RuntimeBoundThunk thunk, System::Object** exception)
{
    if (RefuseInvocation("RuntimeApiInvokeBound", exception))
        return nullptr;
    if (thunk == nullptr)
        VELTO_LOG_ERROR("RuntimeApiInvokeBound: no method");
    return nullptr;
}

// Has to be called from a catch block, as it converts the exception being handled.
void ambrel::DeliverBoundInvocationException(System::Object** exception)
{
    DeliverException(CurrentExceptionAsManaged(), exception);
}

System::Object* RuntimeApiInvokeConvertArgs(Method* method, void* object, System::Object** arguments, int32_t count,
                                            System::Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (RefuseInvocation("RuntimeApiInvokeConvertArgs", exception))
        return nullptr;
    if (method == nullptr)
    {
        VELTO_LOG_ERROR("RuntimeApiInvokeConvertArgs: no method");
        return nullptr;
    }
    try
    {
        if (count != method->ParameterCount() || (count > 0 && arguments == nullptr))
            RaiseParameterCountMismatch();
        // The slots stay on this stack where the count allows, so that the
        // collector sees the boxes they point into for the whole call.
        void* stackSlots[16];
        std::vector<void*> heapSlots(count > 16 ? static_cast<size_t>(count) : 0);
        void** slots = count > 16 ? heapSlots.data() : stackSlots;
        std::vector<std::vector<char>> defaults;
        for (int32_t i = 0; i < count; ++i)
        {
            Type* type = method->m_Parameters[static_cast<size_t>(i)];
            Class* klass = type != nullptr ? type->klass : nullptr;
            System::Object* argument = arguments[i];
            if (klass == nullptr)
                RaiseParameterCountMismatch();
            // A value parameter needs a box of exactly its class, as the callee reads the raw
            // bytes. A reference parameter takes any instance that IsInstanceOf accepts. Null
            // passes both checks.
            bool valueSlot = klass->m_IsValueType;
            bool mismatch =
                argument != nullptr && (valueSlot ? argument->GetClass() != klass : !IsInstanceOf(argument, klass));
            if (mismatch)
            {
                std::string message = "An argument of class '" + ClassFullName(argument->GetClass()) +
                                      "' does not fit a parameter of class '" + ClassFullName(klass) + "'.";
                RaiseCorlibException("System", "ArgumentException", message.c_str());
            }
            if (valueSlot)
            {
                if (argument == nullptr)
                {
                    // Null stands for the default value: a type with an m_ValueSize of 8 gets
                    // eight zero bytes and the slot points to them. They last until this function
                    // returns, so what the callee writes there is lost.
                    defaults.emplace_back(klass->m_ValueSize, 0);
                    slots[i] = defaults.back().data();
                }
                else
                {
                    slots[i] = RuntimeApiObjectUnbox(argument);
                }
            }
            else
            {
                // For a by-reference parameter the slot holds the address of the caller's array
                // element, so an object assigned by the callee shows up in arguments[i]. Otherwise
                // the slot holds the object pointer itself.
                slots[i] = type->byRef ? static_cast<void*>(&arguments[i]) : argument;
            }
        }
        // This entry takes a value-type receiver boxed and hands on the address of the value
        // inside. RuntimeApiInvoke passes its object through unchanged. A null receiver is left
        // for InvokeUnchecked, which raises for instance methods.
        void* receiver = object;
        if (receiver != nullptr && !method->IsStatic() && method->m_Class->m_IsValueType)
            receiver = RuntimeApiObjectUnbox(static_cast<System::Object*>(object));
        return InvokeUnchecked(method, receiver, slots);
    }
    catch (...)
    {
        DeliverException(CurrentExceptionAsManaged(), exception);
        return nullptr;
    }
}

// Finds the override by searching from the object's class up to, but not including, the declaring
// class. With C deriving from B and B from A, a Run declared in A and overridden in B alone
// resolves to B's. The nearest match by name and parameter list wins. If there is none, the given
// method is returned.
Method* RuntimeApiObjectGetVirtualMethod(System::Object* object, Method* method)
{
    if (object == nullptr || method == nullptr || method->IsStatic())
        return method;
    for (Class* klass = object->GetClass(); klass != nullptr && klass != method->m_Class; klass = klass->m_Parent)
    {
        for (Method* candidate : klass->m_Methods)
        {
            if (!candidate->IsStatic() && candidate->m_Name == method->m_Name &&
                candidate->m_Parameters == method->m_Parameters)
                return candidate;
        }
    }
    return method;
}

System::Exception* RuntimeApiExceptionFromNameMessage(Image* image, const char* nameSpace, const char* name,
                                                      const char* message)
{
    Class* klass = RuntimeApiClassFromName(image, nameSpace, name);
    // Checked before allocation, since the code below treats the new object as a System::Exception
    // and writes its message field.
    if (klass == nullptr || !IsSubclassOf(klass, Corlib().exception, false))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "RuntimeApiExceptionFromNameMessage: %s.%s is not an exception class",
                        nameSpace != nullptr ? nameSpace : "", name != nullptr ? name : "(null)");
        return nullptr;
    }
    if (RefuseScriptWork("RuntimeApiExceptionFromNameMessage"))
        return nullptr;
    try
    {
        System::Exception* exception = static_cast<System::Exception*>(AllocateObject(klass));
        System::String* text = message != nullptr ? System::String::New(message) : nullptr;
        // A script image's exception class runs its own message constructor
        // when it has one, so that what it sets besides the message (an error
        // code) is there too. The class library's one-text constructors are
        // not all message constructors (some take a parameter name), so its
        // classes get the message field alone.
        Method* constructor = klass->m_Image != Corlib().exception->m_Image
                                  ? RuntimeApiClassGetMethodFromName(klass, ".ctor", 1)
                                  : nullptr;
        // The lookup may yield a constructor declared by a base class, which would leave this
        // class's own fields unset, hence the check on m_Class. The parameter has to be a string
        // because the text is passed as it is. A constructor that throws ends in the catch below,
        // and the caller gets null.
        if (constructor != nullptr && constructor->m_Class == klass && constructor->m_Parameters[0] != nullptr &&
            constructor->m_Parameters[0]->code == kTypeString && constructor->m_Invoker != nullptr)
        {
            void* arguments[1] = {text};
            constructor->m_Invoker(constructor, exception, arguments);
        }
        else
        {
            exception->_message = text;
        }
        return exception;
    }
    catch (...)
    {
        VELTO_LOG_ERROR("RuntimeApiExceptionFromNameMessage: the exception could not be created");
        return nullptr;
    }
}

void RuntimeApiRaiseException(System::Exception* exception)
{
    Throw(exception);
}

// Returns the failure instead of throwing it. Null means that nothing was raised, which includes a
// null class.
System::Exception* RuntimeRunStaticConstructor(Class* klass)
{
    if (klass == nullptr)
        return nullptr;
    // A class that is already done needs no script work, so even a thread refused such work gets
    // null for it.
    if (klass->m_StaticState.load(std::memory_order_acquire) != StaticState::kDone &&
        RefuseScriptWork("RuntimeRunStaticConstructor"))
        return RefusalException(CurrentScriptWorkRefusal());
    try
    {
        EnsureClassInitialized(klass);
        return nullptr;
    }
    catch (...)
    {
        return CurrentExceptionAsManaged();
    }
}

// Copies the newest entries first. With a depth of 3 and room for 2, it writes entries 2 and 1 and
// returns 2. When the depth exceeds the frame array, the copy starts at the array's last entry, so
// the deepest calls are left out. A capacity of zero or less writes nothing.
int32_t RuntimeApiCurrentInvocationFrames(const Method** frames, int32_t capacity)
{
    const int32_t kept = t_InvocationDepth < kInvocationFrameCapacity ? t_InvocationDepth : kInvocationFrameCapacity;
    int32_t written = 0;
    for (int32_t i = kept - 1; i >= 0 && written < capacity; --i)
        frames[written++] = t_InvocationFrames[i];
    return written;
}
