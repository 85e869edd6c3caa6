#pragma once
// Events the cloud transport carries, each turned into one line of compact
// JSON before it is queued: {"type":name,"ts":...,...} when unversioned, and
// {"type":"<prefix>.<name>.v<version>","msg":{"ts":...,...}} when versioned.
// Derived events write "ts" through the base first, then their own members.
//
// Threading: an event is built and serialised on one thread.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"

class JsonWriteTransfer;

namespace VeltoEngine::CloudWebService
{
class CloudServiceEvent
{
public:
    CloudServiceEvent(const char* name, int32_t priority);
    virtual ~CloudServiceEvent() = default;
    CloudServiceEvent(const CloudServiceEvent&) = delete;
    CloudServiceEvent& operator=(const CloudServiceEvent&) = delete;

    virtual void WriteFields(JsonWriteTransfer& transfer);
    // A null prefix gives "<name>.v<version>" for versioned events.
    void ToJson(core::string& out, uint32_t version, const char* prefix);

    const core::string& GetName() const { return m_Name; }
    int32_t GetPriority() const { return m_Priority; }
    uint64_t GetTimestamp() const { return m_Timestamp; }
    void SetTimestamp(uint64_t milliseconds) { m_Timestamp = milliseconds; }

private:
    core::string m_Name;
    int32_t m_Priority;
    uint64_t m_Timestamp = 0;
};

// What a "delete_failed" report carries ("custom_params"): the archive
// folder, the session folder and the results for its "e" and "s" files (two
// entries from construction).
struct DataErrorParams
{
    struct FileResult
    {
        core::string name;
        int32_t result = 0; // 1 deleted
        int32_t locked = 0; // 1 held by another process
    };

    DataErrorParams();

    core::string path;
    core::string folder;
    std::vector<FileResult> files;
};

// Reports a sent session folder that could not be deleted ("delete_failed").
// Dispatched at once.
class DataErrorEvent final : public CloudServiceEvent
{
public:
    DataErrorEvent();
    void WriteFields(JsonWriteTransfer& transfer) override;

    DataErrorParams params;
};
} // namespace VeltoEngine::CloudWebService
