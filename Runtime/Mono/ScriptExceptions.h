#pragma once
// Raising script exceptions from engine code (natives and the bridge). None of
// these returns: the exception unwinds through the engine frames to the
// runtime's entry point, which hands it to the script that called in.
//
// Messages are formatted with printf rules into 5,120 bytes; longer text is cut
// to its first 5,119 characters.
#include <cstdarg>

#include "Runtime/Mono/ScriptingBackend.h"

inline constexpr int kScriptExceptionMessageCapacity = 5120;

// An exception of the class library's class nameSpace.name.
[[noreturn]] void RaiseScriptException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseScriptExceptionV(const char* nameSpace, const char* className, const char* format, va_list args);
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// VeltoEngine.VeltoException of the engine assembly (the runtime manager's
// first image).
[[noreturn]] void RaiseVeltoException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The runtime's argument-null exception for that parameter name.
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
// A NullReferenceException with an empty message.
[[noreturn]] void RaiseNullObjectException();

// The reference itself; null raises NullReferenceException "(null)".
template <typename T>
T* RequireNonNull(T* reference)
{
    if (reference == nullptr)
        RaiseNullReferenceException("(null)");
    return reference;
}
