#pragma once
// Script exceptions travel through C++ frames as ManagedExceptionThrow: a small
// C++ exception that pins the managed exception object with a strong handle
// while it is in flight (the C++ exception object lives outside the collected
// heap, where the collector would not see the pointer). Exceptions pinned for
// the whole run (out of memory, refusals) and exceptions raised while the
// collector is stopped by a liveness walk travel without a handle. Native
// frames unwind with their destructors. The runtime's entry points
// (RuntimeApiInvoke and its siblings, finalisers, static constructors) catch
// it; it never crosses a C frame.
//
// Raising records the stack trace of the raise point on the exception (return
// addresses; System::Exception::get_StackTrace() turns them into text on first
// read). Raising the same exception again records the new raise point, as
// script languages do for `throw exception;`; a C++ `throw;` keeps it.
//
// Script-side C++ raises with Raise<T>(message) or Throw(exception) and catches
// by class with Try(body, Catch<T>(handler)...) (Script.h), which is a
// catch (const ambrel::ManagedExceptionThrow& e) testing e.As<T>() per clause.
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"

namespace ambrel
{
class ManagedExceptionThrow
{
public:
    explicit ManagedExceptionThrow(System::Exception* exception);
    ManagedExceptionThrow(const ManagedExceptionThrow& other);
    ManagedExceptionThrow& operator=(const ManagedExceptionThrow&) = delete;
    ~ManagedExceptionThrow();

    System::Exception* Exception() const;
    // The exception when it is of class T or derives from it, else null.
    template <typename T>
    T* As() const;

private:
    uint32_t m_Handle;
    System::Exception* m_Unpinned; // used instead of a handle, see above
};

[[noreturn]] void Throw(System::Exception* exception);
// Raises System.<name> (or the class of that full name in the class library)
// with the message; a null message leaves the class's default message.
[[noreturn]] void RaiseCorlibException(const char* nameSpace, const char* name, const char* message);
[[noreturn]] void RaiseArgumentNull(const char* parameterName);
[[noreturn]] void RaiseArgumentOutOfRange(const char* parameterName);
[[noreturn]] void RaiseInvalidOperation(const char* message);
// Builds System.<name> with the message without raising; null when the class
// library lacks it or the heap is exhausted. Never throws.
System::Exception* NewCorlibException(const char* nameSpace, const char* name, const char* message);

bool IsInstanceOf(const System::Object* object, const Class* klass);

template <typename T>
Class* ClassOf();

template <typename T>
T* ManagedExceptionThrow::As() const
{
    System::Exception* exception = Exception();
    if (!IsInstanceOf(exception, ClassOf<T>()))
        return nullptr;
    return static_cast<T*>(exception);
}
} // namespace ambrel

// Raises a new exception of class T (script constructor Ctor(message)).
template <typename T>
[[noreturn]] void Raise(const char* message);
