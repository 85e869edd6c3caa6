#pragma once
// The web side of streamed bundles: a web request hands the archive it
// receives to a streamed bundle download (Runtime/files/assetbundles), and the
// script property answers the bundle it became. Main thread.
class AssetBundle;
class WWW;

// Makes WWW hand archives to streamed bundle downloads.
void InstallStreamedBundleDownloads();
// The script property: the bundle of a finished request, or null.
AssetBundle* AssetBundleFromWWW(WWW* www);
