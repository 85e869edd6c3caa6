/*
 * Gives the engine its own names for the managed runtime's operations: most functions pass their
 * arguments straight to one RuntimeApi call and return its answer. Classes, methods, fields and
 * types travel as plain pointers that a caller gets from one function and hands to the next, for
 * example from image to class to field to offset. A few functions add null tests, element address
 * arithmetic or the choice of an image by assembly name, and one shared template copies a class's
 * member vectors into the caller's array. The liveness functions work in order: begin, walk, end.
 * No state is kept here.
 */
#include "Runtime/Mono/ScriptingBackend.h"

#include <cstring>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/Metadata.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"

ScriptingObjectPtr NewScriptObject(ScriptingClassPtr klass)
{
    return RuntimeApiObjectNew(klass);
}

void RunDefaultConstructor(ScriptingObjectPtr object)
{
    RuntimeApiObjectInit(object);
}

ScriptingStringPtr NewScriptString(const char* utf8)
{
    return RuntimeApiStringNew(utf8);
}

ScriptingStringPtr NewScriptStringLen(const char* bytes, uint32_t length)
{
    return RuntimeApiStringNewLen(bytes, length);
}

// The unnamed size is dropped, so a wrong value does no harm; the result is the same as from the
// two-argument form.
ScriptingArrayPtr NewScriptArray(ScriptingClassPtr elementClass, int32_t /*elementSize*/, uintptr_t length)
{
    return RuntimeApiArrayNew(elementClass, length);
}

ScriptingArrayPtr NewScriptArray(ScriptingClassPtr elementClass, uintptr_t length)
{
    return RuntimeApiArrayNew(elementClass, length);
}

int32_t ScriptArrayLength(ScriptingArrayPtr array)
{
    // Null counts as empty, so a loop over a missing array runs zero times. The result fits up to
    // 2147483647 elements; callers that may see more need the unsigned form, which reaches
    // 4294967295.
    return array != nullptr ? static_cast<int32_t>(RuntimeApiArrayLength(array)) : 0;
}

uint32_t ScriptArrayLengthUnsigned(ScriptingArrayPtr array)
{
    return array != nullptr ? static_cast<uint32_t>(RuntimeApiArrayLength(array)) : 0;
}

ScriptingClassPtr scripting::ArrayClassOf(ScriptingClassPtr elementClass, int32_t rank)
{
    return RuntimeApiArrayClassGet(elementClass, rank);
}

void* ArrayElementAddress(ScriptingArrayPtr array, uintptr_t index, size_t elementSize)
{
    // With the data at offset 32, index 3 of an array of 8-byte elements lies at 32 + 3 x 8 = 56
    // bytes from the array's start. The caller must pass the real element size, as a wrong one
    // lands inside another element.
    return reinterpret_cast<char*>(array) + System::Array::kDataOffset + index * elementSize;
}

void SetScriptArrayElement(ScriptingArrayPtr array, uintptr_t index, ScriptingObjectPtr reference)
{
    // The index is tested before the address is formed, because ArrayElementAddress would compute
    // one for any index. The class of the reference is not compared with the array's element
    // class; that match is the caller's duty.
    if (ScriptArrayIndexIsInvalid(array, index))
        return;
    *static_cast<ScriptingObjectPtr*>(ArrayElementAddress(array, index, sizeof(ScriptingObjectPtr))) = reference;
}

ScriptingObjectPtr scripting::BoxValue(ScriptingClassPtr klass, const void* value)
{
    return RuntimeApiValueBox(klass, value);
}

void* UnboxAddress(ScriptingObjectPtr object)
{
    return RuntimeApiObjectUnbox(object);
}

ScriptingClassPtr scripting::ClassOf(ScriptingObjectPtr object)
{
    return RuntimeApiObjectGetClass(object);
}

ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr typeObject)
{
    return RuntimeApiClassFromSystemType(typeObject);
}

ScriptingObjectPtr SystemTypeOfClass(ScriptingClassPtr klass)
{
    // A class is turned into its type first, since the runtime makes the System.Type object from a
    // type and not from a class.
    return klass != nullptr ? RuntimeApiTypeGetObject(RuntimeApiClassGetType(klass)) : nullptr;
}

const char* ClassName(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetName(klass);
}

const char* ClassNamespace(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetNamespace(klass);
}

ScriptingClassPtr ClassParent(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetParent(klass);
}

ScriptingClassPtr ClassDeclaringClass(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetNestingType(klass);
}

ScriptingImagePtr ClassImage(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetImage(klass);
}

bool ClassIsValueType(ScriptingClassPtr klass)
{
    return RuntimeApiClassIsValueType(klass);
}

bool ClassIsEnum(ScriptingClassPtr klass)
{
    return RuntimeApiClassIsEnum(klass);
}

bool ClassIsAbstract(ScriptingClassPtr klass)
{
    return RuntimeApiClassIsAbstract(klass);
}

bool ClassIsInterface(ScriptingClassPtr klass)
{
    return RuntimeApiClassIsInterface(klass);
}

bool ClassIsGenericDefinition(ScriptingClassPtr klass)
{
    return RuntimeApiClassIsGenericDefinition(klass);
}

bool ClassIsGenericInstance(ScriptingClassPtr klass)
{
    return RuntimeApiClassIsGenericInstance(klass);
}

int32_t ClassValueSize(ScriptingClassPtr klass)
{
    return RuntimeApiClassValueSize(klass);
}

ScriptingClassPtr ClassElementClass(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetElementClass(klass);
}

ScriptingTypePtr ClassType(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetType(klass);
}

uint32_t ClassFlags(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetFlags(klass);
}

bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return RuntimeApiClassHasAttribute(klass, attributeClass);
}

bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return RuntimeApiClassIsSubclassOf(klass, base, true);
}

ScriptingClassPtr ClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return RuntimeApiClassFromName(image, nameSpace, name);
}

ScriptingClassPtr ClassByAssemblyName(const char* assemblyName, const char* nameSpace, const char* name)
{
    // Must come before the comparison below, as strcmp may not be given null.
    if (assemblyName == nullptr)
        return nullptr;
    // The comparison is exact, with case and extension: "mscorlib.dll" takes the class library's
    // image directly, while "mscorlib" goes through the domain's assembly lookup like any other
    // name.
    ScriptingImagePtr image =
        std::strcmp(assemblyName, "mscorlib.dll") == 0
            ? RuntimeApiGetCorlib()
            : RuntimeApiAssemblyGetImage(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), assemblyName));
    return RuntimeApiClassFromName(image, nameSpace, name);
}

namespace
{
// Appends a class's own items (the runtime's metadata keeps them in a vector,
// in the order its iteration gives them) with one growth of the array instead
// of doubling from empty: the type trees' and serialization caches' builders
// ask for the fields of every class they walk.
template <class T>
void AppendEach(ScriptingClassPtr klass, const std::vector<T> ambrel::Class::*items, dynamic_array<T>& out)
{
    // A null class or one without such members leaves the caller's array as it was, so a walk can
    // call this for each class without testing first.
    if (klass == nullptr)
        return;
    // The pointer to member picks which vector is read, so one body serves methods, fields and
    // nested types. The vector is taken by reference and not copied.
    const std::vector<T>& source = klass->*items;
    if (source.empty())
        return;
    // Reserves the larger of the exact need and twice the capacity. Size 6, capacity 8 and 5 new
    // items need 11, so 16 is reserved; an empty array with no capacity gets exactly 5. Reserving
    // just the need each time would reallocate for nearly every class of a long walk.
    const size_t needed = out.size() + source.size();
    if (out.capacity() < needed)
        out.Reserve(needed > 2 * out.capacity() ? needed : 2 * out.capacity());
    // Items go behind what the array already holds, and duplicates are not looked for: asking
    // twice for one class lists its members twice.
    for (T item : source)
        out.PushBack(item);
}
} // namespace

void ClassMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& methods)
{
    AppendEach(klass, &ambrel::Class::m_Methods, methods);
}

void ClassFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& fields)
{
    AppendEach(klass, &ambrel::Class::m_Fields, fields);
}

void ClassNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& nestedTypes)
{
    AppendEach(klass, &ambrel::Class::m_NestedTypes, nestedTypes);
}

const char* MethodName(ScriptingMethodPtr method)
{
    return RuntimeApiMethodGetName(method);
}

int32_t MethodParameterCount(ScriptingMethodPtr method)
{
    return RuntimeApiMethodParamCount(method);
}

ScriptingTypePtr MethodParameterType(ScriptingMethodPtr method, int32_t index)
{
    return RuntimeApiMethodParamType(method, index);
}

ScriptingTypePtr MethodReturnType(ScriptingMethodPtr method)
{
    return RuntimeApiMethodReturnType(method);
}

bool MethodIsInstance(ScriptingMethodPtr method)
{
    // The null test comes first because a missing method whose flags read as 0 would otherwise
    // pass as an instance method.
    return method != nullptr && (RuntimeApiMethodGetFlags(method) & ambrel::kMethodStatic) == 0;
}

ScriptingClassPtr MethodDeclaringClass(ScriptingMethodPtr method)
{
    return RuntimeApiMethodGetClass(method);
}

bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return RuntimeApiMethodHasAttribute(method, attributeClass);
}

ScriptingMethodPtr VirtualOverride(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return RuntimeApiObjectGetVirtualMethod(object, method);
}

const char* FieldName(ScriptingFieldPtr field)
{
    return RuntimeApiFieldGetName(field);
}

uint32_t FieldFlags(ScriptingFieldPtr field)
{
    return RuntimeApiFieldGetFlags(field);
}

int32_t FieldOffset(ScriptingFieldPtr field)
{
    // The offset counts from the start of a boxed object. For a value without header, such as a
    // struct inside an array, take 16 off: a field at offset 20 lies 4 bytes into the element.
    return RuntimeApiFieldGetOffset(field);
}

ScriptingTypePtr FieldType(ScriptingFieldPtr field)
{
    return RuntimeApiFieldGetType(field);
}

ScriptingClassPtr FieldDeclaringClass(ScriptingFieldPtr field)
{
    return RuntimeApiFieldGetParent(field);
}

ScriptingFieldPtr FieldByName(ScriptingClassPtr klass, const char* name)
{
    // Finds inherited fields too, unlike ClassFields, which lists a single class's own.
    return RuntimeApiClassGetFieldFromName(klass, name);
}

bool FieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return RuntimeApiFieldHasAttribute(field, attributeClass);
}

int32_t TypeKindOf(ScriptingTypePtr type)
{
    return RuntimeApiTypeGetTypeCode(type);
}

ScriptingClassPtr ClassFromType(ScriptingTypePtr type)
{
    return RuntimeApiTypeGetClass(type);
}

const char* scripting::TypeName(ScriptingTypePtr type)
{
    return RuntimeApiTypeGetName(type);
}

ScriptingImagePtr CorlibImage()
{
    return RuntimeApiGetCorlib();
}

ScriptingImagePtr ImageOfClass(ScriptingClassPtr klass)
{
    return RuntimeApiClassGetImage(klass);
}

ScriptingDomainPtr scripting::RootDomain()
{
    return RuntimeApiDomainGet();
}

ScriptingThreadPtr CurrentThread()
{
    return RuntimeApiThreadCurrent();
}

ScriptingThreadPtr AttachThread(ScriptingDomainPtr domain)
{
    return RuntimeApiThreadAttach(domain);
}

void DetachThread()
{
    // On a thread that is not attached there is nothing to detach and the call does nothing.
    if (ScriptingThreadPtr thread = RuntimeApiThreadCurrent())
        RuntimeApiThreadDetach(thread);
}

bool IsThreadAttached()
{
    return RuntimeApiThreadCurrent() != nullptr;
}

void CollectGarbage()
{
    RuntimeApiGcCollect(0);
}

void RegisterInternalCall(const char* name, const void* native)
{
    RuntimeApiAddInternalCall(name, native);
}

ScriptingLivenessWalkPtr LivenessWalkBegin(ScriptingClassPtr filter, int32_t maximumCount,
                                           LivenessReportCallback report, void* userData,
                                           LivenessWorldCallback stopping, LivenessWorldCallback resumed)
{
    // The returned walk must be handed to the root and statics functions and at last to
    // LivenessWalkEnd, on early exits too, since the world stays stopped until then.
    return RuntimeApiLivenessBegin(filter, maximumCount, report, userData, stopping, resumed);
}

void LivenessWalkFromRoot(ScriptingObjectPtr root, ScriptingLivenessWalkPtr walk)
{
    RuntimeApiLivenessFromRoot(root, walk);
}

void LivenessWalkFromStatics(ScriptingLivenessWalkPtr walk)
{
    RuntimeApiLivenessFromStatics(walk);
}

void LivenessWalkEnd(ScriptingLivenessWalkPtr walk)
{
    RuntimeApiLivenessEnd(walk);
}
