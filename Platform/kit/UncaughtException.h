#pragma once
// Exceptions that nothing caught: the handler slot the run loop calls for an
// exception escaping one of its turns, with the exception's name, reason and
// call stack, before the exception goes on (and, uncaught, ends the process).
// A kit::Exception carries its own name and the stack of its throw; any other
// C++ exception is named by its type, with the what() text as its reason and
// the stack where the run loop caught it. Set the handler on the main thread.
#include <stdexcept>
#include <string>
#include <vector>

namespace kit
{
class Exception : public std::runtime_error
{
public:
    Exception(std::string name, const std::string& reason);
    const std::string& Name() const { return m_Name; }
    const std::vector<std::string>& CallStackSymbols() const { return m_Stack; }

private:
    std::string m_Name;
    std::vector<std::string> m_Stack;
};

struct UncaughtExceptionInfo
{
    std::string name;
    std::string reason;
    std::vector<std::string> callStackSymbols;
};

using UncaughtExceptionHandler = void (*)(const UncaughtExceptionInfo& exception);

UncaughtExceptionHandler GetUncaughtExceptionHandler();
void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler);

// The current exception (inside a catch block) as the handler sees it.
UncaughtExceptionInfo DescribeCurrentException();
// The calling thread's stack, one symbol line per frame.
std::vector<std::string> CurrentCallStackSymbols();
} // namespace kit
