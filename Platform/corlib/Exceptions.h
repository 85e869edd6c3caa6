#pragma once
// The class library's exception classes. Each takes its message through the
// script constructor Ctor(message) inherited from System::Exception; the
// argument exceptions also carry the parameter name.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedObject.h"

namespace System
{
class SystemException : public Exception
{
};

class NullReferenceException : public SystemException
{
};

class InvalidCastException : public SystemException
{
};

class MissingMemberException : public SystemException
{
};

class MissingMethodException : public MissingMemberException
{
};

class InvalidOperationException : public SystemException
{
};

class IndexOutOfRangeException : public SystemException
{
};

class NotSupportedException : public SystemException
{
};

class NotImplementedException : public SystemException
{
};

class FormatException : public SystemException
{
};

class OutOfMemoryException : public SystemException
{
};

class ArithmeticException : public SystemException
{
};

// Raised by checked arithmetic and conversions: "Arithmetic operation resulted
// in an overflow."
class OverflowException : public ArithmeticException
{
};

// Raised by integer division or remainder by zero: "Attempted to divide by
// zero."
class DivideByZeroException : public ArithmeticException
{
};

class ArgumentException : public SystemException
{
public:
    using Exception::Ctor;
    void Ctor(Ref<String> message, Ref<String> paramName);

    // The message, then "Parameter: " and the name on a line of its own.
    Ref<String> get_Message() override;
    Ref<String> get_ParamName() { return _paramName; }

    Ref<String> _paramName;
};

class ArgumentNullException : public ArgumentException
{
public:
    using ArgumentException::Ctor;
    // The parameter name alone, with the standard message.
    void Ctor(Ref<String> paramName);
};

class ArgumentOutOfRangeException : public ArgumentException
{
public:
    using ArgumentException::Ctor;
    void Ctor(Ref<String> paramName);
};

namespace Collections::Generic
{
class KeyNotFoundException : public SystemException
{
};
} // namespace Collections::Generic
} // namespace System

namespace corlib
{
// Registers the exception classes in declaration order (after System.Exception).
void DescribeExceptionClasses(ambrel::ImageBuilder& image);
} // namespace corlib
