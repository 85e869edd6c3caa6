#pragma once
// AssetBundleLoadFromAsyncOperation: turns an opened bundle archive into a live
// AssetBundle. It opens the archive (optionally checking its CRC), mounts it so
// that its files get paths under "archive:/", mounts every serialized file of
// the archive in the persistent manager, finds or makes the bundle object, hands
// it the archive and registers it. Subclasses feed it streamed or cached data.
//
// References: a new operation holds two (its maker's and the one the preload
// queue or the download drops); each holder calls Release.
//
// Threading: SetResult and GetMessage are safe from any thread (the code is
// written once, the text under its lock); IntegrateBundle runs on the main
// thread. The bundle's instance ID is published after the bundle is registered.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/files/loading/PreloadManagerOperation.h"
#include "Runtime/objects/BaseObject.h"

class ArchiveStorageReader;
struct SerializedTypeHashInfo;

// The build's expected layout hash of a stored type (a script's for script
// components, else the class's), filled by the build settings. Without a lookup,
// or for an unknown entry, the hash is zero.
using BundleTypeHashLookup = void (*)(const SerializedTypeHashInfo& type, uint32_t outHash[4]);
void SetBundleTypeHashLookup(BundleTypeHashLookup lookup);
BundleTypeHashLookup GetBundleTypeHashLookup();

class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation
{
public:
    enum ResultCode : int32_t
    {
        kResultNone = 0,
        kResultCancelled = 1,
        kResultInvalidCrc = 2,
        kResultCacheFailed = 3,
        kResultNotABundle = 4,
        kResultNoSerializedData = 5,
        kResultIncompatible = 6,
        kResultAlreadyLoaded = 7,
        kResultReadFailed = 8,
        kResultDecompressFailed = 9,
    };

    explicit AssetBundleLoadFromAsyncOperation(const core::string& bundleName);

    bool IsDone() override;
    void RunOnLoadingThread() override {}
    void FinishOnMainThread() override;

    // Keeps only the first non-zero code; without text the code's own message.
    void SetResult(int32_t code, const char* text = nullptr);
    int32_t GetResultCode() const { return m_ResultCode.load(std::memory_order_acquire); }
    core::string GetMessage();
    // Logs the message as an error unless the code is 0 or 1.
    void LogResult();

    // 0 on success, 1 for an archive form that cannot be read at random (legacy
    // or streamed blocks), -1 on failure (the CRC check sets its code).
    int32_t OpenArchive(const core::string& path, uint64_t offset);
    bool VerifyCrc();
    // Main thread: mounts, loads and checks the archive's files and makes and
    // registers the bundle. Nothing of a failed attempt stays mounted or open.
    bool IntegrateBundle();

    InstanceID GetBundleInstanceID() const { return m_BundleInstanceID.load(std::memory_order_acquire); }
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    void SetCompatibilityChecks(bool on) { m_CompatibilityChecks = on; }
    uint64_t GetStoredSize() const { return m_StoredSize; }
    const core::string& GetBundleName() const { return m_BundleName; }
    const core::string& GetDataPath() const { return m_DataPath; }
    bool HasReader() const { return m_Reader != nullptr; }

    // The table message of a code, formatted with the bundle name.
    static core::string MessageForCode(int32_t code, const core::string& bundleName);

protected:
    ~AssetBundleLoadFromAsyncOperation() override;

    void DeleteReader();
    void SetDataPath(const core::string& path, bool isCacheFolder)
    {
        m_DataPath = path;
        m_DataPathIsCache = isCacheFolder;
    }

    core::string m_DataPath;
    bool m_DataPathIsCache = false;
    ArchiveStorageReader* m_Reader = nullptr;
    std::atomic<InstanceID> m_BundleInstanceID{0};
    uint32_t m_ExpectedCRC = 0;
    uint64_t m_StoredSize = 0;

private:
    bool MakeBundle(const dynamic_array<core::string>& paths);
    // Empty when the file's stored layouts match the build's; else the message.
    core::string CheckCompatibility(const core::string& path);
    void CloseAndUnmount(const dynamic_array<core::string>& paths);

    std::atomic<int32_t> m_ResultCode{0};
    core::string m_Message;
    std::recursive_mutex m_MessageLock;
    core::string m_BundleName;
    bool m_CompatibilityChecks = true;
};
