#pragma once
// The scripting backend layer: the engine's only way into the managed-object
// runtime. Each operation gives a runtime operation an engine-side name, and
// a few add what the engine needs on top (string conversion, method search by
// name with filters).
//
// Threads: every operation may run on any thread attached to the runtime
// (AttachThread); those that create objects or run script code refuse an
// unattached one (they log and give null).
// Names: operations whose short names would collide with the runtime's own
// (ambrel::ClassOf, ambrel::BoxValue, ambrel::RootDomain) or with the engine's
// are in namespace scripting: scripting::ClassOf, scripting::BoxValue,
// scripting::RootDomain, scripting::TypeName, scripting::ArrayClassOf.
// Errors: null arguments give null, 0, false or "" as the operation's result;
// nothing here lets a script exception escape.
#include <cstddef>
#include <cstdint>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

using ScriptingObjectPtr = System::Object*;
using ScriptingStringPtr = System::String*;
using ScriptingArrayPtr = System::Array*;
using ScriptingExceptionPtr = System::Exception*;
using ScriptingClassPtr = ambrel::Class*;
using ScriptingMethodPtr = ambrel::Method*;
using ScriptingFieldPtr = ambrel::Field*;
using ScriptingTypePtr = ambrel::Type*;
using ScriptingImagePtr = ambrel::Image*;
using ScriptingDomainPtr = ambrel::Domain*;
using ScriptingThreadPtr = ambrel::Thread*;
using ScriptingLivenessWalkPtr = ambrel::LivenessWalk*;

// Objects, strings, arrays.
ScriptingObjectPtr NewScriptObject(ScriptingClassPtr klass); // allocates only
void RunDefaultConstructor(ScriptingObjectPtr object);
ScriptingStringPtr NewScriptString(const char* utf8);
ScriptingStringPtr NewScriptStringLen(const char* bytes, uint32_t length);
// The element size is not used: the runtime knows it from the class.
ScriptingArrayPtr NewScriptArray(ScriptingClassPtr elementClass, int32_t elementSize, uintptr_t length);
ScriptingArrayPtr NewScriptArray(ScriptingClassPtr elementClass, uintptr_t length);
int32_t ScriptArrayLength(ScriptingArrayPtr array);
uint32_t ScriptArrayLengthUnsigned(ScriptingArrayPtr array);
namespace scripting
{
ScriptingClassPtr ArrayClassOf(ScriptingClassPtr elementClass, int32_t rank);
} // namespace scripting
// Address of an element: array + 32 + index x elementSize. No check.
void* ArrayElementAddress(ScriptingArrayPtr array, uintptr_t index, size_t elementSize);
// Stores a reference into an element of a reference-type array. It refuses
// (and logs) an index outside the array, in every build.
void SetScriptArrayElement(ScriptingArrayPtr array, uintptr_t index, ScriptingObjectPtr reference);
namespace scripting
{
ScriptingObjectPtr BoxValue(ScriptingClassPtr klass, const void* value);
} // namespace scripting
void* UnboxAddress(ScriptingObjectPtr object);

// Null gives "". The UTF-16 text is converted through a buffer of 4 bytes per
// unit: on the stack up to 499 units, from the temporary allocator from 500 on.
core::string ScriptStringToEngineString(ScriptingStringPtr string);

// Classes.
namespace scripting
{
ScriptingClassPtr ClassOf(ScriptingObjectPtr object);
} // namespace scripting
ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr typeObject);
ScriptingObjectPtr SystemTypeOfClass(ScriptingClassPtr klass);
const char* ClassName(ScriptingClassPtr klass);
const char* ClassNamespace(ScriptingClassPtr klass);
ScriptingClassPtr ClassParent(ScriptingClassPtr klass);
ScriptingClassPtr ClassDeclaringClass(ScriptingClassPtr klass);
ScriptingImagePtr ClassImage(ScriptingClassPtr klass);
bool ClassIsValueType(ScriptingClassPtr klass);
bool ClassIsEnum(ScriptingClassPtr klass);
bool ClassIsAbstract(ScriptingClassPtr klass);
bool ClassIsInterface(ScriptingClassPtr klass);
bool ClassIsGenericDefinition(ScriptingClassPtr klass);
bool ClassIsGenericInstance(ScriptingClassPtr klass);
int32_t ClassValueSize(ScriptingClassPtr klass);
ScriptingClassPtr ClassElementClass(ScriptingClassPtr klass);
ScriptingTypePtr ClassType(ScriptingClassPtr klass);
uint32_t ClassFlags(ScriptingClassPtr klass);
bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
// True for the class itself, derived classes and implemented interfaces.
bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
ScriptingClassPtr ClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
// The class library for "mscorlib.dll", else the loaded assembly of that name.
ScriptingClassPtr ClassByAssemblyName(const char* assemblyName, const char* nameSpace, const char* name);
// Append the class's own members (not its bases').
void ClassMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& methods);
void ClassFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& fields);
void ClassNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& nestedTypes);

// Methods.
const char* MethodName(ScriptingMethodPtr method);
int32_t MethodParameterCount(ScriptingMethodPtr method);
ScriptingTypePtr MethodParameterType(ScriptingMethodPtr method, int32_t index);
ScriptingTypePtr MethodReturnType(ScriptingMethodPtr method);
bool MethodIsInstance(ScriptingMethodPtr method);
ScriptingClassPtr MethodDeclaringClass(ScriptingMethodPtr method);
bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
ScriptingMethodPtr VirtualOverride(ScriptingObjectPtr object, ScriptingMethodPtr method);

// Fields (offsets of the boxed form, the 16-byte header included).
const char* FieldName(ScriptingFieldPtr field);
uint32_t FieldFlags(ScriptingFieldPtr field);
int32_t FieldOffset(ScriptingFieldPtr field);
ScriptingTypePtr FieldType(ScriptingFieldPtr field);
ScriptingClassPtr FieldDeclaringClass(ScriptingFieldPtr field);
// Searches the class, then its bases.
ScriptingFieldPtr FieldByName(ScriptingClassPtr klass, const char* name);
bool FieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);

// Types.
int32_t TypeKindOf(ScriptingTypePtr type); // element type code
ScriptingClassPtr ClassFromType(ScriptingTypePtr type);
namespace scripting
{
const char* TypeName(ScriptingTypePtr type);
} // namespace scripting

// Images, domain, threads, collector.
ScriptingImagePtr CorlibImage();
ScriptingImagePtr ImageOfClass(ScriptingClassPtr klass);
namespace scripting
{
ScriptingDomainPtr RootDomain();
} // namespace scripting
ScriptingThreadPtr CurrentThread();
ScriptingThreadPtr AttachThread(ScriptingDomainPtr domain);
// Detaches the calling thread.
void DetachThread();
bool IsThreadAttached();
void CollectGarbage();
void RegisterInternalCall(const char* name, const void* native);

// The liveness walk (RuntimeApiLivenessBegin states the whole contract). From
// Begin to End the calling thread holds the world stopped: it may read
// objects and handles, but creating objects, running script code, creating or
// freeing handles and collecting are refused with a log line, and it must not
// take a lock another script thread may hold.
ScriptingLivenessWalkPtr LivenessWalkBegin(ScriptingClassPtr filter, int32_t maximumCount,
                                           LivenessReportCallback report, void* userData,
                                           LivenessWorldCallback stopping, LivenessWorldCallback resumed);
void LivenessWalkFromRoot(ScriptingObjectPtr root, ScriptingLivenessWalkPtr walk);
void LivenessWalkFromStatics(ScriptingLivenessWalkPtr walk);
void LivenessWalkEnd(ScriptingLivenessWalkPtr walk);

// Method search by name. Filter flags:
enum : uint32_t
{
    kFindMethodRejectStatic = 1,
    kFindMethodRejectInstance = 2,
    kFindMethodRejectParameters = 4,
    kFindMethodOwnClassOnly = 8,
};
// The first method of the class, in declaration order, with that name and
// parameter count (-1: any) that is not a generic definition and passes the
// filter; then the same in the parent class unless kFindMethodOwnClassOnly is
// set. The flag word of a found method is 0.
ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name, int32_t parameterCount, uint32_t filterFlags,
                              uint32_t* flagWord = nullptr);
// FindMethod with any parameter count; a null class gives null.
ScriptingMethodPtr FindMethodWithFlags(ScriptingClassPtr klass, const char* name, uint32_t flags,
                                       uint32_t* flagWord = nullptr);
// Walks from the class towards its bases, looking at each class's own methods,
// and stops before the stop class.
ScriptingMethodPtr FindMethodUpTo(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
// The class, or its nearest base that is not a generic instance, not going
// past the stop class.
ScriptingClassPtr FirstNonGenericAncestor(ScriptingClassPtr klass, ScriptingClassPtr stopClass);
