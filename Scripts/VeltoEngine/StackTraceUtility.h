#pragma once
// Stack-trace texts for log entries and exceptions (StackTraceUtility), and
// the handler of exceptions nobody caught (UnhandledExceptionHandler). The
// engine finds both by name.
//
// A script stack trace lists the methods the runtime is invoking on the
// calling thread (the runtime keeps that record; it never unwinds native
// frames), so methods that script code calls directly in C++ do not appear,
// and frames carry no source location.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"

namespace ambrel
{
class Method;
}

namespace VeltoEngine
{
class StackTraceUtility : public System::Object
{
public:
    struct StaticFields
    {
        Ref<System::String> s_ProjectFolderPrefix;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // Raises NullReferenceException for null.
    static void SetProjectFolder(Ref<System::String> folder);
    static Ref<System::String> ExtractStackTrace();
    // One frame of a trace: the method and, where it is known, the source
    // file (UTF-8) and line. The runtime's own record knows only methods.
    struct Frame
    {
        const ambrel::Method* method = nullptr;
        const char* file = nullptr;
        int32_t line = 0;
    };
    // One line per frame, innermost first:
    // "Namespace.Type:Method(ParamType, ParamType) (at file:line)", the
    // location only for frames with a file, outside the logging path itself,
    // the project folder cut off.
    static Ref<System::String> FormatFrames(const Frame* frames, int32_t count);
    // The frames of the calling thread, skipping the innermost skip of them.
    static Ref<System::String> FormatCurrentFrames(int32_t skip);
    static Ref<System::String> PostprocessStacktrace(Ref<System::String> trace, bool stripEngineInternalInformation);
    // Raises ArgumentException for null and for an object that is not an
    // exception. The message ends as the innermost exception's description.
    static Ref<System::String> ExtractStringFromExceptionInternal(Ref<System::Object> exception,
                                                                  Ref<System::String>& message,
                                                                  Ref<System::String>& stackTrace);
    // Raises InvalidCastException for anything but a string.
    static bool IsRuntimeFrameLine(Ref<System::Object> line);

    static void DescribeClass(ambrel::ClassBuilder<StackTraceUtility>& c);
};

class UnhandledExceptionHandler : public System::Object
{
public:
    // Subscribes to the domain's unhandled-exception event (again on each call).
    static void RegisterUECatcher();
    // Logs the exception and its inner exceptions, outermost first, then hands
    // the type name, message and trace to the engine, which stops the process
    // (on the main thread). A non-exception hands three nulls.
    static void OnDomainUnhandledException(Ref<System::Object> sender, Ref<System::Object> exceptionObject);
    static void LogExceptionChain(Ref<System::Exception> exception);
    static void NativeUnhandledExceptionHandler(Ref<System::String> managedExceptionType,
                                                Ref<System::String> managedExceptionMessage,
                                                Ref<System::String> managedExceptionStack);

    static void DescribeClass(ambrel::ClassBuilder<UnhandledExceptionHandler>& c);
};
} // namespace VeltoEngine
