// The Metal interface as native plug-ins find it: through the engine's
// plug-in interface registry, under its 128-bit identifier.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/metal/MetalEncoders.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/services/PluginInterfaceRegistry.h"

namespace
{
TEST(MetalPluginRegistryTest, TheInterfaceIsFoundUnderItsIdentifierWithNineAccessors)
{
    RunRuntimeInitCallbacks();
    PluginInterfaceRegistry& registry = *GetPluginInterfaceRegistry();
    RegisterMetalPluginInterface(registry.RegisterInterfaceSplit);
    const PluginInterfaceGUID guid = {0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull};
    const auto* table = static_cast<const MetalPluginInterface*>(registry.GetInterface(&guid));
    // Has to stop the test on a mismatch, because the loop below reads through this pointer.
    ASSERT_EQ(table, &GetMetalPluginInterface());
    EXPECT_EQ(registry.GetInterfaceSplit(guid.high, guid.low), table);
    // Reads the interface as a plain array of pointers, which works as long as the nine accessors
    // come first in the struct with nothing ahead of or between them. A null entry is then
    // reported by its index.
    void* const* entries = reinterpret_cast<void* const*>(table);
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(entries[i], nullptr) << "accessor " << i;
    RunRuntimeCleanupCallbacks();
}
} // namespace
