/*
 * Connects web requests to streamed bundle downloads and fetches the bundle a request became,
 * blocking until the request is done.
 */
#include "Runtime/platform/web/WWWBundles.h"

#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"
#include "Runtime/platform/web/WWW.h"
#include "Runtime/platform/web/WWWCached.h"

void InstallStreamedBundleDownloads()
{
    SetWWWBundleDownloadFactory(&MakeStreamedBundleDownload);
}

AssetBundle* AssetBundleFromWWW(WWW* www)
{
    if (www == nullptr || !www->EnsureDataAvailable())
        return nullptr;
    www->WaitUntilDone();
    // The kind is what makes the static_cast valid. A cached request finds its bundle itself and
    // comes back here with its inner download, if it has one.
    if (www->GetKind() == WWW::kCachedRequest)
        return static_cast<WWWCached*>(www)->GetAssetBundle();
    IStreamedBundleDownload* download = www->GetBundleDownload();
    if (download == nullptr)
        return nullptr;
    StreamedBundleDownload* streamed = dynamic_cast<StreamedBundleDownload*>(download);
    if (streamed == nullptr)
        return nullptr;
    return ObjectCast<AssetBundle>(ResolveInstanceID(streamed->GetAssetBundle()));
}
