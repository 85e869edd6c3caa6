/*
 * Tears a bundle down in a fixed order: registry, loaded objects, bundle object, open files,
 * archive mount, data folder. The file paths and the folder are gathered while the reader and the
 * bundle still exist, since later steps need them after the bundle is gone. Without a
 * PersistentManager the object and file steps are skipped, but the rest still runs.
 */
#include "Runtime/files/assetbundles/UnloadAssetBundle.h"

#include <set>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/AssetBundleFileSystem.h"
#include "Runtime/files/assetbundles/ArchiveMountPath.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/assetbundles/BundleCacheHooks.h"
#include "Runtime/files/assetbundles/BundleTemporaryFolder.h"
#include "Runtime/files/persistent/PersistentManager.h"

void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (bundle == nullptr)
        return;
    const InstanceID bundleID = bundle->GetInstanceID();
    bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(bundleID));
    if (bundle == nullptr)
        return;
    AssetBundleManagerInstance().UnregisterBundle(bundle);

    ArchiveStorageReader* reader = bundle->GetArchive();
    if (reader == nullptr)
    {
        VELTO_LOG_ERROR("Resource file has already been unloaded.");
        return;
    }

    PersistentManager* manager = PersistentManagerInstance();
    std::vector<core::string> paths;
    const ArchiveNodeArray& nodes = reader->GetNodes();
    if (!nodes.empty())
    {
        // Every path is built on a mount path derived from the first node, hence the check for an
        // empty list.
        const core::string base = ArchiveMountPath(core::string(nodes[0].path));
        for (const ArchiveNode& node : nodes)
        {
            if ((node.flags & 4) != 0)
                paths.push_back(AppendPathComponent(base, core::string(node.path)));
        }
    }
    for (const core::string& path : paths)
    {
        if (manager == nullptr)
            break;
        if (unloadAllLoadedObjects)
        {
            std::set<InstanceID> live;
            manager->LiveInstanceIDsOfFile(path, live);
            for (InstanceID id : live)
            {
                // The bundle may be among the live objects of its own files, but its folder
                // details are still needed below, so it is destroyed separately.
                if (id == bundleID)
                    continue;
                // Destroying one object may take others (a game object's
                // components) with it: look each one up again.
                if (Object* object = FindInstanceIDInMemory(id))
                    DestroyObject(object);
            }
        }
        // Runs in both modes, so objects that stay loaded lose their tie to the file before it is
        // closed.
        manager->ForgetInstanceIDsOfFile(path);
    }

    // Copied by value, because the bundle's own folder is cleared just below and the bundle is
    // then destroyed.
    const core::string folder = bundle->GetDataFolder();
    const bool folderIsCache = bundle->IsDataFolderCached();
    bundle->SetArchive(nullptr);
    bundle->SetDataFolder(core::string(), false);
    DestroyObject(bundle);

    if (manager != nullptr)
    {
        for (const core::string& path : paths)
            manager->CloseFile(path, true);
    }
    // Unmounting needs the reader, so the reference is released last.
    AssetBundleFileSystem::Instance()->UnmountReader(reader);
    reader->Release();

    // Cache folders belong to the disk cache, which keeps them and may evict
    // them once no bundle uses them.
    if (!folder.empty() && !folderIsCache)
        DeleteBundleTemporaryFolder(folder);
    else if (const BundleCacheHooks& hooks = GetBundleCacheHooks(); !folder.empty() && hooks.releaseInUse != nullptr)
        hooks.releaseInUse(folder);
}
