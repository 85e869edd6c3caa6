#pragma once
// The managed-object runtime ("ambrel"): script objects, strings and arrays on a
// conservative collected heap (bdwgc), class metadata registered from C++,
// invocation, exceptions, handles, internal calls, static constructors and
// attached threads. Engine code reaches it through the scripting backend layer
// (Runtime/Mono); script-side C++ uses Script.h.
//
// Threads: a thread attaches (RuntimeApiThreadAttach) before it touches script
// objects; the thread that calls RuntimeApiInit is attached by it. Every
// operation may run on any attached thread unless it says otherwise.
// Errors: operations that answer a pointer answer null after logging; nothing
// here lets a script exception escape except RuntimeApiRaiseException, whose
// purpose it is. Arguments for RuntimeApiInvoke: the object itself for a
// reference parameter, the address of the value for a value or by-reference
// parameter; for a value type's own methods the receiver is the value's address.
#include <cstddef>
#include <cstdint>

namespace ambrel
{
class Class;
class Method;
class Field;
struct Type;
class Image;
class ImageBuilder;
struct Assembly;
struct Domain;
struct Thread;
struct LivenessWalk;
} // namespace ambrel

namespace System
{
class Object;
class String;
class Array;
class Exception;
} // namespace System

// Start and stop.
void RuntimeApiSetCommandLine(int argc, const char* const* argv);
// Starts the collector, attaches the calling thread and loads the class library.
// A second call answers the running domain.
ambrel::Domain* RuntimeApiInit(const char* rootDomainName);
void RuntimeApiShutdown();
ambrel::Domain* RuntimeApiDomainGet();
const char* RuntimeApiDomainGetName(ambrel::Domain* domain);

// Images. An image is registered by name ("VeltoEngine.dll") with the function
// that describes its classes; opening its assembly loads it. The class library
// "mscorlib.dll" is registered and loaded by RuntimeApiInit.
using ImageDescribeFunction = void (*)(ambrel::ImageBuilder& image);
bool RuntimeRegisterImage(const char* assemblyName, ImageDescribeFunction describe);
// The assembly names of the images registered so far, in registration order,
// the class library's excepted (for a tool that takes whichever images its
// program registered). Null past the last.
const char* RuntimeApiRegisteredAssemblyName(size_t index);
// Called for each image that loads after the hook is set, once all its classes
// are described, on the thread that opened it (the main thread at start-up),
// with the registration lock held. Null removes it.
using ImageLoadedHook = void (*)(const ambrel::Image* image);
void RuntimeApiSetImageLoadedHook(ImageLoadedHook hook);
// Null, without logging, when no image of that name is registered. A path or a
// name without ".dll" is accepted.
ambrel::Assembly* RuntimeApiDomainAssemblyOpen(ambrel::Domain* domain, const char* name);
ambrel::Image* RuntimeApiAssemblyGetImage(ambrel::Assembly* assembly);
ambrel::Image* RuntimeApiGetCorlib();
const char* RuntimeApiImageGetName(ambrel::Image* image);
const char* RuntimeApiImageGetAssemblyName(ambrel::Image* image);

// Classes. Nested classes are named "Outer/Inner".
ambrel::Class* RuntimeApiClassFromName(ambrel::Image* image, const char* nameSpace, const char* name);
const char* RuntimeApiClassGetName(ambrel::Class* klass);
const char* RuntimeApiClassGetNamespace(ambrel::Class* klass);
ambrel::Class* RuntimeApiClassGetParent(ambrel::Class* klass);
ambrel::Class* RuntimeApiClassGetNestingType(ambrel::Class* klass);
ambrel::Image* RuntimeApiClassGetImage(ambrel::Class* klass);
uint32_t RuntimeApiClassGetFlags(ambrel::Class* klass);
bool RuntimeApiClassIsValueType(ambrel::Class* klass);
bool RuntimeApiClassIsEnum(ambrel::Class* klass);
bool RuntimeApiClassIsInterface(ambrel::Class* klass);
bool RuntimeApiClassIsAbstract(ambrel::Class* klass);
bool RuntimeApiClassIsGenericDefinition(ambrel::Class* klass);
bool RuntimeApiClassIsGenericInstance(ambrel::Class* klass);
ambrel::Class* RuntimeApiClassGetGenericDefinition(ambrel::Class* klass);
// Bytes of the unboxed value (value types), of a reference (others).
int32_t RuntimeApiClassValueSize(ambrel::Class* klass);
int32_t RuntimeApiClassInstanceSize(ambrel::Class* klass);
// Arrays: the element class; enums: the underlying integer class.
ambrel::Class* RuntimeApiClassGetElementClass(ambrel::Class* klass);
int32_t RuntimeApiClassGetRank(ambrel::Class* klass);
ambrel::Type* RuntimeApiClassGetType(ambrel::Class* klass);
bool RuntimeApiClassIsSubclassOf(ambrel::Class* klass, ambrel::Class* base, bool checkInterfaces);
bool RuntimeApiClassHasAttribute(ambrel::Class* klass, ambrel::Class* attributeClass);
ambrel::Class* RuntimeApiArrayClassGet(ambrel::Class* elementClass, int32_t rank);
int32_t RuntimeApiArrayElementSize(ambrel::Class* arrayClass);
// Iteration over a class's own members: start with *iterator = null; null ends.
ambrel::Method* RuntimeApiClassGetMethods(ambrel::Class* klass, void** iterator);
ambrel::Field* RuntimeApiClassGetFields(ambrel::Class* klass, void** iterator);
ambrel::Class* RuntimeApiClassGetNestedTypes(ambrel::Class* klass, void** iterator);
// Searches the class, then its bases.
ambrel::Field* RuntimeApiClassGetFieldFromName(ambrel::Class* klass, const char* name);
// Searches the class's own methods; -1 accepts any parameter count.
ambrel::Method* RuntimeApiClassGetMethodFromName(ambrel::Class* klass, const char* name, int32_t parameterCount);
// Null for null or for an object that is not a type object.
ambrel::Class* RuntimeApiClassFromSystemType(System::Object* typeObject);
ambrel::Class* RuntimeApiObjectGetClass(System::Object* object);
// Answers the object when it is an instance of the class (interfaces included), else null.
System::Object* RuntimeApiObjectIsInst(System::Object* object, ambrel::Class* klass);

// Types.
ambrel::Class* RuntimeApiTypeGetClass(ambrel::Type* type);
int32_t RuntimeApiTypeGetTypeCode(ambrel::Type* type);
bool RuntimeApiTypeIsByRef(ambrel::Type* type);
const char* RuntimeApiTypeGetName(ambrel::Type* type);
// The reflection object (System.Type) of a type; the same object every time.
System::Object* RuntimeApiTypeGetObject(ambrel::Type* type);

// Methods.
const char* RuntimeApiMethodGetName(ambrel::Method* method);
ambrel::Class* RuntimeApiMethodGetClass(ambrel::Method* method);
uint32_t RuntimeApiMethodGetFlags(ambrel::Method* method);
int32_t RuntimeApiMethodParamCount(ambrel::Method* method);
// Null outside 0 .. count - 1.
ambrel::Type* RuntimeApiMethodParamType(ambrel::Method* method, int32_t index);
ambrel::Type* RuntimeApiMethodReturnType(ambrel::Method* method);
bool RuntimeApiMethodIsGeneric(ambrel::Method* method);
bool RuntimeApiMethodIsInflated(ambrel::Method* method);
bool RuntimeApiMethodHasAttribute(ambrel::Method* method, ambrel::Class* attributeClass);

// Fields. Offsets are those of the boxed form (the 16-byte header included).
const char* RuntimeApiFieldGetName(ambrel::Field* field);
ambrel::Type* RuntimeApiFieldGetType(ambrel::Field* field);
ambrel::Class* RuntimeApiFieldGetParent(ambrel::Field* field);
uint32_t RuntimeApiFieldGetFlags(ambrel::Field* field);
int32_t RuntimeApiFieldGetOffset(ambrel::Field* field);
bool RuntimeApiFieldHasAttribute(ambrel::Field* field, ambrel::Class* attributeClass);
// Static fields: copies the value out or in (runs the static constructor first).
void RuntimeApiFieldStaticGetValue(ambrel::Field* field, void* value);
void RuntimeApiFieldStaticSetValue(ambrel::Field* field, const void* value);

// Objects. RuntimeApiObjectNew only allocates (after running the static
// constructor); it answers null when that throws or the class cannot be
// instantiated. RuntimeApiObjectInit runs the parameterless constructor (the
// nearest one up the parent chain); an exception goes to the unhandled-exception
// handlers. RuntimeApiObjectInitCatch hands it back instead. The object stays
// allocated either way.
System::Object* RuntimeApiObjectNew(ambrel::Class* klass);
void RuntimeApiObjectInit(System::Object* object);
void RuntimeApiObjectInitCatch(System::Object* object, System::Object** exception);
System::Object* RuntimeApiValueBox(ambrel::Class* klass, const void* value);
void* RuntimeApiObjectUnbox(System::Object* object);
// The method that runs for this object: the override of a virtual or interface
// method in the object's class chain, else the method itself.
ambrel::Method* RuntimeApiObjectGetVirtualMethod(System::Object* object, ambrel::Method* method);

// Strings (UTF-16 inside; UTF-8 given).
System::String* RuntimeApiStringNew(const char* text);
System::String* RuntimeApiStringNewLen(const char* bytes, uint32_t length);
System::String* RuntimeApiStringNewUtf16(const char16_t* units, int32_t length);
int32_t RuntimeApiStringLength(System::String* string);
const char16_t* RuntimeApiStringChars(System::String* string);

// Arrays: elements are contiguous from offset 32 and start zeroed.
System::Array* RuntimeApiArrayNew(ambrel::Class* elementClass, uintptr_t length);
uintptr_t RuntimeApiArrayLength(System::Array* array);

// Invocation. Never lets a script exception escape: with exception out given it
// receives the exception (null when none) and the result is null; without, the
// exception goes to the unhandled-exception handlers and is logged. The
// argument objects must stay reachable (on the caller's stack or in collected
// memory) for the duration of the call.
System::Object* RuntimeApiInvoke(ambrel::Method* method, void* object, void** arguments, System::Object** exception);
// Arguments as objects; value parameters are unboxed. A count that differs
// from the method's raises ArgumentException through the exception out.
System::Object* RuntimeApiInvokeConvertArgs(ambrel::Method* method, void* object, System::Object** arguments,
                                            int32_t count, System::Object** exception);
// The fast path of methods without parameters (per-frame messages): no
// argument array, and no boxing for void and reference results.
System::Object* RuntimeApiInvokeNoArguments(ambrel::Method* method, void* object, System::Object** exception);
// Bound calls, for methods called again and again (per-frame messages,
// registered messages, coroutine steps): the method's shape is checked once,
// when the call is bound, and each call is the thread check, the invocation
// frame and one indirect call. Only an instance method of a reference class
// without parameters whose result needs no boxing binds: static methods (their
// class may still need its static constructor) and value types (a value
// receiver) keep the general path. An empty bound call means the caller goes
// through RuntimeApiInvoke.
using RuntimeBoundThunk = System::Object* (*)(void* self);
using RuntimeBoundProcedure = void (*)(void* self);
struct RuntimeBoundCall
{
    RuntimeBoundThunk thunk = nullptr;
    const ambrel::Method* method = nullptr;    // what the invocation frames list while it runs
    RuntimeBoundProcedure procedure = nullptr; // a void method's thunk, called in place of thunk

    explicit operator bool() const { return thunk != nullptr; }
};
RuntimeBoundCall RuntimeApiMethodBind(ambrel::Method* method);
// Runs a call bound from a method of the receiver's class (or a base). A null
// receiver raises NullReferenceException; like RuntimeApiInvoke it never lets a
// script exception escape, it refuses a thread that may not run script code
// (logged, the refusal's InvalidOperationException through the out-parameter),
// and the method is one of the invocation frames while it runs. Inline, so that
// a call costs no more than that.
namespace ambrel
{
enum class ScriptWorkRefusal : uint8_t;
extern constinit thread_local ScriptWorkRefusal t_ScriptWorkRefusal;
// The methods this thread is invoking through the runtime, outermost first;
// deeper calls than the capacity are counted but not kept.
constexpr int32_t kInvocationFrameCapacity = 64;
extern constinit thread_local const Method* t_InvocationFrames[kInvocationFrameCapacity];
extern constinit thread_local int32_t t_InvocationDepth;
// Frames nest, so the scope puts back the depth it found: a store of a value
// it holds rather than a decrement, which would make every call wait for the
// previous one's store to reach the next load.
class InvocationFrameScope
{
public:
    explicit InvocationFrameScope(const Method* method)
        : m_Depth(t_InvocationDepth)
    {
        if (m_Depth < kInvocationFrameCapacity)
            t_InvocationFrames[m_Depth] = method;
        t_InvocationDepth = m_Depth + 1;
    }
    ~InvocationFrameScope() { t_InvocationDepth = m_Depth; }
    InvocationFrameScope(const InvocationFrameScope&) = delete;
    InvocationFrameScope& operator=(const InvocationFrameScope&) = delete;

private:
    int32_t m_Depth;
};
// The slow ends of RuntimeApiInvokeBound: a refused thread or no thunk, and a
// script exception caught in flight.
System::Object* RefuseBoundInvocation(RuntimeBoundThunk thunk, System::Object** exception);
void DeliverBoundInvocationException(System::Object** exception);
} // namespace ambrel
inline System::Object* RuntimeApiInvokeBound(RuntimeBoundCall call, void* receiver, System::Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (ambrel::t_ScriptWorkRefusal != ambrel::ScriptWorkRefusal{} || call.thunk == nullptr) [[unlikely]]
        return ambrel::RefuseBoundInvocation(call.thunk, exception);
    try
    {
        ambrel::InvocationFrameScope frame(call.method);
        if (call.procedure != nullptr)
        {
            call.procedure(receiver);
            return nullptr;
        }
        return call.thunk(receiver);
    }
    catch (...)
    {
        ambrel::DeliverBoundInvocationException(exception);
        return nullptr;
    }
}

// Exceptions.
System::Exception* RuntimeApiExceptionFromNameMessage(ambrel::Image* image, const char* nameSpace, const char* name,
                                                      const char* message);
[[noreturn]] void RuntimeApiRaiseException(System::Exception* exception);
using UnhandledExceptionHandler = void (*)(System::Object* exception, void* userData);
void RuntimeApiDomainAddUnhandledExceptionHandler(ambrel::Domain* domain, UnhandledExceptionHandler handler,
                                                  void* userData);
// Calls the domain's unhandled-exception handlers, then returns.
void RuntimeApiUnhandledException(System::Object* exception);
// The methods the runtime is invoking on the calling thread, innermost first
// (at most capacity of them); answers how many were written. Only invocations
// through the runtime are recorded, not direct C++ calls between script code.
int32_t RuntimeApiCurrentInvocationFrames(const ambrel::Method** frames, int32_t capacity);

// Collector handles. 0 is never a handle. Strong handles keep their object
// alive; weak handles read null once the object became unreachable (before its
// finaliser runs), or with trackResurrection only once its finaliser has run
// and it is still unreachable. A weak handle the collector cannot register is
// refused: 0, after logging.
uint32_t RuntimeApiGcHandleNew(System::Object* object, bool pinned);
uint32_t RuntimeApiGcHandleNewWeak(System::Object* object, bool trackResurrection);
System::Object* RuntimeApiGcHandleGetTarget(uint32_t handle);
void RuntimeApiGcHandleFree(uint32_t handle);
void RuntimeApiGcCollect(int32_t generation);
int64_t RuntimeApiGcGetUsedSize();
int64_t RuntimeApiGcGetHeapSize();
// Runs the finalisers the collector queued; main thread only (finalisers free
// engine records). Answers how many ran.
int32_t RuntimeDrainFinalizers();
bool RuntimeHasPendingFinalizers();

// Internal calls: registered by name (later registration wins); resolved by
// the exact name, then by the name cut before "(". A miss raises
// MissingMethodException naming the full name, and is not remembered.
void RuntimeApiAddInternalCall(const char* name, const void* function);
const void* RuntimeResolveInternalCall(const char* name);

// Runs the class's static constructor once, before first use (its bases'
// first); concurrent callers wait for it. Answers the exception it raised (also
// on every later call), or null. On a thread that may not run script code it
// logs and answers InvalidOperationException, and the constructor stays unrun.
System::Exception* RuntimeRunStaticConstructor(ambrel::Class* klass);

// Threads. Creating script objects or running script code on an unattached
// thread is refused: the entry points that would do so log and answer null (an
// exception out receives InvalidOperationException), script-side allocation
// raises InvalidOperationException, and debug builds assert before it does.
// A thread that ends while attached is detached on its way out.
ambrel::Thread* RuntimeApiThreadAttach(ambrel::Domain* domain);
ambrel::Thread* RuntimeApiThreadCurrent();
void RuntimeApiThreadDetach(ambrel::Thread* thread);

// Liveness walk (memory profiling and unused-asset collection): reports every
// object of the filter class (or derived) reachable from the given roots, each
// once per walk, in batches of at most 64. Between Begin and End the other
// script threads are suspended; the stopping callback runs before they are
// suspended and the resumed callback after they run again (also around the
// growth of the walk's buffers).
//
// Contract: Begin, the From calls and End run on one attached thread, which
// holds the collector's lock while the world is stopped (from Begin to End,
// except inside the stopping and resumed callbacks). On that thread, in the
// report callback too:
// - handle reads (RuntimeApiGcHandleGetTarget, weak ones included), the heap
//   sizes, and reads of objects and metadata work; the collector is disabled,
//   so nothing is freed until End;
// - creating script objects and running script code are refused: the
//   RuntimeApi entry points log and answer null (an exception out receives
//   InvalidOperationException), script-side allocation raises
//   InvalidOperationException;
// - creating or freeing handles, RuntimeApiGcCollect, RuntimeDrainFinalizers
//   and RuntimeApiThreadDetach log and do nothing (0 for a handle); a second
//   Begin logs and answers null;
// - locking anything a suspended thread may hold (the engine's own locks)
//   would hang, and must not be done.
// The callbacks must not let exceptions escape.
using LivenessReportCallback = void (*)(System::Object** objects, int32_t count, void* userData);
using LivenessWorldCallback = void (*)();
ambrel::LivenessWalk* RuntimeApiLivenessBegin(ambrel::Class* filter, int32_t maximumCount,
                                              LivenessReportCallback report, void* userData,
                                              LivenessWorldCallback stopping, LivenessWorldCallback resumed);
void RuntimeApiLivenessFromRoot(System::Object* root, ambrel::LivenessWalk* walk);
void RuntimeApiLivenessFromStatics(ambrel::LivenessWalk* walk);
void RuntimeApiLivenessEnd(ambrel::LivenessWalk* walk);
