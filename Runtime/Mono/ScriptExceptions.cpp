/*
 * Formats a message, builds a script exception from a class name and raises it. The variadic
 * functions for class library exceptions pass through RaiseScriptExceptionV, and
 * RaiseVeltoException differs only in the image it searches; both routes meet in RaiseFromImage.
 * RaiseArgumentNullException bypasses this and leaves the whole job to the runtime.
 */
#include "Runtime/Mono/ScriptExceptions.h"

#include <cstdio>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
[[noreturn]] void RaiseFromImage(ScriptingImagePtr image, const char* nameSpace, const char* className,
                                 const char* format, va_list args)
{
    char message[kScriptExceptionMessageCapacity];
    vsnprintf(message, sizeof(message), format, args);
    // A null image and a failed lookup share one fallback: VeltoException without an engine
    // assembly becomes a System.Exception with the same text.
    System::Exception* exception =
        image != nullptr ? RuntimeApiExceptionFromNameMessage(image, nameSpace, className, message) : nullptr;
    if (exception == nullptr)
    {
        // The class is missing (no engine assembly): the script still gets an
        // exception with the text rather than none at all.
        exception = ambrel::NewCorlibException("System", "Exception", message);
    }
    RuntimeApiRaiseException(exception);
}
} // namespace

void RaiseScriptExceptionV(const char* nameSpace, const char* className, const char* format, va_list args)
{
    RaiseFromImage(CorlibImage(), nameSpace, className, format, args);
}

void RaiseScriptException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseScriptExceptionV(nameSpace, className, format, args);
}

void RaiseNullReferenceException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseScriptExceptionV("System", "NullReferenceException", format, args);
}

void RaiseArgumentException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseScriptExceptionV("System", "ArgumentException", format, args);
}

void RaiseInvalidOperationException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseScriptExceptionV("System", "InvalidOperationException", format, args);
}

void RaiseVeltoException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Looked up on each raise, and null is allowed for the manager, so this can be called before
    // the manager exists.
    MonoManager* manager = MonoManagerInstance();
    RaiseFromImage(manager != nullptr ? manager->GetAssemblyImage(0) : nullptr, "VeltoEngine", "VeltoException", format,
                   args);
}

void RaiseArgumentNullException(const char* parameterName)
{
    ambrel::RaiseArgumentNull(parameterName);
}

void RaiseNullObjectException()
{
    // The empty text is passed as an argument, so formatting yields just the terminator and the
    // message is empty.
    RaiseScriptException("System", "NullReferenceException", "%s", "");
}
