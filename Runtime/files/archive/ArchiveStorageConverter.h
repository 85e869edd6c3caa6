#pragma once
// ArchiveStorageConverter: turns an archive that arrives as a byte stream (a
// download) into an archive file on disk while the bytes are still arriving.
// Received bytes are buffered in a ring of memory blocks; as soon as the header
// and directory can be parsed the listener is told and chooses the output.
// Then the stream is either copied unchanged (the archive already has the
// wanted compression) or decoded through an ArchiveStorageReader and re-encoded
// through an ArchiveWriter.
//
// Threading: with the worker thread, the feeding thread only writes into the
// ring and the worker parses, reads and writes the output; the ring's blocking
// reads and bounded writes synchronise the two. Without it, every step runs
// inside Feed on the feeding thread, on the bytes received so far. Progress,
// ArchiveSize, Nodes and ExpectedOutputSize may be read from any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/files/archive/ArchiveFormat.h"
#include "Runtime/files/archive/LegacyDirectoryScanner.h"

class ArchiveStorageConverter;
class ArchiveStorageReader;
class ArchiveWriter;
class FileAccessor;
class IFile;
class RingBufferMemoryFileData;

class IArchiveStorageConverterListener
{
public:
    // The header and blocks are known; choose the output here (OpenOutput).
    // False aborts the conversion.
    virtual bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    // The reader's directory is complete. False aborts the conversion.
    virtual bool OnDirectoryRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;

protected:
    ~IArchiveStorageConverterListener() = default;
};

class ArchiveStorageConverter
{
public:
    enum StepResult : int
    {
        kStepFailed = -1,
        kStepDone = 0,
        kStepNeedsBytes = 1,
    };

    // listener may be null (nothing is then converted). useWorkerThread is fixed
    // for the converter's life.
    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool useWorkerThread);
    // Stops the worker, closes an unfinished output without completing it.
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0 accepted (without the worker: the step result, 1 while bytes are
    // missing), -1 failure. With the worker a failed step makes every later Feed
    // answer -1.
    int Feed(const void* bytes, uint64_t size);
    // Called by the listener from OnHeaderRead. chunkSize is the block size of a
    // re-encoded archive.
    bool OpenOutput(const char* path, int targetCompression, uint32_t chunkSize);
    // After the last Feed; false when the conversion is incomplete or failed.
    // crc: the writer's CRC (0 when the stream was copied).
    bool Finish(uint32_t* crc);

    float Progress() const;
    uint64_t ArchiveSize() const;
    // The reader's nodes once its directory is known; else null.
    const ArchiveNodeArray* Nodes() const;
    uint64_t ExpectedOutputSize() const;
    void SetWorkerPriority(int32_t level);

    bool IsCopying() const { return m_CopyOutput != nullptr; }
    bool IsReencoding() const { return m_Writer != nullptr; }

private:
    static void* WorkerEntry(void* userData);

    int Step();
    // Tells the listener once the reader's directory is known; false when it
    // aborts the conversion.
    bool NotifyDirectoryIfKnown();
    int ParseHeader();
    int ScanRawDirectory();
    int CopyStep();
    int ReencodeStep();
    void ReleaseConsumed();

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_Ring; // kept alive by m_Stream's reference
    std::atomic<uint64_t> m_Received;
    uint64_t m_Consumed;
    IFile* m_Stream;
    ArchiveStorageReader* m_Reader;
    uint64_t m_HeaderBytesNeeded;
    uint64_t m_HeaderRetrySize;         // a cut header is parsed again from this many bytes on
    std::atomic<bool> m_StreamComplete; // Finish was called: no more bytes will come
    // A "VeltoRaw" stream's directory, scanned as it arrives: the stream
    // position up to which it has been scanned.
    LegacyDirectoryScanner m_RawDirectoryScanner;
    bool m_RawDirectoryPending;
    uint64_t m_RawDirectoryScanned;
    bool m_OverlongReported;
    ArchiveHeader m_SourceHeader;
    std::atomic<uint64_t> m_Converted;
    std::atomic<uint64_t> m_Total;
    std::atomic<bool> m_HeaderParsed;
    bool m_DirectoryNotified;
    FileAccessor* m_CopyOutput;
    ArchiveWriter* m_Writer;
    dynamic_array<uint8_t> m_Buffer;
    uint32_t m_ChunkSize;
    EngineThread m_Worker;
    bool m_WorkerStarted;
    bool m_UseWorkerThread;
    // A worker step failed, or (without worker) the received stream lost bytes:
    // every later Feed and the Finish fail.
    std::atomic<bool> m_WorkerFailed;
};
