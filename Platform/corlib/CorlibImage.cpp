// The class library image "mscorlib.dll": its classes in declaration order.
#include "Platform/ambrel/CorlibImage.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/AsyncCall.h"
#include "Platform/corlib/CommonClasses.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/Cryptography.h"
#include "Platform/corlib/Decimal.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Encoding.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/Guid.h"
#include "Platform/corlib/Marshal.h"
#include "Platform/corlib/Math.h"
#include "Platform/corlib/Number.h"
#include "Platform/corlib/StringComparer.h"

namespace corlib
{
namespace
{
using namespace System;
using ambrel::ClassBuilder;

// For public methods that a derived class may override or that fill an interface slot. The
// interface describers below add kMethodAbstract to it, since an interface method has no body of
// its own.
constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
// For public methods called without an instance, here the delegate operations Combine and Remove.
constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;

// ToString, Equals and GetHashCode are the virtual methods that describers below register again,
// under the same names, for classes with their own version: String has all three, Delegate the
// last two, Type and Exception only ToString. GetType is not virtual.
void DescribeObject(ClassBuilder<Object>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&Object::Ctor>()
        .Method<&Object::ToString>("ToString", kVirtual)
        .Method<&Object::Equals>("Equals", kVirtual)
        .Method<&Object::GetHashCode>("GetHashCode", kVirtual)
        .Method<&Object::GetType>("GetType");
}

void DescribeValueType(ClassBuilder<ValueType>& c)
{
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSerializable);
}

// Names ValueType as its parent, so ValueType is registered just before it.
void DescribeEnum(ClassBuilder<Enum>& c)
{
    c.Parent<ValueType>().Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSerializable);
}

// The registered field names differ from the C++ members: m_Length appears as _length and
// m_FirstChar as _firstChar. Code that looks a field up by name has to use the registered one.
void DescribeString(ClassBuilder<String>& c)
{
    c.Flags(ambrel::kTypeAttrSealed | ambrel::kTypeAttrSerializable)
        .Field("_length", &String::m_Length, ambrel::kFieldPrivate)
        .Field("_firstChar", &String::m_FirstChar, ambrel::kFieldPrivate)
        .Method<&String::get_Length>("get_Length")
        .Method<&String::ToString>("ToString", kVirtual)
        .Method<&String::Equals>("Equals", kVirtual)
        .Method<&String::GetHashCode>("GetHashCode", kVirtual);
}

void DescribeArray(ClassBuilder<System::Array>& c)
{
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSerializable).Method<&System::Array::get_Length>("get_Length");
}

void DescribeType(ClassBuilder<System::Type>& c)
{
    c.Field("_type", &System::Type::_type, ambrel::kFieldPrivate)
        .Method<&System::Type::get_Name>("get_Name", kVirtual)
        .Method<&System::Type::get_FullName>("get_FullName", kVirtual)
        .Method<&System::Type::ToString>("ToString", kVirtual);
}

// Ctor is overloaded, so each constructor needs a cast to pick one signature; a bare member
// pointer would be ambiguous as a template argument. The three forms take nothing, a message, or a
// message with an inner exception. set_HResult has family access, for derived exception classes,
// while get_HResult keeps the default flags.
void DescribeException(ClassBuilder<Exception>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("_message", &Exception::_message, ambrel::kFieldPrivate)
        .Field("_innerException", &Exception::_innerException, ambrel::kFieldPrivate)
        .Field("_stackTrace", &Exception::_stackTrace, ambrel::kFieldPrivate)
        .Field("_stackTraceAddresses", &Exception::_stackTraceAddresses, ambrel::kFieldPrivate)
        .Field("_HResult", &Exception::_HResult, ambrel::kFieldPrivate)
        .Constructor<static_cast<void (Exception::*)()>(&Exception::Ctor)>()
        .Constructor<static_cast<void (Exception::*)(Ref<String>)>(&Exception::Ctor)>()
        .Constructor<static_cast<void (Exception::*)(Ref<String>, Ref<Exception>)>(&Exception::Ctor)>()
        .Method<&Exception::get_Message>("get_Message", kVirtual)
        .Method<&Exception::get_InnerException>("get_InnerException")
        .Method<&Exception::get_StackTrace>("get_StackTrace", kVirtual)
        .Method<&Exception::get_HResult>("get_HResult")
        .Method<&Exception::set_HResult>("set_HResult", ambrel::kMethodFamily)
        .Method<&Exception::ToString>("ToString", kVirtual);
}

void DescribeAttribute(ClassBuilder<Attribute>& c)
{
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSerializable);
}

void DescribeDisposable(ClassBuilder<IDisposable>& c)
{
    c.Method<&IDisposable::Dispose>("Dispose", kVirtual | ambrel::kMethodAbstract);
}

// ArrayListEnumerator and HashtableEnumerator register their implementations under these same
// three names, so a rename here has to be made there too.
void DescribeEnumerator(ClassBuilder<Collections::IEnumerator>& c)
{
    using Collections::IEnumerator;
    c.Method<&IEnumerator::MoveNext>("MoveNext", kVirtual | ambrel::kMethodAbstract)
        .Method<&IEnumerator::get_Current>("get_Current", kVirtual | ambrel::kMethodAbstract)
        .Method<&IEnumerator::Reset>("Reset", kVirtual | ambrel::kMethodAbstract);
}

// The casts fix the two-argument forms of Combine and Remove, so the choice stays definite even
// where the name is overloaded.
void DescribeDelegate(ClassBuilder<Delegate>& c)
{
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSerializable)
        .Field("_target", &Delegate::_target, ambrel::kFieldPrivate)
        .Field("_entry", &Delegate::_entry, ambrel::kFieldPrivate)
        .Method<&Delegate::Equals>("Equals", kVirtual)
        .Method<&Delegate::GetHashCode>("GetHashCode", kVirtual)
        .Method<static_cast<Ref<Delegate> (*)(Ref<Delegate>, Ref<Delegate>)>(&Delegate::Combine)>("Combine", kStatic)
        .Method<static_cast<Ref<Delegate> (*)(Ref<Delegate>, Ref<Delegate>)>(&Delegate::Remove)>("Remove", kStatic);
}

// Adds only the invocation list; target and entry are fields of the parent, Delegate.
void DescribeMulticastDelegate(ClassBuilder<MulticastDelegate>& c)
{
    c.Parent<Delegate>()
        .Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSerializable)
        .Field("_invocationList", &MulticastDelegate::_invocationList, ambrel::kFieldPrivate);
}
} // namespace
} // namespace corlib

namespace ambrel
{
// Registers the whole image in one pass, and the order matters: a class that others name as
// parent, or an interface they implement, goes in before them. ValueType precedes Enum, and
// Delegate precedes MulticastDelegate. When adding a class, place it after everything its
// describer refers to.
void DescribeCorlibImage(ImageBuilder& image)
{
    using namespace System;
    using namespace corlib;
    image.Add<Object>("System", "Object", &DescribeObject);
    image.Add<ValueType>("System", "ValueType", &DescribeValueType);
    image.Add<Enum>("System", "Enum", &DescribeEnum);
    image.AddPrimitive<void>("System", "Void", kTypeVoid);
    image.AddPrimitive<bool>("System", "Boolean", kTypeBoolean);
    image.AddPrimitive<char16_t>("System", "Char", kTypeChar);
    // The braced list is evaluated from left to right before the loop body first runs, so all ten
    // numeric classes are registered, in this order, before any of them receives its number
    // members. Boolean, Char and IntPtr stay outside the list and get none from this loop.
    for (Class* number : {image.AddPrimitive<int8_t>("System", "SByte", kTypeI1),
                          image.AddPrimitive<uint8_t>("System", "Byte", kTypeU1),
                          image.AddPrimitive<int16_t>("System", "Int16", kTypeI2),
                          image.AddPrimitive<uint16_t>("System", "UInt16", kTypeU2),
                          image.AddPrimitive<int32_t>("System", "Int32", kTypeI4),
                          image.AddPrimitive<uint32_t>("System", "UInt32", kTypeU4),
                          image.AddPrimitive<int64_t>("System", "Int64", kTypeI8),
                          image.AddPrimitive<uint64_t>("System", "UInt64", kTypeU8),
                          image.AddPrimitive<float>("System", "Single", kTypeR4),
                          image.AddPrimitive<double>("System", "Double", kTypeR8)})
        DescribeNumberMembers(number);
    image.AddPrimitive<void*>("System", "IntPtr", kTypeI);
    image.Add<String>("System", "String", &DescribeString);
    image.Add<System::Array>("System", "Array", &DescribeArray);
    image.Add<System::Type>("System", "Type", &DescribeType);
    image.Add<Exception>("System", "Exception", &DescribeException);
    DescribeExceptionClasses(image);
    DescribeMarshalClasses(image);
    image.Add<Math>("System", "Math", &DescribeMath);
    image.Add<Attribute>("System", "Attribute", &DescribeAttribute);
    image.Add<IDisposable>("System", "IDisposable", &DescribeDisposable);
    image.Add<Collections::IEnumerator>("System.Collections", "IEnumerator", &DescribeEnumerator);
    // Has to follow Attribute and IEnumerator: AttributeUsageAttribute names the first as its
    // parent, and the collection enumerators implement the second.
    DescribeCommonClasses(image);
    DescribeGuid(image);
    DescribeDecimal(image);
    DescribeEncoding(image);
    DescribeStringComparer(image);
    image.Add<Security::Cryptography::SHA1>("System.Security.Cryptography", "SHA1");
    image.Add<Delegate>("System", "Delegate", &DescribeDelegate);
    image.Add<MulticastDelegate>("System", "MulticastDelegate", &DescribeMulticastDelegate);
    // The form without type parameters is a concrete class and is added as one; the forms with
    // parameters follow as generic definitions.
    image.Add<Action<>>("System", "Action");
    corlib::DescribeAsyncCallClasses(image);
    // The number of type parameters is read from the digit after the backtick, at index 7:
    // "Action`3" gives '3' - '0' = 3. This works for a single digit only; a name ending in 10
    // would yield 1.
    for (const char* name : {"Action`1", "Action`2", "Action`3", "Action`4"})
        image.AddGenericDefinition("System", name, name[7] - '0', false);
    // "Func" is two letters shorter than "Action", so the digit is at index 5: "Func`5" gives 5.
    // The result type counts as a parameter, so that one takes four arguments.
    for (const char* name : {"Func`1", "Func`2", "Func`3", "Func`4", "Func`5"})
        image.AddGenericDefinition("System", name, name[5] - '0', false);
    // Here the count is written out by hand and must agree with the digit in the name, as the 2
    // for the dictionary's key and value types does.
    image.AddGenericDefinition("System.Collections.Generic", "List`1", 1, false);
    image.AddGenericDefinition("System.Collections.Generic", "Dictionary`2", 2, false);
    image.Add<Runtime::CompilerServices::CoroutineEnumerator>("System.Runtime.CompilerServices", "CoroutineEnumerator");
}
} // namespace ambrel
