#include "Runtime/files/assetbundles/AssetBundleLoadFromAsyncOperation.h"

#include <cstdio>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/AssetBundleFileSystem.h"
#include "Runtime/files/assetbundles/ArchiveMountPath.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/assetbundles/BundleCacheHooks.h"
#include "Runtime/files/assetbundles/BundleTemporaryFolder.h"
#include "Runtime/files/assetbundles/UnloadAssetBundle.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileReader.h"

namespace
{
constexpr uint32_t kBundleLoadMountOptions = 256;
constexpr uint64_t kBundleLoadCrcPiece = 32768;
constexpr int32_t kBundleLoadScriptClassID = 114;
BundleTypeHashLookup s_BundleTypeHashLookup = nullptr;

core::string BundleLoadFormat(const char* format, const core::string& name, uint32_t a = 0, uint32_t b = 0,
                              bool withNumbers = false)
{
    char buffer[1024];
    if (withNumbers)
        std::snprintf(buffer, sizeof(buffer), format, a, b, name.c_str());
    else
        std::snprintf(buffer, sizeof(buffer), format, name.c_str());
    return core::string(buffer);
}
} // namespace

void SetBundleTypeHashLookup(BundleTypeHashLookup lookup)
{
    s_BundleTypeHashLookup = lookup;
}

BundleTypeHashLookup GetBundleTypeHashLookup()
{
    return s_BundleTypeHashLookup;
}

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(const core::string& bundleName)
    : m_BundleName(bundleName)
{
    AddRef();
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
    DeleteReader();
    if (!m_DataPath.empty())
    {
        // A cache folder goes back to the disk cache; any other is temporary.
        if (!m_DataPathIsCache)
            DeleteBundleTemporaryFolder(m_DataPath);
        else if (const BundleCacheHooks& hooks = GetBundleCacheHooks(); hooks.releaseInUse != nullptr)
            hooks.releaseInUse(m_DataPath);
    }
}

core::string AssetBundleLoadFromAsyncOperation::MessageForCode(int32_t code, const core::string& bundleName)
{
    const char* format = nullptr;
    switch (code)
    {
    case kResultNone:
        return core::string();
    case kResultCancelled:
        format = "Cancelled loading AssetBundle '%s'.";
        break;
    case kResultInvalidCrc:
        format = "AssetBundle '%s' has invalid crc!";
        break;
    case kResultCacheFailed:
        format = "Failed to initialize cache for the AssetBundle '%s'.";
        break;
    case kResultNotABundle:
        format = "The '%s' file is not a valid AssetBundle.";
        break;
    case kResultNoSerializedData:
        format = "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
        break;
    case kResultIncompatible:
        format = "The AssetBundle '%s' can't be loaded because it was not built with the right version or build "
                 "target.";
        break;
    case kResultAlreadyLoaded:
        format = "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already "
                 "loaded.";
        break;
    case kResultReadFailed:
        format = "Failed to read data for the AssetBundle '%s'.";
        break;
    case kResultDecompressFailed:
        format = "Failed to decompress data for the AssetBundle '%s'.";
        break;
    default:
        format = "The AssetBundle '%s' can't be loaded because of internal error.";
        break;
    }
    return BundleLoadFormat(format, bundleName);
}

bool AssetBundleLoadFromAsyncOperation::IsDone()
{
    if (GetResultCode() != kResultNone)
        return true;
    return PreloadManagerOperation::IsDone();
}

void AssetBundleLoadFromAsyncOperation::FinishOnMainThread()
{
    if (!IntegrateBundle())
        LogResult();
}

void AssetBundleLoadFromAsyncOperation::SetResult(int32_t code, const char* text)
{
    if (code == kResultNone)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_MessageLock);
    int32_t expected = kResultNone;
    if (!m_ResultCode.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    m_Message = text != nullptr ? core::string(text) : MessageForCode(code, m_BundleName);
}

core::string AssetBundleLoadFromAsyncOperation::GetMessage()
{
    std::lock_guard<std::recursive_mutex> lock(m_MessageLock);
    return m_Message;
}

void AssetBundleLoadFromAsyncOperation::LogResult()
{
    const int32_t code = GetResultCode();
    if (code == kResultNone || code == kResultCancelled)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_MessageLock);
    VELTO_LOG_ERROR("%s", m_Message.c_str());
}

void AssetBundleLoadFromAsyncOperation::DeleteReader()
{
    if (m_Reader != nullptr)
    {
        m_Reader->Release();
        m_Reader = nullptr;
    }
}

int32_t AssetBundleLoadFromAsyncOperation::OpenArchive(const core::string& path, uint64_t offset)
{
    DeleteReader();
    m_Reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    if (m_Reader->Open(path.c_str(), offset) != 0)
    {
        DeleteReader();
        return -1;
    }
    bool randomAccess = m_Reader->IsDirectoryKnown();
    for (const ArchiveBlockInfo& block : m_Reader->GetBlocks())
    {
        if (block.GetCompressionType() != 0 && block.IsStreamed())
            randomAccess = false;
    }
    if (!randomAccess)
    {
        m_Reader->ReleaseFile();
        DeleteReader();
        return 1;
    }
    if (!VerifyCrc())
    {
        m_Reader->ReleaseFile();
        DeleteReader();
        return -1;
    }
    uint64_t stored = 0;
    for (const ArchiveBlockInfo& block : m_Reader->GetBlocks())
        stored += block.compressedSize;
    m_StoredSize = stored;
    m_Reader->ReleaseFile();
    return 0;
}

bool AssetBundleLoadFromAsyncOperation::VerifyCrc()
{
    if (m_Reader == nullptr)
        return false;
    if (m_ExpectedCRC == 0)
        return true;
    const uint64_t total = m_Reader->GetTotalUncompressedSize();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.Resize(static_cast<size_t>(std::min<uint64_t>(total, kBundleLoadCrcPiece)));
    uint32_t crc = Crc32Begin();
    uint64_t position = 0;
    while (position < total)
    {
        const uint64_t piece = std::min<uint64_t>(total - position, kBundleLoadCrcPiece);
        uint64_t got = 0;
        if (!m_Reader->ReadAt(position, piece, buffer.data(), &got) || got == 0)
            break;
        crc = Crc32Update(crc, buffer.data(), static_cast<size_t>(got));
        position += got;
    }
    crc = Crc32End(crc);
    if (crc != m_ExpectedCRC)
    {
        SetResult(kResultInvalidCrc,
                  BundleLoadFormat("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                   m_BundleName, m_ExpectedCRC, crc, true)
                      .c_str());
        return false;
    }
    return true;
}

void AssetBundleLoadFromAsyncOperation::CloseAndUnmount(const dynamic_array<core::string>& paths)
{
    PersistentManager* manager = PersistentManagerInstance();
    for (const core::string& path : paths)
        manager->CloseFile(path, true);
    AssetBundleFileSystem::Instance()->UnmountReader(m_Reader);
}

bool AssetBundleLoadFromAsyncOperation::IntegrateBundle()
{
    if (GetResultCode() != kResultNone)
    {
        DeleteReader();
        return false;
    }
    if (m_Reader == nullptr)
        return false;
    PersistentManager* manager = PersistentManagerInstance();
    if (manager == nullptr || m_Reader->GetNodes().empty())
    {
        SetResult(kResultNoSerializedData);
        DeleteReader();
        return false;
    }

    const core::string firstName(m_Reader->GetNodes()[0].path);
    m_Reader->SetMountPrefix(ArchiveMountDirectory(firstName).c_str());
    const core::string base = ArchiveMountPath(firstName);
    dynamic_array<core::string> paths(kMemTempAlloc);
    for (const ArchiveNode& node : m_Reader->GetNodes())
    {
        if ((node.flags & 4) != 0)
            paths.PushBack(AppendPathComponent(base, core::string(node.path)));
    }
    if (paths.empty())
    {
        SetResult(kResultNoSerializedData);
        return false;
    }

    manager->Lock();
    for (const core::string& path : paths)
    {
        if (manager->IsFileOpen(path))
        {
            manager->Unlock();
            SetResult(kResultAlreadyLoaded);
            return false;
        }
    }
    AssetBundleFileSystem::Instance()->MountReader(m_Reader);
    for (const core::string& path : paths)
    {
        if (!manager->MountSerializedFile(path, path, kBundleLoadMountOptions, 0, -1))
        {
            manager->Unlock();
            SetResult(kResultIncompatible);
            CloseAndUnmount(paths);
            return false;
        }
    }
    if (m_CompatibilityChecks)
    {
        for (const core::string& path : paths)
        {
            const core::string problem = CheckCompatibility(path);
            if (!problem.empty())
            {
                manager->Unlock();
                SetResult(kResultIncompatible, problem.c_str());
                CloseAndUnmount(paths);
                return false;
            }
        }
    }
    manager->Unlock();
    return MakeBundle(paths);
}

core::string AssetBundleLoadFromAsyncOperation::CheckCompatibility(const core::string& path)
{
    SerializedFileReader* file = PersistentManagerInstance()->SerializedFileForPath(path);
    dynamic_array<SerializedTypeHashInfo> types(kMemTempAlloc);
    if (file == nullptr || !file->ListTreelessTypes(types))
        return core::string();
    for (const SerializedTypeHashInfo& type : types)
    {
        uint32_t expected[4] = {0, 0, 0, 0};
        if (s_BundleTypeHashLookup != nullptr)
            s_BundleTypeHashLookup(type, expected);
        if (std::memcmp(expected, type.typeHash, sizeof(expected)) == 0)
            continue;
        return BundleLoadFormat(type.classID == kBundleLoadScriptClassID
                                    ? "The AssetBundle '%s' could not be loaded because it references scripts that are "
                                      "not compatible with the currently loaded ones. Rebuild the AssetBundle to fix "
                                      "this error."
                                    : "The AssetBundle '%s' could not be loaded because it contains run-time classes "
                                      "of incompatible version. Rebuild the AssetBundle to fix this error.",
                                m_BundleName);
    }
    return core::string();
}

bool AssetBundleLoadFromAsyncOperation::MakeBundle(const dynamic_array<core::string>& paths)
{
    PersistentManager* manager = PersistentManagerInstance();
    const core::string& first = paths[0];
    AssetBundle* bundle = nullptr;
    for (int64_t pathID : {int64_t(1), int64_t(2)})
    {
        if (manager->ClassOfObjectAtPath(first, pathID) != AssetBundle::GetClassInfoStatic())
            continue;
        const InstanceID id = manager->InstanceIDForPath(first, pathID);
        bundle = ObjectCast<AssetBundle>(ResolveInstanceID(id));
        break;
    }
    if (bundle == nullptr)
    {
        bundle = static_cast<AssetBundle*>(
            Object::Produce(AssetBundle::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (bundle == nullptr)
        {
            // No bundle class in this program (or no ID left): the files were
            // mounted for nothing, so they and the archive go again.
            SetResult(kResultIncompatible);
            CloseAndUnmount(paths);
            DeleteReader();
            return false;
        }
        bundle->m_RuntimeCompatibility = 0;
    }
    bundle->SetArchive(m_Reader);
    m_Reader = nullptr;
    bundle->SetDataFolder(m_DataPath, m_DataPathIsCache);
    m_DataPath = core::string();
    m_DataPathIsCache = false;

    if (m_CompatibilityChecks && bundle->m_RuntimeCompatibility == 0)
    {
        SetResult(kResultIncompatible,
                  BundleLoadFormat("The AssetBundle '%s' could not be loaded because it is not compatible with this "
                                   "newer version of the Velto runtime. Rebuild the AssetBundle to fix this error.",
                                   m_BundleName)
                      .c_str());
        UnloadAssetBundle(bundle, true);
        return false;
    }
    AssetBundleManagerInstance().RegisterBundle(*bundle);
    m_BundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    return true;
}
