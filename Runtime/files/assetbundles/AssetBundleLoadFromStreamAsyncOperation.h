#pragma once
// AssetBundleLoadFromStreamAsyncOperation: receives a bundle archive as a byte
// stream and has the archive converter rewrite it, as it arrives, into a
// "__data" file that can be read at random. The file lives in a temporary
// "mem:/" folder named after the archive's first node. When the stream ends the
// CRC is checked and the archive opened; the base class makes the bundle.
//
// Threading: FeedData and FinishStream run on the thread that receives the
// data; with threaded conversion the converter's callbacks run on its thread.
#include <atomic>
#include <cstdint>

#include "Runtime/files/archive/ArchiveStorageConverter.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/files/vfs/File.h"

class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation,
                                                public IArchiveStorageConverterListener
{
public:
    explicit AssetBundleLoadFromStreamAsyncOperation(const core::string& bundleName);

    float GetProgress() override;
    void SetPriority(int32_t priority) override;

    // False once a result is set or the archive is open, or when the converter
    // refuses the piece.
    bool FeedData(const void* data, size_t size);
    // After the last piece: finishes the conversion, checks the CRC and opens the
    // archive.
    bool FinishStream();
    uint64_t GetExpectedArchiveSize();
    void SetThreadedConversion(bool threaded) { m_ThreadedConversion = threaded; }
    // Empty: not cached. Kept for the disk cache; this runtime has none yet.
    const core::string& GetCacheFolderName() const { return m_CacheFolderName; }

    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
    bool OnDirectoryRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

protected:
    ~AssetBundleLoadFromStreamAsyncOperation() override;

private:
    bool PrepareTemporaryFolder();
    bool FinishConversion();

    ArchiveStorageConverter* m_Converter = nullptr;
    std::atomic<float> m_StreamProgress{0.0f}; // written while feeding, read by the main thread
    File m_LockFile;
    core::string m_CacheFolderName;
    bool m_ThreadedConversion = false;
};
