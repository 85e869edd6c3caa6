#pragma once
// Metadata records of the script runtime: images, classes, fields, methods and
// type descriptors. They are built by the registration builders (ClassBuilder.h)
// when an image is loaded, and by the runtime itself for array classes and
// generic instances, and they live until the process ends.
//
// Rules:
// - Records are written only under the registration lock and are read-only once
//   published (the ClassOf binding of a class is set only after its whole image,
//   or its generic instance, has been described).
// - Class records are placed in one reserved region (ClassArena), so that any
//   word can be tested for "is a class record" without touching it. That test is
//   what lets the liveness walk tell managed objects from raw collected blocks.
// - Records never hold collected pointers except through strong handles.
// - Every offset reported for a field is the offset in the boxed form, so it
//   includes the 16-byte object header, also for fields of value types.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pthread.h>

namespace System
{
class Object;
class String;
class Exception;
} // namespace System

namespace ambrel
{
class Class;
class Method;
class Field;
class Image;
class ImageBuilder;

// Element type codes of type descriptors (the standard element type numbering).
enum TypeCode : uint8_t
{
    kTypeVoid = 0x01,
    kTypeBoolean = 0x02,
    kTypeChar = 0x03,
    kTypeI1 = 0x04,
    kTypeU1 = 0x05,
    kTypeI2 = 0x06,
    kTypeU2 = 0x07,
    kTypeI4 = 0x08,
    kTypeU4 = 0x09,
    kTypeI8 = 0x0a,
    kTypeU8 = 0x0b,
    kTypeR4 = 0x0c,
    kTypeR8 = 0x0d,
    kTypeString = 0x0e,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeArray = 0x14,
    kTypeGenericInst = 0x15,
    kTypeI = 0x18,
    kTypeU = 0x19,
    kTypeObject = 0x1c,
    kTypeSzArray = 0x1d,
};

// Type attribute bits (class flags).
enum : uint32_t
{
    kTypeAttrPublic = 0x1,
    kTypeAttrNestedPublic = 0x2,
    // Fields laid out in declaration order: native code may see the class
    // through a pointer (see Marshalling.h).
    kTypeAttrSequentialLayout = 0x8,
    kTypeAttrInterface = 0x20,
    kTypeAttrAbstract = 0x80,
    kTypeAttrSealed = 0x100,
    kTypeAttrSerializable = 0x2000,
};

// Field attribute bits.
enum : uint32_t
{
    kFieldAccessMask = 0x7,
    kFieldPrivate = 0x1,
    kFieldFamily = 0x4,
    kFieldPublic = 0x6,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldLiteral = 0x40,
    kFieldNotSerialized = 0x80,
    kFieldSpecialName = 0x200,
    kFieldRTSpecialName = 0x400,
};

// Method attribute bits.
enum : uint32_t
{
    kMethodAccessMask = 0x7,
    kMethodPrivate = 0x1,
    kMethodFamily = 0x4,
    kMethodPublic = 0x6,
    kMethodStatic = 0x10,
    kMethodVirtual = 0x40,
    kMethodAbstract = 0x400,
    kMethodSpecialName = 0x800,
    kMethodRTSpecialName = 0x1000,
};

// A type as fields, parameters and results see it: a class, passed by value or
// by reference.
struct Type
{
    Class* klass = nullptr;
    uint8_t code = 0;
    bool byRef = false;
    // The reflection object (System.Type), made on first request and kept alive
    // by a strong handle.
    std::atomic<System::Object*> reflectionObject{nullptr};
    std::string fullName; // written once, under the registration lock
};

// Invokes a method: self is the object (or, for a value type's own methods, the
// address of the value; ignored for static methods); args[i] is the object for
// a reference parameter and the address of the value for a value or by-ref
// parameter. Answers the result, boxed for value types, or null. Raises script
// exceptions as C++ exceptions; callers that must not let them escape catch.
using MethodInvoker = System::Object* (*)(const Method* method, void* self, void** args);
// The fast form of a method without parameters whose result is void or a
// reference: no argument array, no boxing.
using DirectInvoker = System::Object* (*)(void* self);
// The same for an instance method returning void: with no result to return, its
// thunk ends in a jump to the method rather than a call, which saves a bound
// call (the per-frame messages) one call and return.
using DirectProcedure = void (*)(void* self);

class Field
{
public:
    std::string m_Name;
    Class* m_Parent = nullptr;
    Type* m_Type = nullptr;
    uint32_t m_Flags = 0;
    int32_t m_Offset = 0;            // boxed-form offset; 0 for statics
    uint32_t m_Size = 0;             // bytes of storage
    void* m_StaticAddress = nullptr; // statics only
    int64_t m_ConstantValue = 0;     // literal (enum) fields
    std::vector<Class*> m_Attributes;
    // Parallel to m_Attributes where given, as for a class's attributes.
    std::vector<System::Object* (*)()> m_AttributeFactories;

    bool IsStatic() const { return (m_Flags & kFieldStatic) != 0; }
};

class Method
{
public:
    std::string m_Name;
    Class* m_Class = nullptr;
    uint32_t m_Flags = 0;
    std::vector<Type*> m_Parameters;
    Type* m_Return = nullptr;
    MethodInvoker m_Invoker = nullptr;
    DirectInvoker m_Direct = nullptr;
    DirectProcedure m_Procedure = nullptr; // set beside m_Direct for void instance methods
    bool m_IsGenericDefinition = false;
    bool m_IsInflated = false;
    std::vector<Class*> m_Attributes;
    // Parallel to m_Attributes where given, as for a class's attributes.
    std::vector<System::Object* (*)()> m_AttributeFactories;

    bool IsStatic() const { return (m_Flags & kMethodStatic) != 0; }
    int32_t ParameterCount() const { return static_cast<int32_t>(m_Parameters.size()); }
};

struct InterfaceEntry
{
    Class* iface;
    int32_t offset; // byte offset of the interface's C++ subobject in the object
};

enum class StaticState : uint8_t
{
    kNotRun = 0,
    kRunning = 1,
    kDone = 2,
    kFailed = 3,
};

using ConstructInPlace = void (*)(void* memory);
using StaticConstructorFunction = void (*)();
using DescribeFunction = void (*)(Class* klass);
// Makes a new instance of a class attribute that carries data (the
// arguments it was declared with); every reflection query gets a fresh one.
using AttributeFactory = System::Object* (*)();

class Class
{
public:
    // Identity and nesting.
    std::string m_Name;
    std::string m_Namespace;
    Image* m_Image = nullptr;
    Class* m_Parent = nullptr;
    Class* m_DeclaringClass = nullptr;
    std::vector<Class*> m_NestedTypes;
    uint32_t m_Flags = 0;

    // Kind.
    bool m_IsValueType = false;
    bool m_IsEnum = false;
    bool m_IsInterface = false;
    bool m_IsGenericDefinition = false;
    bool m_IsPrimitive = false;
    Class* m_GenericDefinition = nullptr; // set on generic instances
    std::vector<Class*> m_GenericArguments;
    int32_t m_GenericArity = 0;      // generic definitions
    Class* m_ElementClass = nullptr; // arrays: the element; enums: the underlying type
    int32_t m_Rank = 0;              // arrays only

    // Layout.
    uint32_t m_InstanceSize = 0; // bytes of an instance (boxed form for value types)
    uint32_t m_ValueSize = 0;    // value types: bytes of the unboxed value; others: 8
    uint32_t m_ElementSize = 0;  // arrays: bytes per element
    bool m_PointerFree = false;  // instances hold no collected pointers

    Type m_ByValueType;
    Type m_ByRefType;

    std::vector<Field*> m_Fields;             // own fields, declaration order
    std::vector<Method*> m_Methods;           // own methods, declaration order
    std::vector<InterfaceEntry> m_Interfaces; // own and inherited
    std::vector<Class*> m_Attributes;
    // Parallel to m_Attributes where given (shorter or null: the attribute has
    // no data and is made by its parameterless constructor).
    std::vector<AttributeFactory> m_AttributeFactories;

    // Ancestors from the root (depth 0) down to this class, for constant-time
    // subclass tests.
    std::vector<Class*> m_Ancestors;

    // Behaviour.
    ConstructInPlace m_ConstructInPlace = nullptr; // null: cannot be instantiated
    // Constructs a one-dimensional array of this class as its C++ type
    // (Array<T>), so that C++ sees arrays made anywhere as what they are.
    ConstructInPlace m_ConstructArray = nullptr;
    Method* m_Finalizer = nullptr; // own or inherited
    // Value types: the boxed form's ToString, Equals and GetHashCode, taken from
    // the C++ type's own members (or set by the class library for primitives);
    // null keeps the defaults (class name, bytes compared, bytes hashed).
    System::String* (*m_BoxedToString)(const void* value) = nullptr;
    bool (*m_BoxedEquals)(const void* value, System::Object* other) = nullptr;
    int32_t (*m_BoxedHashCode)(const void* value) = nullptr;
    StaticConstructorFunction m_StaticConstructor = nullptr;
    std::atomic<StaticState> m_StaticState{StaticState::kNotRun};
    pthread_t m_StaticOwner{};
    uint32_t m_StaticFailureHandle = 0; // pins the exception of a failed static constructor

    // Registration.
    DescribeFunction m_Describe = nullptr;
    const void* m_DescribeUser = nullptr;
    bool m_Described = false;
    std::atomic<Class*> m_ArrayClasses[4] = {}; // ranks 1 to 4

    uint32_t Depth() const { return static_cast<uint32_t>(m_Ancestors.size()) - 1; }
    bool IsArray() const { return m_Rank > 0; }
    bool IsAbstract() const { return (m_Flags & kTypeAttrAbstract) != 0; }
    // Byte offset of the interface's subobject, or -1 when not implemented.
    int32_t InterfaceOffset(const Class* iface) const;
};

class Image
{
public:
    std::string m_Name;            // "mscorlib"
    std::string m_AssemblyName;    // "mscorlib.dll"
    std::vector<Class*> m_Classes; // top-level and nested, declaration order
    // The top-level classes by name, in declaration order, built once the
    // image has loaded; it covers the first m_IndexedClasses classes (a class
    // added after that is found by a walk of the list).
    std::unordered_map<std::string_view, std::vector<Class*>> m_TopLevelByName;
    size_t m_IndexedClasses = 0;
    // Registration errors while the image is being described fail it: its
    // classes are never bound and the image does not load.
    bool m_Loading = false;
    bool m_LoadFailed = false;
};

// Subclass test: true for the class itself and for every class derived from
// base; with interfaces, also when the class implements base.
bool IsSubclassOf(const Class* klass, const Class* base, bool checkInterfaces);

// The full name of a class as types print it ("System.Collections.Generic.List`1[System.Int32]").
std::string ClassFullName(const Class* klass);

// Registration helpers shared by the builders and the runtime; the caller holds
// the registration lock (RegistrationLock).
Class* NewClassRecord(Image* image, const char* nameSpace, const char* name);
void EnsureDescribed(Class* klass);
// Fills the derived parts (ancestors, type codes, pointer-free layout, inherited
// interfaces and finaliser) once fields and parent are known.
void FinishClass(Class* klass);
// True when the word is the address of a class record.
bool IsClassRecord(const void* word);

// The one recursive lock of every metadata change. Bindings published while it
// is held become visible when the outermost holder releases it.
class RegistrationLock
{
public:
    RegistrationLock();
    ~RegistrationLock();
    RegistrationLock(const RegistrationLock&) = delete;
    RegistrationLock& operator=(const RegistrationLock&) = delete;
};
void PublishWhenUnlocked(std::atomic<Class*>* binding, Class* klass);

// Array class of an element class (created on first use).
Class* ArrayClassOf(Class* element, int32_t rank);
} // namespace ambrel
