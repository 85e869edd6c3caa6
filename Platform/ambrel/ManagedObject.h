#pragma once
// The object layouts of the script runtime and the script-side reference type.
//
// Layout rules the engine relies on:
// - Every object starts with a 16-byte header: the C++ vtable pointer, then the
//   class record. Fields follow at offset 16.
// - An engine wrapper keeps the native object's pointer at offset 16.
// - A string holds its length at 16 and its UTF-16 units from 20 on, followed by
//   a zero unit.
// - An array holds its bounds (null for one dimension) at 16, its length at 24
//   and its elements from 32 on.
// - A boxed value holds the value at 16.
//
// Script objects live on the collected heap and are never destroyed: they hold
// references only in Ref<T> fields, managed containers or collector-aware
// allocations, never in std:: containers, std::function, thread_local or engine
// memory. A class's C++ default constructor runs when the runtime allocates the
// object (before any script constructor) and must have no side effects beyond
// member initialisers; script constructors are member functions named Ctor.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "Platform/ambrel/Metadata.h"

namespace System
{
class Object;
class String;
class Array;
class Type;
} // namespace System

template <typename T>
class Array;

// Debug and test builds check where references live (see Ref below); release
// builds compile none of it.
#if !defined(NDEBUG) && !defined(AMBREL_CHECK_REFERENCE_PLACES)
#define AMBREL_CHECK_REFERENCE_PLACES 1
#endif

namespace ambrel
{
class EngineObjectWrapper;

#if AMBREL_CHECK_REFERENCE_PLACES
// Stops the program, naming the place and the object's class, when a reference
// to the object is stored at a place the collector does not scan: anywhere but
// the calling thread's stack, a collected block that may hold pointers, or the
// program's static data.
void CheckReferencePlace(const void* place, const void* object) noexcept;
#endif

// Copyable bit for bit in release builds. Debug builds give Ref a checking copy
// constructor, which only the standard trait would notice; this trait answers
// the same in both builds for types whose only non-trivial copy is a Ref.
template <typename T>
inline constexpr bool kBitwiseCopyable =
#if AMBREL_CHECK_REFERENCE_PLACES
    std::is_trivially_destructible_v<T>&& std::is_copy_constructible_v<T>;
#else
    std::is_trivially_copyable_v<T>;
#endif

[[noreturn]] void RaiseNullReference();
[[noreturn]] void RaiseIndexOutOfRange();
[[noreturn]] void RaiseInvalidCast(const Class* from, const Class* to);

// Allocation on the collected heap; each raises a script exception on failure.
// AllocateObject runs the class's static constructor first.
System::Object* AllocateObject(Class* klass);
System::String* AllocateString(int32_t length);
System::Array* AllocateArray(Class* elementClass, uintptr_t length);
System::Object* BoxValue(Class* valueClass, const void* value);
// A block of collected memory that is not an object (coroutine frames). It is
// scanned for references and reclaimed when nothing refers to it any more.
void* AllocateTracked(size_t size);

// An interface declares kScriptInterface; a class inherits the constant from
// the interfaces it implements, but derives from System::Object.
template <typename T>
concept ScriptInterface = requires
{
    requires T::kScriptInterface;
}
&&!std::is_base_of_v<System::Object, T>;

// The start of the object a pointer designates (an interface pointer designates
// a subobject inside it; every script class has System::Object at offset 0).
template <typename T>
const void* ObjectAddress(T* pointer)
{
    if constexpr (ScriptInterface<T>)
        return pointer == nullptr ? nullptr : dynamic_cast<const void*>(pointer);
    else
        return static_cast<const System::Object*>(pointer);
}

template <typename T>
Class* ClassOf();
// The subobject of an interface inside an object; null for null. Raises
// InvalidCastException when the object's class does not implement it.
void* InterfaceSubobject(System::Object* object, Class* iface);

// The one UTF-16 to UTF-8 conversion of script strings. Writes the UTF-8 form
// of the units to out, which must hold kMaxUtf8BytesPerUtf16Unit bytes per
// unit, and answers the bytes written (no terminator). A surrogate pair gives
// one code point; a lone surrogate gives U+FFFD.
constexpr size_t kMaxUtf8BytesPerUtf16Unit = 3;
size_t EncodeUtf16AsUtf8(const char16_t* units, int32_t length, char* out);
// The same into a std::string.
std::string ConvertUtf16ToUtf8(const char16_t* units, int32_t length);

// Writes the class word of a freshly constructed object.
struct ObjectAccess
{
    static void SetClass(System::Object* object, Class* klass);
};
} // namespace ambrel

// A reference to a script object: one pointer, the object's start, seen by the
// collector like any other pointer on the stack or in a collected block. This is
// also what fields, array elements and the runtime's arguments hold, for
// interface types too: a Ref<I> finds the I subobject when it is dereferenced.
//
// -> and * on a null reference raise NullReferenceException. For engine wrapper
// types, a wrapper whose native object is gone compares equal to null and
// converts to false, as long as the static type is a wrapper type.
//
// A reference outside memory the collector scans does not keep its object
// alive, so in debug and test builds storing a non-null reference there (a
// std::vector, a std::function, engine memory, a thread_local) stops the
// program with the address and the class. The stack, collected objects, managed
// containers, coroutine frames and statics are fine.
template <typename T>
class Ref
{
public:
    using element_type = T;

    constexpr Ref() noexcept
        : m_Object(nullptr)
    {
    }
    constexpr Ref(std::nullptr_t) noexcept
        : m_Object(nullptr)
    {
    }
    Ref(T* pointer) noexcept
        : m_Object(const_cast<void*>(ambrel::ObjectAddress(pointer)))
    {
        CheckPlace();
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
    noexcept
        : m_Object(other.GetObject())
    {
        CheckPlace();
    }
#if AMBREL_CHECK_REFERENCE_PLACES
    Ref(const Ref& other) noexcept
        : m_Object(other.m_Object)
    {
        CheckPlace();
    }
    Ref& operator=(const Ref& other) noexcept
    {
        m_Object = other.m_Object;
        CheckPlace();
        return *this;
    }
#endif

    // Wraps an object start; the caller knows the object is a T.
    static Ref FromObject(System::Object* object) noexcept
    {
        Ref reference;
        reference.m_Object = object;
        reference.CheckPlace();
        return reference;
    }

    T* operator->() const
    {
        if (m_Object == nullptr)
            ambrel::RaiseNullReference();
        return Get();
    }
    T& operator*() const
    {
        return *operator->();
    }
    // The T the reference designates (an interface subobject for interfaces).
    T* Get() const
    {
        if constexpr (ambrel::ScriptInterface<T>)
            return m_Object == nullptr ? nullptr
                                       : static_cast<T*>(ambrel::InterfaceSubobject(GetObject(), ambrel::ClassOf<T>()));
        else
            return static_cast<T*>(m_Object);
    }
    System::Object* GetObject() const noexcept
    {
        return static_cast<System::Object*>(m_Object);
    }

    bool IsNull() const noexcept
    {
        if (m_Object == nullptr)
            return true;
        if constexpr (std::is_base_of_v<ambrel::EngineObjectWrapper, T>)
            return !Get()->HasNativeObject();
        else
            return false;
    }
    explicit operator bool() const noexcept
    {
        return !IsNull();
    }

    friend bool operator==(const Ref& a, std::nullptr_t) noexcept
    {
        return a.IsNull();
    }
    template <typename U>
    friend bool operator==(const Ref& a, const Ref<U>& b) noexcept
    {
        // The engine null rule: a dead wrapper equals null, but two distinct
        // wrappers never equal each other, dead or alive (as script equality
        // has it).
        if (a.GetObject() == b.GetObject())
            return true;
        if (a.GetObject() == nullptr)
            return b.IsNull();
        if (b.GetObject() == nullptr)
            return a.IsNull();
        return false;
    }

private:
    void CheckPlace() const noexcept
    {
#if AMBREL_CHECK_REFERENCE_PLACES
        if (m_Object != nullptr)
            ambrel::CheckReferencePlace(this, m_Object);
#endif
    }

    void* m_Object;
};

namespace ambrel
{
template <typename T>
struct IsRef : std::false_type
{
};
template <typename T>
struct IsRef<Ref<T>> : std::true_type
{
};
} // namespace ambrel

namespace System
{
class Object
{
public:
    Object() {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The script constructor of System.Object does nothing.
    void Ctor() {}

    virtual Ref<String> ToString();
    virtual bool Equals(Ref<Object> other);
    virtual int32_t GetHashCode();

    ambrel::Class* GetClass() const { return m_Class; }
    Ref<Type> GetType();

private:
    friend struct ambrel::ObjectAccess;
    // Written by the runtime after the C++ constructor ran; never by C++ code.
    ambrel::Class* m_Class;
};
static_assert(sizeof(Object) == 16, "the object header is 16 bytes");

class String : public Object
{
public:
    static constexpr size_t kCharsOffset = 20;

    // Raise OutOfMemoryException when the heap is exhausted. Ill-formed UTF-8
    // becomes U+FFFD; code points above U+FFFF become surrogate pairs.
    static String* New(const char* utf8);
    static String* New(const char* utf8, size_t byteCount);
    static String* NewUtf16(const char16_t* units, int32_t length);

    int32_t Length() const { return m_Length; }
    const char16_t* Chars() const { return &m_FirstChar; }
    char16_t* MutableChars() { return &m_FirstChar; }
    // Raises IndexOutOfRangeException outside 0 .. Length() - 1.
    char16_t CharAt(int32_t index) const;
    std::string ToUtf8() const;
    bool ContentEquals(const String* other) const;

    Ref<String> ToString() override;
    bool Equals(Ref<Object> other) override;
    int32_t GetHashCode() override;
    int32_t get_Length() const { return m_Length; }

    // Composite formatting ("{0}", "{1,-6:F2}", "{{" for a brace), defined by
    // the class library. Raises ArgumentNullException for a null format and
    // FormatException for a malformed one or an index beyond the arguments.
    static Ref<String> Format(Ref<String> format, Ref<::Array<Object>> args);

    int32_t m_Length = 0;
    char16_t m_FirstChar = 0;
};

class Array : public Object
{
public:
    static constexpr size_t kDataOffset = 32;

    uintptr_t Length() const { return m_MaxLength; }
    int32_t get_Length() const { return static_cast<int32_t>(m_MaxLength); }
    char* Data() { return reinterpret_cast<char*>(this) + kDataOffset; }
    const char* Data() const { return reinterpret_cast<const char*>(this) + kDataOffset; }

    void* m_Bounds = nullptr;
    uintptr_t m_MaxLength = 0;
};
static_assert(sizeof(Array) == 32, "array elements start at offset 32");

class Exception : public Object
{
public:
    void Ctor();
    void Ctor(Ref<String> message);
    void Ctor(Ref<String> message, Ref<Exception> innerException);

    virtual Ref<String> get_Message();
    Ref<Exception> get_InnerException() { return _innerException; }
    // The stack trace of the latest raise, from the raise point to the entry
    // into script code, one "  at <function>" line per frame; null when the
    // exception was never raised. Raising records return addresses only; the
    // first read turns them into this text and keeps it.
    virtual Ref<String> get_StackTrace();
    Ref<String> ToString() override;
    // The error code; 0x80131500 (a general failure) unless a constructor sets
    // another.
    int32_t get_HResult() { return _HResult; }
    void set_HResult(int32_t value) { _HResult = value; }

    Ref<String> _message;
    Ref<Exception> _innerException;
    Ref<String> _stackTrace;
    Ref<::Array<int64_t>> _stackTraceAddresses; // return addresses, innermost first
    int32_t _HResult = static_cast<int32_t>(0x80131500u);
};

// The reflection object of a type.
class Type : public Object
{
public:
    Ref<String> get_Name();
    Ref<String> get_FullName();
    Ref<String> ToString() override;

    ambrel::Type* _type = nullptr;
};

class ValueType : public Object
{
};

class Enum : public ValueType
{
};
} // namespace System

namespace ambrel
{
// Base of the engine's wrapper classes: the native object's pointer sits in the
// first field, at offset 16. The engine clears it when the native object dies.
class EngineObjectWrapper : public System::Object
{
public:
    bool HasNativeObject() const { return m_CachedPtr != nullptr; }

    void* m_CachedPtr = nullptr;
};

// The C++ type of every boxed value: the header, then the value at 16.
class BoxedValue : public System::Object
{
public:
    Ref<System::String> ToString() override;
    bool Equals(Ref<System::Object> other) override;
    int32_t GetHashCode() override;

    void* ValueAddress() { return reinterpret_cast<char*>(this) + 16; }
};

template <typename T>
struct StorageOf
{
    using type = T;
};
template <typename T>
requires std::is_base_of_v<System::Object, T> || ScriptInterface<T>
struct StorageOf<T>
{
    using type = Ref<T>;
};
template <typename T>
struct StorageOf<Ref<T>>
{
    using type = Ref<T>;
};
// How a script value of type T is stored in fields, arrays and containers:
// references as Ref<T>, values as themselves.
template <typename T>
using ScriptValue = typename StorageOf<T>::type;
} // namespace ambrel

// A typed one-dimensional array: Array<int32_t>, Array<Foo> (elements Ref<Foo>).
template <typename T>
class Array : public System::Array
{
public:
    static_assert(!ambrel::IsRef<T>::value, "write Array<T>, not Array<Ref<T>>");
    using Element = ambrel::ScriptValue<T>;

    // Raises OutOfMemoryException; elements start zeroed.
    static Array* New(int32_t length);

    int32_t Count() const { return static_cast<int32_t>(m_MaxLength); }
    Element* begin() { return reinterpret_cast<Element*>(Data()); }
    Element* end() { return begin() + m_MaxLength; }
    const Element* begin() const { return reinterpret_cast<const Element*>(Data()); }
    const Element* end() const { return begin() + m_MaxLength; }

    // Raise IndexOutOfRangeException outside 0 .. Count() - 1.
    Element& operator[](int32_t index)
    {
        if (index < 0 || static_cast<uintptr_t>(index) >= m_MaxLength)
            ambrel::RaiseIndexOutOfRange();
        return begin()[index];
    }
    const Element& operator[](int32_t index) const
    {
        if (index < 0 || static_cast<uintptr_t>(index) >= m_MaxLength)
            ambrel::RaiseIndexOutOfRange();
        return begin()[index];
    }
};
