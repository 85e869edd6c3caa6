/*
 * Carries script log messages to the engine in two stages. A Debug method passes its message to
 * the default ScriptLogger, which filters by type and hands what it accepts to its handler;
 * DebugLogHandler then formats the text and makes the internal call. Plain messages reach the
 * logger through LogWriter, formatted ones and exceptions through its LogSink side. Debug's static
 * constructor joins the two objects, and that one logger is shared by all the Debug methods.
 */
#include "Scripts/VeltoEngine/Debug.h"

#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
namespace
{
// The one-placeholder format the logger wraps a message's text in.
constexpr const char* kScriptLoggerMessageFormat = "{0}";
// Printed in place of a null message, so logging null still produces a line.
constexpr const char* kScriptLoggerNullMessage = "Null";
} // namespace

// ---- ScriptLogger ----

void ScriptLogger::Ctor(Ref<LogSink> handler)
{
    // The handler is any LogSink. ScriptLogger is one itself, so loggers can be chained, and then
    // each applies its own filter.
    m_Handler = handler;
    m_Enabled = true;
    // With the filter at Log, a message of type Log passes because the comparison in AcceptsType
    // includes equality.
    m_TypeFilter = LogType::Log;
}

bool ScriptLogger::AcceptsType(LogType type)
{
    if (!m_Enabled)
        return false;
    // A type passes when its number is not above the filter's, so a lower filter lets fewer types
    // through. Exception is tested by itself first, so no filter value can hold it back; only
    // m_Enabled can.
    return type == LogType::Exception || static_cast<int32_t>(type) <= static_cast<int32_t>(m_TypeFilter);
}

Ref<System::String> ScriptLogger::MessageText(Ref<System::Object> message)
{
    // Needed because ToString cannot be called on a null message.
    if (message.GetObject() == nullptr)
        return System::String::New(kScriptLoggerNullMessage);
    return message->ToString();
}

void ScriptLogger::WriteMessage(LogType type, Ref<System::Object> message)
{
    // The null context means that no object is tied to the message.
    WriteMessage(type, message, nullptr);
}

void ScriptLogger::WriteMessage(LogType type, Ref<System::Object> message, Ref<VeltoEngine::Object> context)
{
    // Checked before the text is made, so a rejected message costs no ToString call and no
    // argument array.
    if (!AcceptsType(type))
        return;
    // The text travels as the argument of \"{0}\" and not as the format itself. A message such as
    // \"slot {3}\" therefore prints as it is, where using it as the format would make {3} look for
    // a fourth argument.
    Ref<Array<System::Object>> args = Array<System::Object>::New(1);
    (*args)[0] = MessageText(message);
    m_Handler->WriteFormatted(type, context, System::String::New(kScriptLoggerMessageFormat), args);
}

void ScriptLogger::WriteFormatted(LogType type, Ref<VeltoEngine::Object> context, Ref<System::String> format,
                                  Ref<Array<System::Object>> args)
{
    // The format and arguments are passed on untouched, so a rejected message is never formatted.
    // This is also the entry used when another logger has this one as its handler.
    if (!AcceptsType(type))
        return;
    m_Handler->WriteFormatted(type, context, format, args);
}

void ScriptLogger::WriteException(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context)
{
    // Only the switch matters here; the type filter is not consulted, which agrees with
    // AcceptsType letting Exception through at any filter.
    if (!m_Enabled)
        return;
    m_Handler->WriteException(exception, context);
}

void ScriptLogger::DescribeClass(ambrel::ClassBuilder<ScriptLogger>& c)
{
    using WriteTwo = void (ScriptLogger::*)(LogType, Ref<System::Object>);
    using WriteThree = void (ScriptLogger::*)(LogType, Ref<System::Object>, Ref<VeltoEngine::Object>);
    // The methods that implement the two interfaces are registered with this flag. WriteMessage
    // appears twice under one name, and the casts in the chain choose which overload each entry
    // binds.
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // Both interfaces are declared because Debug holds the logger as a LogWriter and
    // DebugDefaultSink casts it to LogSink. The fields are registered without the m_ prefix, so a
    // lookup by name has to use \"handler\", \"enabled\" or \"typeFilter\".
    c.Implements<LogWriter>()
        .Implements<LogSink>()
        .Field("handler", &ScriptLogger::m_Handler, ambrel::kFieldPrivate)
        .Field("enabled", &ScriptLogger::m_Enabled, ambrel::kFieldPrivate)
        .Field("typeFilter", &ScriptLogger::m_TypeFilter, ambrel::kFieldPrivate)
        .Constructor<&ScriptLogger::Ctor>()
        .Method<&ScriptLogger::get_handler>("get_handler")
        .Method<&ScriptLogger::set_handler>("set_handler")
        .Method<&ScriptLogger::get_enabled>("get_enabled")
        .Method<&ScriptLogger::set_enabled>("set_enabled")
        .Method<&ScriptLogger::get_typeFilter>("get_typeFilter")
        .Method<&ScriptLogger::set_typeFilter>("set_typeFilter")
        .Method<&ScriptLogger::AcceptsType>("AcceptsType")
        .Method<&ScriptLogger::MessageText>("MessageText", ambrel::kMethodPrivate)
        .Method<static_cast<WriteTwo>(&ScriptLogger::WriteMessage)>("WriteMessage", kVirtual)
        .Method<static_cast<WriteThree>(&ScriptLogger::WriteMessage)>("WriteMessage", kVirtual)
        .Method<&ScriptLogger::WriteFormatted>("WriteFormatted", kVirtual)
        .Method<&ScriptLogger::WriteException>("WriteException", kVirtual);
}

// ---- DebugLogHandler ----

void DebugLogHandler::WriteFormatted(LogType type, Ref<VeltoEngine::Object> context, Ref<System::String> format,
                                     Ref<Array<System::Object>> args)
{
    // The placeholders are filled here, at the end of the path, so the engine receives finished
    // text. A null context is possible, since the two-argument WriteMessage sends one.
    Internal_Log(type, System::String::Format(format, args), context);
}

void DebugLogHandler::WriteException(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context)
{
    // The exception object itself is passed on, not its text.
    Internal_LogException(exception, context);
}

void DebugLogHandler::Internal_Log(LogType type, Ref<System::String> message, Ref<VeltoEngine::Object> context)
{
    static InternalCall<void(int32_t, System::String*, VeltoEngine::Object*)> s_Call(
        "VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)");
    // The type crosses as an int32_t, so the numbers of LogType are part of the contract with the
    // engine.
    s_Call(static_cast<int32_t>(type), message.Get(), context.Get());
}

void DebugLogHandler::Internal_LogException(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context)
{
    // Static like Internal_Log: the handler holds no state and is not among the arguments.
    static InternalCall<void(System::Exception*, VeltoEngine::Object*)> s_Call(
        "VeltoEngine.DebugLogHandler::Internal_LogException(System.Exception,VeltoEngine.Object)");
    s_Call(exception.Get(), context.Get());
}

void DebugLogHandler::DescribeClass(ambrel::ClassBuilder<DebugLogHandler>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    constexpr uint32_t kStaticPrivate = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    // Only LogSink is implemented, so this class can end a chain of loggers but cannot itself be
    // the default logger, which is held as a LogWriter.
    c.Implements<LogSink>()
        .Method<&DebugLogHandler::WriteFormatted>("WriteFormatted", kVirtual)
        .Method<&DebugLogHandler::WriteException>("WriteException", kVirtual)
        .Method<&DebugLogHandler::Internal_Log>("Internal_Log", kStaticPrivate)
        .Method<&DebugLogHandler::Internal_LogException>("Internal_LogException", kStaticPrivate);
}

// ---- Debug ----

void Debug::StaticConstructor()
{
    // The handler comes first because the logger takes it in its constructor. The logger then
    // starts enabled with its filter at Log, as ScriptLogger::Ctor sets it.
    Ref<DebugLogHandler> handler = New<DebugLogHandler>();
    s_Statics.m_DefaultLogger = New<ScriptLogger>(Ref<LogSink>(handler));
}

Ref<LogWriter> Debug::get_DefaultLogger()
{
    // Returns the shared logger itself, so a change made through it affects every later Debug
    // message.
    return Statics<Debug>().m_DefaultLogger;
}

namespace
{
// The logger as a sink: the formatted and exception members use the default
// logger's other face.
Ref<LogSink> DebugDefaultSink()
{
    Ref<LogWriter> logger = Statics<Debug>().m_DefaultLogger;
    // Raises NullReferenceException before the cast, so the callers can use the result without a
    // check of their own.
    if (logger.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    // The static field has the LogWriter type, and this cast reaches the logger's LogSink side. It
    // succeeds for the ScriptLogger made in the static constructor; a logger that is not a LogSink
    // would raise InvalidCastException.
    return Cast<LogSink>(logger);
}
} // namespace

void Debug::LogAsMessage(Ref<System::Object> message)
{
    // The message goes as an object, and its text is made only if the logger accepts the type.
    Statics<Debug>().m_DefaultLogger->WriteMessage(LogType::Log, message);
}

void Debug::LogAsMessageWithContext(Ref<System::Object> message, Ref<VeltoEngine::Object> context)
{
    Statics<Debug>().m_DefaultLogger->WriteMessage(LogType::Log, message, context);
}

void Debug::LogAsWarning(Ref<System::Object> message)
{
    Statics<Debug>().m_DefaultLogger->WriteMessage(LogType::Warning, message);
}

void Debug::LogAsWarningWithContext(Ref<System::Object> message, Ref<VeltoEngine::Object> context)
{
    Statics<Debug>().m_DefaultLogger->WriteMessage(LogType::Warning, message, context);
}

void Debug::LogAsError(Ref<System::Object> message)
{
    // The type is the only difference from LogAsMessage and LogAsWarning; it decides how the
    // filter treats the message and what the engine is told.
    Statics<Debug>().m_DefaultLogger->WriteMessage(LogType::Error, message);
}

void Debug::LogAsErrorWithContext(Ref<System::Object> message, Ref<VeltoEngine::Object> context)
{
    Statics<Debug>().m_DefaultLogger->WriteMessage(LogType::Error, message, context);
}

void Debug::LogWarningFormatWithContext(Ref<VeltoEngine::Object> context, Ref<System::String> format,
                                        Ref<Array<System::Object>> args)
{
    // Context comes before the format here, and the logger passes both on unformatted. With the
    // format \"{0} of {1}\" and arguments 2 and 5, DebugLogHandler produces \"2 of 5\".
    DebugDefaultSink()->WriteFormatted(LogType::Warning, context, format, args);
}

void Debug::LogErrorFormatWithContext(Ref<VeltoEngine::Object> context, Ref<System::String> format,
                                      Ref<Array<System::Object>> args)
{
    DebugDefaultSink()->WriteFormatted(LogType::Error, context, format, args);
}

void Debug::LogExceptionObject(Ref<System::Exception> exception)
{
    // Exceptions skip the type filter, so they are dropped only when the logger is switched off.
    DebugDefaultSink()->WriteException(exception, nullptr);
}

void Debug::LogExceptionObjectWithContext(Ref<System::Exception> exception, Ref<VeltoEngine::Object> context)
{
    DebugDefaultSink()->WriteException(exception, context);
}

void Debug::Break()
{
    // Goes straight to the engine and does not pass through the logger, so neither its switch nor
    // its filter has an effect.
    static InternalCall<void()> s_Call("VeltoEngine.Debug::Break()");
    s_Call();
}

void Debug::DescribeClass(ambrel::ClassBuilder<Debug>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // The static field is registered as \"s_Logger\" although the C++ member is m_DefaultLogger,
    // so a lookup by name has to use the registered one.
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("s_Logger", &s_Statics.m_DefaultLogger, ambrel::kFieldPrivate)
        .StaticConstructor<&Debug::StaticConstructor>()
        .Method<&Debug::get_DefaultLogger>("get_DefaultLogger", kStatic)
        .Method<&Debug::LogAsMessage>("LogAsMessage", kStatic)
        .Method<&Debug::LogAsMessageWithContext>("LogAsMessageWithContext", kStatic)
        .Method<&Debug::LogAsWarning>("LogAsWarning", kStatic)
        .Method<&Debug::LogAsWarningWithContext>("LogAsWarningWithContext", kStatic)
        .Method<&Debug::LogAsError>("LogAsError", kStatic)
        .Method<&Debug::LogAsErrorWithContext>("LogAsErrorWithContext", kStatic)
        .Method<&Debug::LogWarningFormatWithContext>("LogWarningFormatWithContext", kStatic)
        .Method<&Debug::LogErrorFormatWithContext>("LogErrorFormatWithContext", kStatic)
        .Method<&Debug::LogExceptionObject>("LogExceptionObject", kStatic)
        .Method<&Debug::LogExceptionObjectWithContext>("LogExceptionObjectWithContext", kStatic)
        .Method<&Debug::Break>("Break", kStatic);
}

Ref<System::String> StringFormatting::Format(Ref<System::String> format, Ref<Array<System::Object>> args)
{
    // The same formatter DebugLogHandler uses, so text built here matches what a formatted log
    // call would print.
    return System::String::Format(format, args);
}

void StringFormatting::DescribeClass(ambrel::ClassBuilder<StringFormatting>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&StringFormatting::Format>("Format", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void DescribeLogTypes(ambrel::ImageBuilder& image)
{
    image.Add<LogType>("VeltoEngine", "LogType",
                       [](ambrel::ClassBuilder<LogType>& c)
                       {
                           // The names are registered one by one, so a new LogType value needs its
                           // own entry here to be known by name.
                           c.EnumValue("Error", LogType::Error)
                               .EnumValue("Assert", LogType::Assert)
                               .EnumValue("Warning", LogType::Warning)
                               .EnumValue("Log", LogType::Log)
                               .EnumValue("Exception", LogType::Exception);
                       });
    image.Add<LogSink>("VeltoEngine", "LogSink",
                       [](ambrel::ClassBuilder<LogSink>& c)
                       {
                           // Interface methods have no body of their own, hence abstract as well
                           // as virtual; ScriptLogger and DebugLogHandler register the same names
                           // as plain virtual methods.
                           constexpr uint32_t kAbstract =
                               ambrel::kMethodPublic | ambrel::kMethodVirtual | ambrel::kMethodAbstract;
                           c.Method<&LogSink::WriteFormatted>("WriteFormatted", kAbstract)
                               .Method<&LogSink::WriteException>("WriteException", kAbstract);
                       });
    image.Add<LogWriter>("VeltoEngine", "LogWriter",
                         [](ambrel::ClassBuilder<LogWriter>& c)
                         {
                             using WriteTwo = void (LogWriter::*)(LogType, Ref<System::Object>);
                             using WriteThree =
                                 void (LogWriter::*)(LogType, Ref<System::Object>, Ref<VeltoEngine::Object>);
                             constexpr uint32_t kAbstract =
                                 ambrel::kMethodPublic | ambrel::kMethodVirtual | ambrel::kMethodAbstract;
                             // The two overloads share one name and differ by the context
                             // parameter, so the casts are needed to pick the member pointers.
                             c.Method<static_cast<WriteTwo>(&LogWriter::WriteMessage)>("WriteMessage", kAbstract)
                                 .Method<static_cast<WriteThree>(&LogWriter::WriteMessage)>("WriteMessage", kAbstract);
                         });
    // These four have a DescribeClass of their own, so no function is passed here as it is for the
    // enum and the two interfaces.
    image.Add<ScriptLogger>("VeltoEngine", "ScriptLogger");
    image.Add<DebugLogHandler>("VeltoEngine", "DebugLogHandler");
    image.Add<Debug>("VeltoEngine", "Debug");
    image.Add<StringFormatting>("VeltoEngine", "StringFormatting");
}
} // namespace VeltoEngine
