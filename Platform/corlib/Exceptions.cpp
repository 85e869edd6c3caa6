/*
 * Implements the argument exceptions' constructors and message text, and registers the library's
 * exception classes with the script image. The Ctor methods only store _message and _paramName;
 * ArgumentException::get_Message joins the two when the message is read. Registration runs through
 * three helpers that differ in which constructors they expose: message only, message with
 * parameter name, or parameter name alone. DescribeExceptionClasses picks the helper and the
 * parent for each class.
 */
#include "Platform/corlib/Exceptions.h"

#include <string>

#include "Platform/ambrel/Script.h"

namespace System
{
// Stores the two parts separately, so get_ParamName can return the bare name and the message is
// not altered by it.
void ArgumentException::Ctor(Ref<String> message, Ref<String> paramName)
{
    _message = message;
    _paramName = paramName;
}

// Builds the text anew on each call and leaves _message as it was, so repeated reads do not append
// the name twice. With the message "Bad value." and the name "count" it gives "Bad value.", a line
// break, then "Parameter: count".
Ref<String> ArgumentException::get_Message()
{
    Ref<String> message = Exception::get_Message();
    // The name is null when the exception was built through a constructor inherited from
    // Exception, which knows nothing of _paramName.
    if (_paramName.Get() == nullptr || _paramName->Length() == 0)
        return message;
    std::string text = message->ToUtf8() + "\nParameter: " + _paramName->ToUtf8();
    return String::New(text.c_str());
}

// A single string here is the parameter name, whereas for ArgumentException it is the message.
// This overload hides the inherited one with the same signature, so a custom message needs the
// two-argument Ctor.
void ArgumentNullException::Ctor(Ref<String> paramName)
{
    _message = String::New("The value must not be null.");
    _paramName = paramName;
}

// Like ArgumentNullException, reads its only argument as the parameter name and supplies a fixed
// message.
void ArgumentOutOfRangeException::Ctor(Ref<String> paramName)
{
    _message = String::New("The argument lies outside the accepted range.");
    _paramName = paramName;
}
} // namespace System

namespace corlib
{
namespace
{
using namespace System;
using ambrel::ClassBuilder;

using DefaultConstructor = void (Exception::*)();
using MessageConstructor = void (Exception::*)(Ref<String>);

// Registers the parent link and the two constructors that come from Exception. The casts choose
// one overload of Ctor each, since the bare name stands for several and cannot be a template
// argument. T adds no constructors of its own here.
template <typename T, typename Parent>
void DescribeException(ClassBuilder<T>& c)
{
    c.template Parent<Parent>()
        .template Constructor<static_cast<DefaultConstructor>(&Exception::Ctor)>()
        .template Constructor<static_cast<MessageConstructor>(&Exception::Ctor)>();
}

// Starts from the common set, then adds what ArgumentException brings: the field, the two-string
// constructor and the accessors. get_Message is registered as virtual because it overrides the one
// in Exception.
void DescribeArgumentException(ClassBuilder<ArgumentException>& c)
{
    DescribeException<ArgumentException, SystemException>(c);
    c.Field("_paramName", &ArgumentException::_paramName, ambrel::kFieldPrivate)
        .Constructor<static_cast<void (ArgumentException::*)(Ref<String>, Ref<String>)>(&ArgumentException::Ctor)>()
        .Method<&ArgumentException::get_Message>("get_Message", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ArgumentException::get_ParamName>("get_ParamName");
}

// For classes whose one-string constructor takes a parameter name. It must register T::Ctor and
// not Exception::Ctor for that signature, or scripts passing a name would have it stored as the
// message; this is why DescribeException is not reused.
template <typename T>
void DescribeParamNameException(ClassBuilder<T>& c)
{
    c.template Parent<ArgumentException>()
        .template Constructor<static_cast<DefaultConstructor>(&Exception::Ctor)>()
        .template Constructor<static_cast<void (T::*)(Ref<String>)>(&T::Ctor)>()
        .template Constructor<static_cast<void (ArgumentException::*)(Ref<String>, Ref<String>)>(
            &ArgumentException::Ctor)>();
}
} // namespace

// Adds each parent before the classes that derive from it, for example ArithmeticException before
// OverflowException and DivideByZeroException. Keep that order when adding a class, and keep the
// parent given here equal to the C++ base class.
void DescribeExceptionClasses(ambrel::ImageBuilder& image)
{
    image.Add<SystemException>("System", "SystemException", &DescribeException<SystemException, Exception>);
    image.Add<NullReferenceException>("System", "NullReferenceException",
                                      &DescribeException<NullReferenceException, SystemException>);
    image.Add<InvalidCastException>("System", "InvalidCastException",
                                    &DescribeException<InvalidCastException, SystemException>);
    image.Add<MissingMemberException>("System", "MissingMemberException",
                                      &DescribeException<MissingMemberException, SystemException>);
    image.Add<MissingMethodException>("System", "MissingMethodException",
                                      &DescribeException<MissingMethodException, MissingMemberException>);
    image.Add<InvalidOperationException>("System", "InvalidOperationException",
                                         &DescribeException<InvalidOperationException, SystemException>);
    image.Add<IndexOutOfRangeException>("System", "IndexOutOfRangeException",
                                        &DescribeException<IndexOutOfRangeException, SystemException>);
    image.Add<NotSupportedException>("System", "NotSupportedException",
                                     &DescribeException<NotSupportedException, SystemException>);
    image.Add<NotImplementedException>("System", "NotImplementedException",
                                       &DescribeException<NotImplementedException, SystemException>);
    image.Add<FormatException>("System", "FormatException", &DescribeException<FormatException, SystemException>);
    image.Add<OutOfMemoryException>("System", "OutOfMemoryException",
                                    &DescribeException<OutOfMemoryException, SystemException>);
    image.Add<ArithmeticException>("System", "ArithmeticException",
                                   &DescribeException<ArithmeticException, SystemException>);
    image.Add<OverflowException>("System", "OverflowException",
                                 &DescribeException<OverflowException, ArithmeticException>);
    image.Add<DivideByZeroException>("System", "DivideByZeroException",
                                     &DescribeException<DivideByZeroException, ArithmeticException>);
    image.Add<ArgumentException>("System", "ArgumentException", &DescribeArgumentException);
    image.Add<ArgumentNullException>("System", "ArgumentNullException",
                                     &DescribeParamNameException<ArgumentNullException>);
    image.Add<ArgumentOutOfRangeException>("System", "ArgumentOutOfRangeException",
                                           &DescribeParamNameException<ArgumentOutOfRangeException>);
    // The script namespace is passed as a string of its own and has to be spelled out; it is not
    // derived from the C++ namespace.
    image.Add<Collections::Generic::KeyNotFoundException>(
        "System.Collections.Generic", "KeyNotFoundException",
        &DescribeException<Collections::Generic::KeyNotFoundException, SystemException>);
}
} // namespace corlib
