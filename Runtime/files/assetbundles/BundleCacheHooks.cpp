/*
 * Keeps one process-wide copy of the disk cache's function table and answers whether the cache can
 * be used. Setting replaces the whole table, and resetting does so with a table of null entries.
 * The cache is available only while no entry is null and the cache itself reports that it is
 * ready.
 */
#include "Runtime/files/assetbundles/BundleCacheHooks.h"

namespace
{
// Set at start-up and shutdown on the main thread, read from any thread.
BundleCacheHooks s_BundleCacheHooks;

bool BundleCacheHooksComplete(const BundleCacheHooks& hooks)
{
    return hooks.isReady != nullptr && hooks.isIndexReady != nullptr && hooks.isCompressionEnabled != nullptr &&
           hooks.folderNameForURL != nullptr && hooks.getEntryPath != nullptr && hooks.readEntryInfo != nullptr &&
           hooks.writeEntryInfo != nullptr && hooks.touchEntry != nullptr && hooks.markInUse != nullptr &&
           hooks.releaseInUse != nullptr && hooks.registerEntry != nullptr && hooks.getAvailableSpace != nullptr &&
           hooks.evictForBytes != nullptr && hooks.getCacheTempFolder != nullptr && hooks.moveCacheFolder != nullptr &&
           hooks.deleteCachePath != nullptr;
}
} // namespace

void SetBundleCacheHooks(const BundleCacheHooks& hooks)
{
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
    // The completeness check comes first, so isReady is not called through a null pointer.
    return BundleCacheHooksComplete(hooks) && hooks.isReady();
}
