#include "Runtime/files/archive/ArchiveStorageConverter.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/archive/ArchiveReceivedStream.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/files/vfs/RingBufferMemoryFileData.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr uint64_t kHeaderProbeBytes = 12;
constexpr uint64_t kCopyBufferSize = 65536;
constexpr uint32_t kReencodeLevel = 1;
// Pause of the worker between steps that found nothing to do.
constexpr double kWorkerIdleSeconds = 0.001;

} // namespace

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool useWorkerThread)
    : m_Listener(listener)
    , m_Ring(nullptr)
    , m_Received(0)
    , m_Consumed(0)
    , m_Stream(nullptr)
    , m_Reader(nullptr)
    , m_HeaderBytesNeeded(0)
    , m_HeaderRetrySize(0)
    , m_StreamComplete(false)
    , m_RawDirectoryPending(false)
    , m_RawDirectoryScanned(0)
    , m_OverlongReported(false)
    , m_Converted(0)
    , m_Total(0)
    , m_HeaderParsed(false)
    , m_DirectoryNotified(false)
    , m_CopyOutput(nullptr)
    , m_Writer(nullptr)
    , m_Buffer(kMemFile)
    , m_ChunkSize(0)
    , m_WorkerStarted(false)
    , m_UseWorkerThread(useWorkerThread)
    , m_WorkerFailed(false)
{
    m_Ring = VELTO_NEW(RingBufferMemoryFileData, kMemFile, kMemFile);
    if (useWorkerThread)
    {
        m_Stream = VELTO_NEW(MemoryFile, kMemFile, kMemFile, m_Ring, kFileModeRead);
    }
    else
    {
        // Nothing else feeds the ring while a step reads it: a read waiting for
        // data would wait forever.
        m_Ring->SetWaitMode(false);
        m_Stream = VELTO_NEW(ArchiveReceivedStream, kMemFile, m_Ring);
    }
    m_Ring->Release(); // the stream holds the ring now
    m_Worker.SetName("ArchiveConvert");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    m_Ring->SetWaitMode(false);
    if (m_WorkerStarted)
        m_Worker.Join(true);
    if (m_CopyOutput != nullptr)
        VELTO_DELETE(m_CopyOutput, kMemFile);
    if (m_Writer != nullptr)
        VELTO_DELETE(m_Writer, kMemFile);
    if (m_Reader != nullptr)
    {
        m_Reader->ReleaseFile();
        m_Reader->Release();
    }
    VELTO_DELETE(m_Stream, kMemFile);
}

int ArchiveStorageConverter::Feed(const void* bytes, uint64_t size)
{
    if (m_WorkerFailed.load())
        return kStepFailed;
    const uint64_t taken = m_Ring->Write(m_Received.load(), size, bytes);
    if (taken < size)
        return kStepFailed;
    m_Received.fetch_add(size);
    if (!m_UseWorkerThread)
    {
        if (!static_cast<ArchiveReceivedStream*>(m_Stream)->Append(static_cast<const uint8_t*>(bytes), size))
        {
            // The stream has lost bytes: nothing later may be read from it.
            VELTO_LOG_ERROR("Out of memory while receiving an archive stream (%llu bytes received)",
                            static_cast<unsigned long long>(m_Received.load()));
            m_WorkerFailed.store(true);
            return kStepFailed;
        }
        return Step();
    }
    if (m_WorkerFailed.load())
        return kStepFailed;
    if (!m_WorkerStarted)
    {
        m_WorkerStarted = true;
        m_Worker.Start(&WorkerEntry, this, 0, -1);
    }
    return kStepDone;
}

void* ArchiveStorageConverter::WorkerEntry(void* userData)
{
    ArchiveStorageConverter& converter = *static_cast<ArchiveStorageConverter*>(userData);
    while (!converter.m_Worker.IsStopRequested())
    {
        if (converter.Step() == kStepFailed)
        {
            converter.m_WorkerFailed.store(true);
            // A feeding thread waiting for room goes on, and finds the failure.
            converter.m_Ring->SetWaitMode(false);
            converter.m_Ring->ReleaseBefore(UINT64_MAX);
            break;
        }
        SleepSeconds(kWorkerIdleSeconds);
    }
    return nullptr;
}

int ArchiveStorageConverter::Step()
{
    if (!m_HeaderParsed.load())
    {
        const int result = ParseHeader();
        if (result != kStepDone)
            return result;
        if (m_Listener == nullptr || !m_Listener->OnHeaderRead(*this, *m_Reader))
            return kStepFailed;
    }
    if (!NotifyDirectoryIfKnown())
        return kStepFailed;
    int result = kStepFailed;
    if (m_CopyOutput != nullptr)
        result = CopyStep();
    else if (m_Writer != nullptr)
        result = ReencodeStep();
    // A directory inside the compressed stream becomes known during the reads
    // above; the last step of a conversion must still tell the listener.
    if (result != kStepFailed && !NotifyDirectoryIfKnown())
        return kStepFailed;
    return result;
}

bool ArchiveStorageConverter::NotifyDirectoryIfKnown()
{
    if (m_DirectoryNotified || !m_Reader->IsDirectoryKnown())
        return true;
    m_DirectoryNotified = true;
    return m_Listener != nullptr && m_Listener->OnDirectoryRead(*this, *m_Reader);
}

int ArchiveStorageConverter::ParseHeader()
{
    while (m_HeaderBytesNeeded == 0)
    {
        // Any signature is decided within 13 bytes. A header that was cut short
        // is parsed again only once a quarter more bytes arrived: its strings
        // may be long, and parsing them again on every small feed would cost
        // the square of their length.
        const uint64_t available = m_Stream->Size();
        if (available <= kHeaderProbeBytes || (available < m_HeaderRetrySize && !m_StreamComplete))
            return kStepNeedsBytes;
        ArchiveHeader header;
        ArchiveBlockArray blocks(kMemTempAlloc);
        FileEntry entry = MakeFileEntryForFile(kMemTempAlloc, m_Stream, false);
        FileAccessor accessor;
        if (!accessor.Open(entry, kFileModeRead, 0) || !accessor.Seek(0, kSeekFromStart))
            return kStepNeedsBytes;
        if (ReadArchiveSignature(accessor, header) != kArchiveReadOk)
            return kStepFailed;
        const int result = header.IsLegacyStream() ? ReadLegacyWebHeader(accessor, header, blocks)
                                                   : ReadArchiveHeader(accessor, header);
        accessor.Close();
        if (result == kArchiveReadFailure)
            m_HeaderRetrySize = available + available / 4 + 1;
        if (result != kArchiveReadOk)
            return result;
        m_HeaderBytesNeeded = HeaderBytesNeeded(header);
        if (m_HeaderBytesNeeded == 0)
            return kStepNeedsBytes;
        m_RawDirectoryPending = header.signature == kArchiveSignatureRaw;
        m_RawDirectoryScanned = m_HeaderBytesNeeded;
    }
    if (m_RawDirectoryPending)
    {
        // The reader parses a "VeltoRaw" directory at open, so it is opened only
        // once the whole directory is here. Its end is found by scanning each
        // new byte once: parsing the directory again on every feed would cost
        // the square of its size.
        const int scan = ScanRawDirectory();
        if (scan != kStepDone)
            return scan;
        m_RawDirectoryPending = false;
        m_HeaderBytesNeeded = m_RawDirectoryScanned;
    }
    if (m_Stream->Size() < m_HeaderBytesNeeded)
        return kStepNeedsBytes;

    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    reader->SetStreamGrows(true);
    FileEntry entry = MakeFileEntryForFile(kMemFile, m_Stream, false);
    const int result = reader->OpenEntry(entry, 0);
    if (result != kArchiveReadOk)
    {
        reader->Release();
        // Every byte the header names is here: bytes that still do not read
        // are damaged, and more bytes will not mend them. Opening (and decoding
        // the blocks info) again on every feed would only cost time.
        return result == kArchiveReadFailure ? kStepFailed : result;
    }
    m_Reader = reader;
    m_SourceHeader = reader->GetHeader();
    m_Consumed = m_Stream->Position();
    m_Converted.store(0);
    m_Total.store(reader->GetTotalUncompressedSize());
    m_HeaderParsed.store(true);
    return kStepDone;
}

int ArchiveStorageConverter::ScanRawDirectory()
{
    uint8_t chunk[4096];
    while (m_RawDirectoryScanner.GetState() == LegacyDirectoryScanner::kNeedsBytes)
    {
        uint64_t read = 0;
        if (!m_Stream->ReadAt(m_RawDirectoryScanned, sizeof(chunk), chunk, &read))
            return kStepFailed;
        if (read == 0)
            return kStepNeedsBytes;
        const uint64_t before = m_RawDirectoryScanner.ScannedBytes();
        m_RawDirectoryScanner.Feed(chunk, static_cast<size_t>(read));
        m_RawDirectoryScanned += m_RawDirectoryScanner.ScannedBytes() - before;
    }
    // A damaged directory is left to the reader, which reports it.
    return kStepDone;
}

void ArchiveStorageConverter::ReleaseConsumed()
{
    m_Ring->ReleaseBefore(m_Consumed);
}

int ArchiveStorageConverter::CopyStep()
{
    // A copy ends at the size the header records; bytes beyond it would be cut
    // off the output, which must then not pass for the whole archive.
    const uint64_t received = m_Received.load();
    if (received > m_Total.load())
    {
        if (!m_OverlongReported)
            VELTO_LOG_ERROR("Archive stream is longer than its header says: %llu bytes received, %llu expected",
                            static_cast<unsigned long long>(received), static_cast<unsigned long long>(m_Total.load()));
        m_OverlongReported = true;
        return kStepFailed;
    }
    m_Buffer.Resize(kCopyBufferSize);
    while (m_Converted.load() < m_Total.load())
    {
        const uint64_t converted = m_Converted.load();
        const uint64_t left = m_Total.load() - converted;
        const uint64_t wanted = left < kCopyBufferSize ? left : kCopyBufferSize;
        uint64_t read = 0;
        if (!m_Stream->ReadAt(converted, wanted, m_Buffer.data(), &read))
            return kStepFailed;
        if (read == 0)
            return kStepNeedsBytes;
        uint64_t written = 0;
        if (!m_CopyOutput->Write(read, m_Buffer.data(), &written) || written != read)
            return kStepFailed;
        m_Converted.store(converted + read);
        m_Consumed = converted + read;
        ReleaseConsumed();
    }
    return kStepDone;
}

int ArchiveStorageConverter::ReencodeStep()
{
    m_Buffer.Resize(m_ChunkSize);
    while (m_Converted.load() < m_Total.load())
    {
        const uint64_t converted = m_Converted.load();
        const uint64_t left = m_Total.load() - converted;
        const uint64_t wanted = left < m_ChunkSize ? left : m_ChunkSize;
        uint64_t read = 0;
        if (!m_Reader->ReadAt(converted, wanted, m_Buffer.data(), &read))
            return kStepFailed;
        if (read == 0)
            return kStepNeedsBytes;
        if (!m_Writer->AddData(m_Buffer.data(), read))
            return kStepFailed;
        m_Converted.store(converted + read);
        // How far the reader has pulled from the stream.
        m_Consumed = m_Stream->Position();
        ReleaseConsumed();
    }
    return kStepDone;
}

bool ArchiveStorageConverter::OpenOutput(const char* path, int targetCompression, uint32_t chunkSize)
{
    if (m_CopyOutput != nullptr || m_Writer != nullptr || m_Reader == nullptr)
        return false;
    bool reencode = m_Reader->HasStreamedCompressedBlock();
    for (const ArchiveBlockInfo& block : m_Reader->GetBlocks())
    {
        int type = block.GetCompressionType();
        if (targetCompression == kCompressionLz4 && type == kCompressionLz4HC)
            type = kCompressionLz4;
        if (type != targetCompression)
            reencode = true;
    }
    // A copy ends at the source's recorded size; a source that records none (the
    // oldest legacy headers) is re-encoded instead of copied as nothing.
    if (m_SourceHeader.totalSize == 0)
        reencode = true;

    if (reencode)
    {
        if (chunkSize == 0)
            return false;
        m_ChunkSize = chunkSize;
        ArchiveWriter* writer = VELTO_NEW(ArchiveWriter, kMemFile);
        const bool streamed = targetCompression == kCompressionNone;
        if (!writer->Begin(path, false) ||
            !writer->BeginBlock(streamed, targetCompression, kReencodeLevel, streamed ? 0xFFFFFFFFu : chunkSize))
        {
            VELTO_DELETE(writer, kMemFile);
            return false;
        }
        m_Writer = writer;
        if (m_UseWorkerThread)
        {
            const uint64_t blockSize = RingBufferMemoryFileData::kBlockSize;
            const uint64_t readChunk = 3ull * m_Reader->GetMaxReadChunk();
            const uint64_t working = readChunk > chunkSize ? readChunk : chunkSize;
            m_Ring->SetMaxBlocks((blockSize != 0 ? working * 2 / blockSize : 0) + 2);
            m_Ring->SetUnlimited(false);
        }
        return true;
    }

    FileAccessor* output = VELTO_NEW(FileAccessor, kMemFile);
    if (!output->OpenPath(path, kFileModeWrite, 0))
    {
        VELTO_DELETE(output, kMemFile);
        VELTO_LOG_ERROR("Unable to open archive file for writing: '%s'", path);
        return false;
    }
    m_CopyOutput = output;
    m_Total.store(m_SourceHeader.totalSize);
    return true;
}

bool ArchiveStorageConverter::Finish(uint32_t* crc)
{
    m_Ring->FinishWriting();
    m_Ring->SetWaitMode(false);
    m_StreamComplete = true;
    if (m_WorkerStarted)
    {
        m_Worker.Join(true);
        m_WorkerStarted = false;
    }
    if (m_WorkerFailed.load() || Step() != kStepDone)
        return false;
    if (m_CopyOutput != nullptr)
    {
        const bool closed = m_CopyOutput->Close();
        VELTO_DELETE(m_CopyOutput, kMemFile);
        m_CopyOutput = nullptr;
        if (!closed)
        {
            VELTO_LOG_ERROR("Failed to close archive file after conversion");
            return false;
        }
        if (crc != nullptr)
            *crc = 0;
        return true;
    }
    if (m_Writer == nullptr || !m_Reader->IsDirectoryKnown())
        return false;
    for (const ArchiveNode& node : m_Reader->GetNodes())
    {
        if (!m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size))
            return false;
    }
    return m_Writer->Finish(crc);
}

float ArchiveStorageConverter::Progress() const
{
    const uint64_t total = m_Total.load();
    if (!m_HeaderParsed.load() || total == 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(m_Converted.load()) / static_cast<double>(total));
}

uint64_t ArchiveStorageConverter::ArchiveSize() const
{
    return m_HeaderParsed.load() ? m_SourceHeader.totalSize : 0;
}

const ArchiveNodeArray* ArchiveStorageConverter::Nodes() const
{
    if (!m_HeaderParsed.load() || !m_Reader->IsDirectoryKnown())
        return nullptr;
    return &m_Reader->GetNodes();
}

uint64_t ArchiveStorageConverter::ExpectedOutputSize() const
{
    if (!m_HeaderParsed.load())
        return 0;
    const ArchiveNodeArray* nodes = Nodes();
    const ArchiveNodeArray none(kMemTempAlloc);
    return m_Total.load() + ArchiveHeaderSize(m_SourceHeader) +
           BlocksInfoRecordSize(m_Reader->GetBlocks().size(), nodes != nullptr ? *nodes : none);
}

void ArchiveStorageConverter::SetWorkerPriority(int32_t level)
{
    m_Worker.SetPriorityLevel(level);
}
