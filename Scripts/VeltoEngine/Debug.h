#pragma once
// Script logging: the static facade VeltoEngine.Debug, its default logger
// (ScriptLogger, a type filter and an on/off switch in front of a sink) and the
// sink that turns entries into engine log entries (DebugLogHandler).
//
// The default logger is made once, by Debug's static constructor, and lives
// for the process. Nothing takes a lock: a logger reads its three fields afresh
// on every call, so a new sink, switch or filter applies from the next call.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class Object;

// 0 error, 1 assert, 2 warning, 3 message, 4 exception. Other values pass
// through the loggers unchanged (the engine logs them as asserts).
enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

// Where accepted entries go.
class LogSink
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void WriteFormatted(LogType type, Ref<VeltoEngine::Object> context, Ref<System::String> format,
                                Ref<Array<System::Object>> args) = 0;
    virtual void WriteException(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context) = 0;
};

// What the facade hands messages to.
class LogWriter
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void WriteMessage(LogType type, Ref<System::Object> message) = 0;
    virtual void WriteMessage(LogType type, Ref<System::Object> message, Ref<VeltoEngine::Object> context) = 0;
};

class ScriptLogger : public System::Object, public LogWriter, public LogSink
{
public:
    void Ctor(Ref<LogSink> handler);

    Ref<LogSink> get_handler() { return m_Handler; }
    void set_handler(Ref<LogSink> handler) { m_Handler = handler; }
    bool get_enabled() { return m_Enabled; }
    void set_enabled(bool enabled) { m_Enabled = enabled; }
    LogType get_typeFilter() { return m_TypeFilter; }
    void set_typeFilter(LogType filter) { m_TypeFilter = filter; }

    // Exceptions pass any filter; a switched-off logger passes nothing.
    bool AcceptsType(LogType type);
    // "Null" for null, else the object's own text.
    static Ref<System::String> MessageText(Ref<System::Object> message);

    // A rejected message is never turned into text.
    void WriteMessage(LogType type, Ref<System::Object> message) override;
    void WriteMessage(LogType type, Ref<System::Object> message, Ref<VeltoEngine::Object> context) override;
    void WriteFormatted(LogType type, Ref<VeltoEngine::Object> context, Ref<System::String> format,
                        Ref<Array<System::Object>> args) override;
    void WriteException(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context) override;

    Ref<LogSink> m_Handler;
    bool m_Enabled = false;
    LogType m_TypeFilter = LogType::Error;

    static void DescribeClass(ambrel::ClassBuilder<ScriptLogger>& c);
};

// The engine-bound sink: formats, then logs through the engine's natives.
class DebugLogHandler : public System::Object, public LogSink
{
public:
    void WriteFormatted(LogType type, Ref<VeltoEngine::Object> context, Ref<System::String> format,
                        Ref<Array<System::Object>> args) override;
    void WriteException(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context) override;

    static void Internal_Log(LogType type, Ref<System::String> message, Ref<VeltoEngine::Object> context);
    static void Internal_LogException(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context);

    static void DescribeClass(ambrel::ClassBuilder<DebugLogHandler>& c);
};

class Debug : public System::Object
{
public:
    struct StaticFields
    {
        Ref<LogWriter> m_DefaultLogger;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static Ref<LogWriter> get_DefaultLogger();

    static void LogAsMessage(Ref<System::Object> message);
    static void LogAsMessageWithContext(Ref<System::Object> message, Ref<VeltoEngine::Object> context);
    static void LogAsWarning(Ref<System::Object> message);
    static void LogAsWarningWithContext(Ref<System::Object> message, Ref<VeltoEngine::Object> context);
    static void LogAsError(Ref<System::Object> message);
    static void LogAsErrorWithContext(Ref<System::Object> message, Ref<VeltoEngine::Object> context);
    static void LogWarningFormatWithContext(Ref<VeltoEngine::Object> context, Ref<System::String> format,
                                            Ref<Array<System::Object>> args);
    static void LogErrorFormatWithContext(Ref<VeltoEngine::Object> context, Ref<System::String> format,
                                          Ref<Array<System::Object>> args);
    static void LogExceptionObject(Ref<System::Exception> exception);
    static void LogExceptionObjectWithContext(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context);
    static void Break();

    static void DescribeClass(ambrel::ClassBuilder<Debug>& c);
};

// Composite formatting ("{0}") of the class library, for script code.
class StringFormatting : public System::Object
{
public:
    static Ref<System::String> Format(Ref<System::String> format, Ref<Array<System::Object>> args);

    static void DescribeClass(ambrel::ClassBuilder<StringFormatting>& c);
};

void DescribeLogTypes(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
