#include "Runtime/files/assetbundles/BundleCacheHooks.h"

#include <mutex>

namespace
{
std::mutex s_BundleCacheHooksLock;
BundleCacheHooks s_BundleCacheHooks;

bool BundleCacheHooksComplete(const BundleCacheHooks& hooks)
{
    return hooks.isReady != nullptr && hooks.isIndexReady != nullptr && hooks.isCompressionEnabled != nullptr && hooks.folderNameForURL != nullptr &&
           hooks.getEntryPath != nullptr && hooks.readEntryInfo != nullptr && hooks.writeEntryInfo != nullptr &&
           hooks.touchEntry != nullptr && hooks.markInUse != nullptr && hooks.releaseInUse != nullptr &&
           hooks.registerEntry != nullptr && hooks.getAvailableSpace != nullptr && hooks.evictForBytes != nullptr &&
           hooks.getCacheTempFolder != nullptr && hooks.moveCacheFolder != nullptr &&
           hooks.deleteCachePath != nullptr;
}
} // namespace

void SetBundleCacheHooks(const BundleCacheHooks& hooks)
{
    std::lock_guard<std::mutex> lock(s_BundleCacheHooksLock);
    s_BundleCacheHooks = hooks;
}

void ResetBundleCacheHooks()
{
    SetBundleCacheHooks(BundleCacheHooks());
}

const BundleCacheHooks& GetBundleCacheHooks()
{
    return s_BundleCacheHooks;
}

bool IsBundleCacheAvailable()
{
    const BundleCacheHooks& hooks = s_BundleCacheHooks;
    return BundleCacheHooksComplete(hooks) && hooks.isReady();
}
