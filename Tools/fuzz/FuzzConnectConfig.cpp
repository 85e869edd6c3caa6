// The connect client's downloaded configuration and its persistent-values
// text: the input goes through the listener registry to the "connect" reader,
// and is read as a values text.
#include <cstdint>
#include <string>

#include "Runtime/analytics/ConnectConfig.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzReadConnectMember(void* userData, const char*, JsonReadTransfer& reader)
{
    VeltoEngine::Connect::ReadConnectConfig(reader, *static_cast<VeltoEngine::Connect::ConfigValue*>(userData));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const core::string input(text.c_str());
    VeltoEngine::Connect::ConfigValue value;
    VeltoEngine::Connect::ConfigListenerRegistry registry;
    registry.Join(core::string("connect"), FuzzReadConnectMember, &value);
    registry.Dispatch(input);
    // The lists the client walks stay within what one array may give.
    if (value.appRunningTimeouts.empty() || value.appRunningTimeouts.size() > 20 ||
        value.session.dispatchRetry.empty() || value.session.dispatchRetry.size() > 20)
        __builtin_trap();
    VeltoEngine::Connect::PersistentValues values;
    values.FromJsonText(input);
    values.FromJsonText(values.ToJsonText());
    return 0;
}
