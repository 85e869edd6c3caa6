/*
 * Collects log entries and console output while a capture object lives, so that a test can ask
 * afterwards what was logged. The constructor installs the two hooks and remembers what was there
 * before; the destructor puts it back, so captures nest like scopes and must end in reverse order.
 * Both hooks append under the mutex of the capture they belong to, and the queries work on copies
 * taken under the same mutex.
 */
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

#include <cstdio>

namespace
{
// The innermost live capture. The console callback has no user data argument, so it finds its
// object through this pointer.
ScopedLogCapture* s_Current = nullptr;
} // namespace

ScopedLogCapture::ScopedLogCapture()
    : m_Previous(s_Current)
    , m_PreviousConsoleCallback(GetConsolePrintCallback())
{
    // The member initialisers have already saved the outer capture and callback; setting these
    // first would lose them.
    s_Current = this;
    SetLogEntryObserver(&ScopedLogCapture::Observe, this);
    SetConsolePrintCallback(&ScopedLogCapture::ConsoleCallback);
}

ScopedLogCapture::~ScopedLogCapture()
{
    s_Current = m_Previous;
    // An outer capture gets the observer back with itself as user data; without one, both are
    // null.
    SetLogEntryObserver(m_Previous != nullptr ? &ScopedLogCapture::Observe : nullptr, m_Previous);
    SetConsolePrintCallback(m_PreviousConsoleCallback);
}

void ScopedLogCapture::Observe(const LogEntry& entry, void* userData)
{
    auto* self = static_cast<ScopedLogCapture*>(userData);
    CapturedLogEntry captured{entry.message,
                              entry.mode,
                              entry.file,
                              entry.line,
                              entry.errorNumber,
                              entry.stackTrace,
                              entry.strippedStackTrace,
                              entry.instanceID};
    // The entry is copied before locking, so the lock covers only the append.
    std::lock_guard<std::mutex> lock(self->m_Mutex);
    self->m_Entries.push_back(std::move(captured));
}

bool ScopedLogCapture::ConsoleCallback(int, const char* format, va_list args)
{
    ScopedLogCapture* self = s_Current;
    if (self == nullptr)
        return true;
    va_list copy;
    // Formatting uses up an argument list, so the measuring pass works on a copy and leaves args
    // for the real one.
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0)
    {
        std::string text(static_cast<size_t>(length), '\0');
        // The size passed includes the terminator, which lands on the NUL the string already keeps
        // behind its last character.
        vsnprintf(text.data(), text.size() + 1, format, args);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Console += text;
    }
    return false;
}

std::vector<CapturedLogEntry> ScopedLogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries;
}

namespace
{
// Keeps the messages whose log type passes the test, in the order they were logged.
std::vector<std::string> MessagesWhere(const std::vector<CapturedLogEntry>& entries, bool (*keep)(LogType))
{
    std::vector<std::string> result;
    for (const CapturedLogEntry& entry : entries)
    {
        if (keep(LogTypeForMode(entry.mode)))
            result.push_back(entry.message);
    }
    return result;
}
} // namespace

std::vector<std::string> ScopedLogCapture::Errors() const
{
    return MessagesWhere(Entries(), [](LogType type)
                         { return type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException; });
}

std::vector<std::string> ScopedLogCapture::Warnings() const
{
    return MessagesWhere(Entries(), [](LogType type) { return type == kLogTypeWarning; });
}

std::vector<std::string> ScopedLogCapture::Messages() const
{
    return MessagesWhere(Entries(), [](LogType) { return true; });
}

std::string ScopedLogCapture::ConsoleText() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Console;
}

bool ScopedLogCapture::Contains(const std::string& message) const
{
    return Count(message) != 0;
}

// Counts entries whose whole message is equal; part of a message does not match.
size_t ScopedLogCapture::Count(const std::string& message) const
{
    size_t count = 0;
    for (const CapturedLogEntry& entry : Entries())
        count += entry.message == message ? 1 : 0;
    return count;
}

// Empties entries and console text under one lock, so no hook can add to one between the two
// steps. The capture stays installed.
void ScopedLogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.clear();
    m_Console.clear();
}
