/*
 * Holds the events of one session and mirrors them to a folder under archiveRoot: "e" has one
 * event per line, "s" the header text, "g" the group text, and "d" is an empty marker. SaveAll
 * names and creates the folder, SaveEvents rewrites "e" alone, and Load rebuilds a container from
 * a folder. The batch writers assemble request bodies from the leading events without removing
 * them; RemoveFirst does that. The dirty flags tell what still has to be saved. The container
 * takes no lock of its own, so its callers must not use it from two threads at once.
 */
#include "Runtime/analytics/SessionContainer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/analytics/CloudClock.h"
#include "Runtime/core/Hashing/XxHash32.h"
#include "Runtime/core/Strings/ChunkedStringBuilder.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Utilities/AtomicFileWrite.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/memory/MemoryManager.h"

namespace VeltoEngine::CloudWebService
{
namespace
{
// Incremented by the worker threads of every handler at once: two sessions
// stamped in the same second must still get different ids.
std::atomic<uint16_t> s_SessionCounter{0};

// Excludes the archive from device backups on platforms that have them.
constexpr uint32_t kArchiveFileAttributes = 10;
constexpr unsigned kArchiveFileMode = 0644;

bool WriteArchiveFile(const core::string& path, const char* data, size_t size)
{
    const bool written = WriteFileAtomically(path.c_str(), data, size, kArchiveFileMode);
    if (written)
        ApplyFileAttributes(path, kArchiveFileAttributes, kArchiveFileAttributes);
    return written;
}

// The whole of a small file, bounded by the size it has when opened; false
// when it is missing or empty.
bool ReadArchiveText(const core::string& path, core::string& out)
{
    if (!FileExists(path))
        return false;
    const uint64_t size = GetFileSize(path);
    if (size == 0 || size == static_cast<uint64_t>(-1))
        return false;
    core::string text(kMemCloudService);
    text.Resize(static_cast<size_t>(size), false);
    // The size test catches a size that did not fit size_t or a Resize that fell short. The out
    // text is assigned only after a full read, so a failure leaves the caller's text as it was.
    if (text.size() != size || !ReadFileRange(path, text.MutableData(), 0, size))
        return false;
    out = text;
    return true;
}

// "(%u)" at the start of a line: the flags and where the text begins.
bool ParseFlagsPrefix(const char* line, size_t length, uint32_t& flags, size_t& textStart)
{
    // The shortest prefix is "(0)". For "(12){...}" the bracket closes at 3, the digits build 1
    // and then 12, and the text starts at 4.
    if (length < 3 || line[0] != '(')
        return false;
    const void* close = std::memchr(line, ')', length);
    if (close == nullptr)
        return false;
    const size_t closeAt = static_cast<size_t>(static_cast<const char*>(close) - line);
    if (closeAt < 2)
        return false;
    uint64_t value = 0;
    for (size_t i = 1; i < closeAt; ++i)
    {
        if (line[i] < '0' || line[i] > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(line[i] - '0');
        // Checked after each digit, so the 64-bit value cannot wrap: 4294967295 passes, 4294967296
        // does not. Load then treats the whole line as text.
        if (value > UINT32_MAX)
            return false;
    }
    flags = static_cast<uint32_t>(value);
    textStart = closeAt + 1;
    return true;
}

bool DeleteArchiveFile(const core::string& folderPath, const char* name, bool& locked)
{
    locked = false;
    const core::string path = AppendPathComponent(folderPath, core::string(name));
    if (!FileExists(path) || DeletePathIfExists(path.c_str(), false))
        return true;
    locked = IsPathLocked(path);
    // Spoiling the first byte keeps a file that will not go away from being
    // sent again as a whole session.
    if (std::FILE* file = std::fopen(path.c_str(), "r+b"))
    {
        // A first line "{...}" then loads as a blank line and a rest that lacks its opening brace,
        // which IsWellFormedEventText rejects. The mode "r+b" overwrites in place without
        // truncating.
        std::fputc('\n', file);
        std::fclose(file);
    }
    return DeletePathIfExists(path.c_str(), false);
}
} // namespace

SerializedEvent::SerializedEvent()
    : text(kMemCloudService)
    , url(kMemCloudService)
{
}

SerializedEvent* SerializedEvent::Create(const char* text, size_t length, uint32_t flags, uint32_t dispatchType,
                                         const char* url)
{
    SerializedEvent* event = VELTO_NEW(SerializedEvent, kMemCloudService);
    event->text.Assign(text, length);
    if (url != nullptr)
        event->url = url;
    event->flags = flags;
    event->dispatchType = dispatchType;
    return event;
}

void SerializedEvent::Release()
{
    // fetch_sub returns the value before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the deletion.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemCloudService);
}

SessionContainer::SessionContainer()
    : archiveRoot(kMemCloudService)
    , folderName(kMemCloudService)
    , groupText(kMemCloudService)
    , headerText(kMemCloudService)
{
}

SessionContainer::~SessionContainer()
{
    Reset();
}

void SessionContainer::Reset()
{
    folderName.clear();
    groupText.clear();
    headerText.clear();
    for (SerializedEvent* event : events)
        event->Release();
    events.clear();
    inUse = eventsDirty = headerDirty = heldByDispatcher = false;
    flushPending = false;
    sessionId = 0;
    sessionTime = 0;
    sessionCounter = 0;
}

void SessionContainer::StampSession()
{
    sessionTime = static_cast<uint32_t>(CloudNowSeconds());
    sessionCounter = s_SessionCounter.fetch_add(1, std::memory_order_relaxed);
    // The counter has at most 5 digits (65535), so multiplying by 100000 leaves it room and Load
    // can split the id again: second 1700000000 and counter 7 give 170000000000007. The widening
    // comes before the product, which would overflow 32 bits.
    sessionId = static_cast<uint64_t>(sessionTime) * 100000u + sessionCounter;
}

void SessionContainer::AddEvent(SerializedEvent* event)
{
    // The list takes its own reference; the caller keeps the one it has. An id of 0 means not
    // stamped yet, so the first event sets the session's time.
    event->AddRef();
    events.push_back(event);
    if (sessionId == 0)
        StampSession();
    eventsDirty = true;
}

void SessionContainer::RemoveFirst(size_t count)
{
    if (events.empty())
        return;
    const size_t removed = count < events.size() ? count : events.size();
    for (size_t i = 0; i < removed; ++i)
        events[i]->Release();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(removed));
    eventsDirty = true;
}

core::string SessionContainer::MakeFolderName(uint64_t id, const core::string& header)
{
    // At most 20 digits, a dot, 8 hex digits and the terminator, 30 in all. Load relies on the id
    // coming first, as strtoull stops at the dot.
    char name[64];
    std::snprintf(name, sizeof(name), "%llu.%08x", static_cast<unsigned long long>(id),
                  ComputeXxHash32(header.data(), header.size(), kFolderHashSeed));
    return core::string(name, kMemCloudService);
}

core::string SessionContainer::FolderPath(const core::string& folder) const
{
    return AppendPathComponent(archiveRoot, folder);
}

bool SessionContainer::WriteEventFile(const core::string& folderPath, bool* fileWritten) const
{
    ChunkedStringBuilder lines;
    for (const SerializedEvent* event : events)
    {
        // Flags of 0 are written without a prefix, which Load reads back as 0; flags of 3 give
        // "(3){...}". The longest prefix, "(4294967295)", takes 13 bytes with its terminator.
        if (event->flags != 0)
        {
            char prefix[16];
            std::snprintf(prefix, sizeof(prefix), "(%u)", event->flags);
            lines.Append(prefix);
        }
        lines.Append(event->text.data(), event->text.size());
        lines.Append("\n", 1);
    }
    const core::string content = lines.ToString();
    const bool written =
        WriteArchiveFile(AppendPathComponent(folderPath, core::string("e")), content.data(), content.size());
    if (fileWritten != nullptr)
        *fileWritten = written;
    // False for an empty list even when the file was written; a caller that needs the outcome of
    // the write itself passes fileWritten.
    return written && !events.empty();
}

bool SessionContainer::SaveAll()
{
    if (folderName.empty())
    {
        if (sessionId == 0)
            StampSession();
        // The name is fixed at the first save; a header changed later does not move the session to
        // another folder.
        folderName = MakeFolderName(sessionId, headerText);
    }
    const core::string folderPath = FolderPath(folderName);
    if (!DirectoryExists(folderPath) && (PathExists(folderPath) || !CreateDirectoryAt(folderPath.c_str(), false)))
        return false;
    bool headerWritten = true;
    if (headerDirty)
    {
        headerWritten =
            WriteArchiveFile(AppendPathComponent(folderPath, core::string("s")), headerText.data(), headerText.size());
        // The group text is saved only along with a dirty header, so whoever changes it must set
        // headerDirty for it to reach the disk.
        if (!groupText.empty())
            WriteArchiveFile(AppendPathComponent(folderPath, core::string("g")), groupText.data(), groupText.size());
    }
    const bool eventsWritten = WriteEventFile(folderPath);
    if (!headerWritten && !eventsWritten)
        return false;
    eventsDirty = false;
    headerDirty = false;
    return true;
}

bool SessionContainer::SaveEvents()
{
    if (!eventsDirty)
        return true;
    // Needs the folder of an earlier SaveAll or Load and does not create one. On false eventsDirty
    // stays set, so a later call tries again.
    if (folderName.empty() || !DirectoryExists(FolderPath(folderName)))
        return false;
    // An emptied container must still empty its file: a failed write would
    // leave the sent events on disk to be sent again.
    bool fileWritten = false;
    WriteEventFile(FolderPath(folderName), &fileWritten);
    if (!fileWritten)
        return false;
    eventsDirty = false;
    return true;
}

bool SessionContainer::Load(const core::string& folder, char* readBuffer, size_t bufferSize)
{
    folderName = folder;
    sessionId = std::strtoull(folder.c_str(), nullptr, 10);
    // Undoes StampSession: "170000000000007.1a2b3c4d" gives time 1700000000 and counter 7.
    sessionTime = static_cast<uint32_t>(sessionId / 100000u);
    sessionCounter = static_cast<uint16_t>(sessionId % 100000u);
    const core::string folderPath = FolderPath(folder);

    bool eventsRead = false;
    const core::string eventsPath = AppendPathComponent(folderPath, core::string("e"));
    const uint64_t size = FileExists(eventsPath) ? GetFileSize(eventsPath) : 0;
    if (readBuffer != nullptr && bufferSize != 0 && size != 0 && size != static_cast<uint64_t>(-1))
    {
        for (SerializedEvent* event : events)
            event->Release();
        events.clear();
        // The line being assembled across pieces; a line still open when the
        // file's bytes run out is dropped.
        core::string line(kMemCloudService);
        uint64_t offset = 0;
        eventsRead = true;
        while (offset < size)
        {
            // A file of 10000 bytes with a 4096-byte buffer is read as 4096, 4096 and 1808.
            const uint64_t piece = size - offset < bufferSize ? size - offset : bufferSize;
            if (!ReadFileRange(eventsPath, readBuffer, offset, piece))
            {
                eventsRead = false;
                break;
            }
            offset += piece;
            size_t start = 0;
            for (size_t i = 0; i < piece; ++i)
            {
                if (readBuffer[i] != '\n')
                    continue;
                line.Append(readBuffer + start, i - start);
                start = i + 1;
                if (line.empty())
                    continue;
                uint32_t flags = 0;
                size_t textStart = 0;
                // A line such as "(7){...}" yields flags 7 and text from 3; without a valid prefix
                // the whole line is the text, with flags 0.
                if (!ParseFlagsPrefix(line.data(), line.size(), flags, textStart))
                {
                    flags = 0;
                    textStart = 0;
                }
                // Dispatch type and URL are not in the file, so they come back as 0 and none.
                events.push_back(
                    SerializedEvent::Create(line.data() + textStart, line.size() - textStart, flags, 0, nullptr));
                line.clear();
            }
            // Carries the unfinished tail over to the next piece, since the next read overwrites
            // the buffer.
            line.Append(readBuffer + start, static_cast<size_t>(piece) - start);
        }
    }

    const bool headerRead = ReadArchiveText(AppendPathComponent(folderPath, core::string("s")), headerText);
    ReadArchiveText(AppendPathComponent(folderPath, core::string("g")), groupText);
    if (!eventsRead && !headerRead)
        return false;
    eventsDirty = false;
    headerDirty = false;
    return true;
}

bool SessionContainer::HasDoneMarker(const core::string& folder) const
{
    return FileExists(AppendPathComponent(FolderPath(folder), core::string("d")));
}

bool SessionContainer::WriteDoneMarker(const core::string& folder) const
{
    return WriteArchiveFile(AppendPathComponent(FolderPath(folder), core::string("d")), "", 0);
}

bool SessionContainer::DeleteFolder(const core::string& folder)
{
    // These describe the last call only. They also stay false when one of the two recursive
    // attempts below succeeds, so they mean something only after the file-by-file path.
    folderLocked = eDeleted = eLocked = sDeleted = sLocked = false;
    const core::string path = FolderPath(folder);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        DeletePathRecursive(path);
        if (!DirectoryExists(path))
            return true;
    }
    folderLocked = IsPathLocked(path);
    eDeleted = DeleteArchiveFile(path, "e", eLocked);
    sDeleted = DeleteArchiveFile(path, "s", sLocked);
    DeletePathRecursive(path);
    return !DirectoryExists(path);
}

bool SessionContainer::IsWellFormedEventText(const core::string& text)
{
    // A cheap look at both ends, not a parse. The empty test comes first because size() - 1 would
    // wrap.
    return !text.empty() && text.data()[0] == '{' && text.data()[text.size() - 1] == '}';
}

size_t SessionContainer::WriteObjectBatch(size_t count, const core::string& headerKey, const core::string& eventsKey,
                                          core::string& body, size_t& invalid) const
{
    invalid = 0;
    size_t written = 0;
    // After the loop written plus invalid equals this number, the count with which RemoveFirst
    // drops just the events considered.
    const size_t considered = count < events.size() ? count : events.size();
    ChunkedStringBuilder array;
    array.Append("[", 1);
    for (size_t i = 0; i < considered; ++i)
    {
        const core::string& text = events[i]->text;
        if (!IsWellFormedEventText(text))
        {
            ++invalid;
            continue;
        }
        // The comma depends on what was written, not on i: a malformed event followed by A and B
        // gives [A,B] with written 2 and invalid 1.
        if (written != 0)
            array.Append(",", 1);
        array.Append(text.data(), text.size());
        ++written;
    }
    array.Append("]", 1);

    ChunkedStringBuilder out;
    out.Append("{", 1);
    // Keys and texts go in unescaped, so the header must already be JSON. The body has the form
    // {"headerKey":header,"eventsKey":[...]}, or starts with the events key when there is no
    // header.
    if (!headerText.empty())
    {
        out.Append("\"", 1);
        out.Append(headerKey.data(), headerKey.size());
        out.Append("\":", 2);
        out.Append(headerText.data(), headerText.size());
        out.Append(",", 1);
    }
    out.Append("\"", 1);
    out.Append(eventsKey.data(), eventsKey.size());
    out.Append("\":", 2);
    const core::string arrayText = array.ToString();
    out.Append(arrayText.data(), arrayText.size());
    out.Append("}", 1);
    body = out.ToString();
    return written;
}

size_t SessionContainer::WriteLinesBatch(size_t count, const core::string& commonKey, core::string& body,
                                         size_t& invalid) const
{
    // Same selection and counts as WriteObjectBatch, but each event is a line of its own, so no
    // commas or brackets are needed.
    invalid = 0;
    size_t written = 0;
    const size_t considered = count < events.size() ? count : events.size();
    ChunkedStringBuilder lines;
    for (size_t i = 0; i < considered; ++i)
    {
        const core::string& text = events[i]->text;
        if (!IsWellFormedEventText(text))
        {
            ++invalid;
            continue;
        }
        lines.Append(text.data(), text.size());
        lines.Append("\n", 1);
        ++written;
    }
    ChunkedStringBuilder out;
    // The header line comes first, wrapped as an object under commonKey; with no header text the
    // body starts with the events.
    if (!headerText.empty())
    {
        out.Append("{\"", 2);
        out.Append(commonKey.data(), commonKey.size());
        out.Append("\":", 2);
        out.Append(headerText.data(), headerText.size());
        out.Append("}\n", 2);
    }
    const core::string lineText = lines.ToString();
    out.Append(lineText.data(), lineText.size());
    body = out.ToString();
    return written;
}

void SessionContainer::WriteErrorBatch(const core::string& errorEventText, const core::string& headerOrCommonKey,
                                       const core::string& eventsKey, uint32_t protocol, core::string& body) const
{
    ChunkedStringBuilder out;
    // Protocol 1 has the form of WriteObjectBatch, any other value that of WriteLinesBatch, with
    // the one error event in place of the list.
    if (protocol == 1)
    {
        out.Append("{", 1);
        if (!headerText.empty())
        {
            out.Append("\"", 1);
            out.Append(headerOrCommonKey.data(), headerOrCommonKey.size());
            out.Append("\":", 2);
            out.Append(headerText.data(), headerText.size());
            out.Append(",", 1);
        }
        out.Append("\"", 1);
        out.Append(eventsKey.data(), eventsKey.size());
        out.Append("\":[", 3);
        out.Append(errorEventText.data(), errorEventText.size());
        out.Append("]}", 2);
    }
    else
    {
        if (!headerText.empty())
        {
            out.Append("{\"", 2);
            out.Append(headerOrCommonKey.data(), headerOrCommonKey.size());
            out.Append("\":", 2);
            out.Append(headerText.data(), headerText.size());
            out.Append("}\n", 2);
        }
        out.Append(errorEventText.data(), errorEventText.size());
    }
    body = out.ToString();
}
} // namespace VeltoEngine::CloudWebService
