#include "Runtime/files/assetbundles/AssetBundleLoadFromStreamAsyncOperation.h"

#include <cstdio>

#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/BundleTemporaryFolder.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"

namespace
{
constexpr uint32_t kBundleStreamChunkSize = 0x20000;
constexpr int kBundleStreamFolderAttempts = 100;
constexpr int32_t kBundleStreamLockExclusive = 2;
}

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(const core::string& bundleName)
    : AssetBundleLoadFromAsyncOperation(bundleName)
{
}

AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    // Stops the converter's thread and closes its output before the base
    // class deletes the folder.
    delete m_Converter;
    m_Converter = nullptr;
    if (m_LockFile.IsOpen())
        m_LockFile.Close();
}

float AssetBundleLoadFromStreamAsyncOperation::GetProgress()
{
    if (GetBundleInstanceID() != 0)
        return 1.0f;
    return 0.9f * m_StreamProgress + 0.1f * PreloadManagerOperation::GetProgress();
}

void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int32_t priority)
{
    PreloadManagerOperation::SetPriority(priority);
    if (m_Converter != nullptr)
        m_Converter->SetWorkerPriority(priority);
}

bool AssetBundleLoadFromStreamAsyncOperation::FeedData(const void* data, size_t size)
{
    if (GetResultCode() != kResultNone || m_Reader != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        m_Converter = new ArchiveStorageConverter(this, m_ThreadedConversion);
        m_Converter->SetWorkerPriority(GetPriority());
    }
    if (size != 0 && m_Converter->Feed(data, size) < 0)
    {
        SetResult(kResultDecompressFailed);
        return false;
    }
    m_StreamProgress = m_Converter->Progress();
    // Without a thread the directory check runs inside Feed.
    return GetResultCode() == kResultNone;
}

uint64_t AssetBundleLoadFromStreamAsyncOperation::GetExpectedArchiveSize()
{
    return m_Converter != nullptr ? m_Converter->ArchiveSize() : 0;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareTemporaryFolder()
{
    m_CacheFolderName = core::string();
    FileSystemInstance()->AcquireMemoryFileSystem();
    core::string name("VeltoAssetBundle");
    if (m_Converter != nullptr)
    {
        const ArchiveNodeArray* nodes = m_Converter->Nodes();
        if (nodes != nullptr && !nodes->empty())
            name = MakeSafeBundleFolderName(core::string((*nodes)[0].path));
    }
    const core::string folder =
        CreateTemporaryCacheDirectory(AppendPathComponent(core::string("mem:/"), name), kBundleStreamFolderAttempts);
    if (folder.empty())
    {
        FileSystemInstance()->ReleaseMemoryFileSystem();
        return false;
    }
    SetDataPath(folder, false);
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    if (!PrepareTemporaryFolder())
    {
        SetResult(kResultCacheFailed);
        return false;
    }
    ApplyFileAttributes(m_DataPath, 3, 3);
    if (!m_LockFile.Open(AppendPathComponent(m_DataPath, core::string("__lock")), 1, 1))
    {
        SetResult(kResultCacheFailed);
        return false;
    }
    m_LockFile.Lock(kBundleStreamLockExclusive);
    const core::string dataFile = AppendPathComponent(m_DataPath, core::string("__data"));
    if (!converter.OpenOutput(dataFile.c_str(), kCompressionLz4, kBundleStreamChunkSize))
    {
        SetResult(kResultDecompressFailed);
        return false;
    }
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader& reader)
{
    for (const ArchiveNode& node : reader.GetNodes())
    {
        if ((node.flags & 4) != 0)
            return true;
    }
    SetResult(kResultNotABundle);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishConversion()
{
    uint32_t crc = 0;
    const bool finished = m_Converter->Finish(&crc);
    delete m_Converter;
    m_Converter = nullptr;
    if (!finished || m_DataPath.empty())
        return false;
    const core::string dataFile = AppendPathComponent(m_DataPath, core::string("__data"));
    if (m_ExpectedCRC != 0)
    {
        if (crc == 0)
        {
            if (OpenArchive(dataFile, 0) != 0)
                return false;
            DeleteReader();
        }
        else if (crc != m_ExpectedCRC)
        {
            char text[512];
            std::snprintf(text, sizeof(text),
                          "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                          m_ExpectedCRC, crc, GetBundleName().c_str());
            SetResult(kResultInvalidCrc, text);
            return false;
        }
        m_ExpectedCRC = 0;
    }
    if (m_LockFile.IsOpen())
        m_LockFile.Close();
    return OpenArchive(dataFile, 0) == 0;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishStream()
{
    if (GetResultCode() != kResultNone || m_Reader != nullptr)
        return false;
    // With a converter thread the folder is chosen on that thread: only the
    // finished conversion tells whether there is one.
    if (m_Converter == nullptr || !FinishConversion())
    {
        SetResult(kResultDecompressFailed);
        return false;
    }
    m_StreamProgress = 1.0f;
    return true;
}
