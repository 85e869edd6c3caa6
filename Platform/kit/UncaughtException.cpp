/*
 * Turns the exception being handled into name, reason and stack strings, and holds the one
 * process-wide handler pointer, which is stored and returned here but not called. A kit Exception
 * brings the stack its constructor took; for others it is taken inside the catch block.
 */
#include "Platform/kit/UncaughtException.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace kit
{
namespace
{
std::atomic<UncaughtExceptionHandler> s_Handler{nullptr};

std::string TypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // The name is copied before the malloc'd buffer is freed; freeing null does nothing.
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return name;
}
} // namespace

Exception::Exception(std::string name, const std::string& reason)
    : std::runtime_error(reason)
    , m_Name(std::move(name))
    , m_Stack(CurrentCallStackSymbols())
{
}

UncaughtExceptionHandler GetUncaughtExceptionHandler()
{
    return s_Handler.load();
}

void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    s_Handler.store(handler);
}

std::vector<std::string> CurrentCallStackSymbols()
{
    void* frames[64];
    // A stack deeper than 64 frames loses its outermost ones.
    const int count = backtrace(frames, 64);
    std::vector<std::string> symbols;
    if (char** names = backtrace_symbols(frames, count))
    {
        for (int i = 0; i < count; ++i)
            symbols.emplace_back(names[i]);
        // The array and its strings are one block, so a single free releases both.
        std::free(names);
    }
    return symbols;
}

UncaughtExceptionInfo DescribeCurrentException()
{
    UncaughtExceptionInfo info;
    try
    {
        // Rethrowing with no current exception terminates the process. Exception is caught before
        // its base std::exception, or its own name and stack would be lost.
        throw;
    }
    catch (const Exception& exception)
    {
        info.name = exception.Name();
        info.reason = exception.what();
        info.callStackSymbols = exception.CallStackSymbols();
    }
    catch (const std::exception& exception)
    {
        // typeid on the reference gives the thrown type, such as std::out_of_range.
        info.name = TypeName(typeid(exception));
        info.reason = exception.what();
        info.callStackSymbols = CurrentCallStackSymbols();
    }
    catch (...)
    {
        const std::type_info* type = abi::__cxa_current_exception_type();
        info.name = type != nullptr ? TypeName(*type) : "unknown exception";
        info.callStackSymbols = CurrentCallStackSymbols();
    }
    return info;
}
} // namespace kit
