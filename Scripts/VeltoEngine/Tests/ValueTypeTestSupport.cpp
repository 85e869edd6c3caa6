/*
 * Starts the script runtime once for the value-type tests, turns a raised script exception into
 * plain strings they can compare, and registers the natives they supply.
 */
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace velto_values_test
{
void EnsureValueTypeRuntime()
{
    static const bool s_Loaded = []
    {
        // The runtime comes first and the image registration second, because opening the assembly
        // by name needs both.
        ambrel_test::EnsureTestRuntime();
        VeltoEngine::RegisterVeltoEngineImage();
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr;
    }();
    ASSERT_TRUE(s_Loaded);
}

RaisedException CatchRaised(const std::function<void()>& function)
{
    try
    {
        function();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        System::Exception* exception = thrown.As<System::Exception>();
        RaisedException raised;
        raised.className = RuntimeApiClassGetName(exception->GetClass());
        raised.message = exception->get_Message()->ToUtf8();
        return raised;
    }
    // Nothing was raised, so both strings stay empty and a className check fails clearly.
    return {};
}

void RegisterTestNative(const char* name, const void* function)
{
    RuntimeApiAddInternalCall(name, function);
}
} // namespace velto_values_test
