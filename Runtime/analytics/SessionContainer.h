#pragma once
// Queued events and the session containers that group them. A container is
// the events of one stretch of the app's life sharing one session header and
// one group text; it is stored as one folder of the archive:
//   <archive>/<sessionId>.<xxHash32 of the header, 8 hex digits>/
//     s  the session header text      g  the group text (when not empty)
//     e  one line per event: "(flags)" before the text when flags is not 0
//     d  empty: every event was sent, only the deletion failed
// Files are replaced whole (written beside and renamed), so a crash leaves the
// old or the new content. Archived files are outside data when read back:
// reads are bounded by the file's size, and an unterminated last line is
// dropped.
//
// Threading: a container is used by its handler's worker thread only (the
// event manager's Stop may close the last one on its caller's thread once no
// job touches it). The session counter is process-wide and atomic. A
// SerializedEvent's reference count is atomic: the client makes events on the
// main thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"

namespace VeltoEngine::CloudWebService
{
class SessionEventManager;

enum SerializedEventFlags : uint32_t
{
    kEventDispatchAtOnce = 1, // close the container after adding
    kEventSaveAtOnce = 2,     // write the container to disk after adding
};

struct SerializedEvent
{
    // One reference, owned by the caller.
    static SerializedEvent* Create(const char* text, size_t length, uint32_t flags, uint32_t dispatchType,
                                   const char* url);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the event.
    void Release();

    core::string text;
    core::string url;
    uint32_t flags = 0;
    SessionEventManager* owner = nullptr;
    uint32_t dispatchType = 0; // 2: protocol 2; 3: alone to url
    std::atomic<int32_t> refCount{1};

    // Made through Create.
    SerializedEvent();
};

class SessionContainer
{
public:
    static constexpr uint32_t kFolderHashSeed = 0x8F37154B;

    SessionContainer();
    ~SessionContainer();
    SessionContainer(const SessionContainer&) = delete;
    SessionContainer& operator=(const SessionContainer&) = delete;

    // Empties the texts, releases the events and clears the session and the
    // flags; archiveRoot, owner and index stay.
    void Reset();
    // Takes a reference; stamps the session on the first event.
    void AddEvent(SerializedEvent* event);
    void RemoveFirst(size_t count);
    // Writes the folder: "s" and "g" when the header is dirty, "e" always.
    bool SaveAll();
    // Rewrites "e" when the events changed.
    bool SaveEvents();
    // Reads a folder back; the buffer bounds each read piece. False when
    // neither "e" nor "s" could be read.
    bool Load(const core::string& folder, char* readBuffer, size_t bufferSize);
    bool HasDoneMarker(const core::string& folder) const;
    bool WriteDoneMarker(const core::string& folder) const;
    // Deletes archiveRoot/folder, recording what could not be deleted.
    bool DeleteFolder(const core::string& folder);

    // The session folder name of a session id and header text.
    static core::string MakeFolderName(uint64_t sessionId, const core::string& header);
    // Not empty, begins with '{' and ends with '}'.
    static bool IsWellFormedEventText(const core::string& text);

    // Batch bodies over the first count events. Answer the events written;
    // invalid counts the malformed ones skipped.
    size_t WriteObjectBatch(size_t count, const core::string& headerKey, const core::string& eventsKey,
                            core::string& body, size_t& invalid) const;
    size_t WriteLinesBatch(size_t count, const core::string& commonKey, core::string& body, size_t& invalid) const;
    // A body carrying the already serialised error event instead of the
    // container's events: protocol 1 as an object batch, else one line.
    void WriteErrorBatch(const core::string& errorEventText, const core::string& headerOrCommonKey,
                         const core::string& eventsKey, uint32_t protocol, core::string& body) const;

    size_t GetEventCount() const { return events.size(); }

    core::string archiveRoot;
    core::string folderName;
    SessionEventManager* owner = nullptr;
    core::string groupText;
    core::string headerText;
    std::vector<SerializedEvent*> events;
    bool inUse = false;
    bool eventsDirty = false;
    bool headerDirty = false;
    bool heldByDispatcher = false;
    bool flushPending = false;
    uint64_t sessionId = 0;
    uint16_t index = 0;
    uint32_t sessionTime = 0;
    uint16_t sessionCounter = 0;
    bool folderLocked = false;
    bool eDeleted = false;
    bool eLocked = false;
    bool sDeleted = false;
    bool sLocked = false;

private:
    void StampSession();
    core::string FolderPath(const core::string& folder) const;
    bool WriteEventFile(const core::string& folderPath, bool* fileWritten = nullptr) const;
};
} // namespace VeltoEngine::CloudWebService
