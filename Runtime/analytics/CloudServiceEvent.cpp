#include "Runtime/analytics/CloudServiceEvent.h"

#include <cstdio>

#include "Runtime/serialize/JsonWriteTransfer.h"

namespace VeltoEngine::CloudWebService
{
CloudServiceEvent::CloudServiceEvent(const char* name, int32_t priority)
    : m_Name(name != nullptr ? name : "", kMemCloudService)
    , m_Priority(priority)
{
}

void CloudServiceEvent::WriteFields(JsonWriteTransfer& transfer)
{
    transfer.Transfer(m_Timestamp, "ts");
}

void CloudServiceEvent::ToJson(core::string& out, uint32_t version, const char* prefix)
{
    JsonWriteTransfer transfer(kTransferNoOptions);
    if (version == 0)
    {
        core::string type(m_Name);
        transfer.Transfer(type, "type");
        WriteFields(transfer);
    }
    else
    {
        char type[512];
        if (prefix != nullptr)
            std::snprintf(type, sizeof(type), "%s.%s.v%u", prefix, m_Name.c_str(), version);
        else
            std::snprintf(type, sizeof(type), "%s.v%u", m_Name.c_str(), version);
        core::string typeText(type);
        transfer.Transfer(typeText, "type");
        JsonValueStorage local;
        JsonValue* parent = transfer.BeginField(kMetaFlagNone, local);
        WriteFields(transfer);
        transfer.EndField(parent, "msg", local);
    }
    transfer.OutputToString(out, 0);
}

namespace
{
// One file result as an array element: {"name":...,"result":...,"locked":...}.
void WriteDataErrorFile(JsonWriteTransfer& transfer, DataErrorParams::FileResult& file)
{
    JsonValueStorage local;
    JsonValue* parent = transfer.BeginField(kMetaFlagNone, local);
    transfer.Transfer(file.name, "name");
    transfer.Transfer(file.result, "result");
    transfer.Transfer(file.locked, "locked");
    transfer.EndField(parent, "data", local);
}
} // namespace

DataErrorParams::DataErrorParams()
    : path(kMemCloudService)
    , folder(kMemCloudService)
    , files(2)
{
}

DataErrorEvent::DataErrorEvent()
    : CloudServiceEvent("error", 1)
{
}

void DataErrorEvent::WriteFields(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::WriteFields(transfer);
    core::string name("delete_failed");
    transfer.Transfer(name, "name");
    JsonValueStorage paramsLocal;
    JsonValue* top = transfer.BeginField(kMetaFlagNone, paramsLocal);
    transfer.Transfer(params.path, "path");
    transfer.Transfer(params.folder, "folder");
    JsonValueStorage filesLocal;
    JsonValue* filesField = transfer.BeginField(kMetaFlagNone, filesLocal);
    transfer.BeginArray(params.files.size());
    for (DataErrorParams::FileResult& file : params.files)
        WriteDataErrorFile(transfer, file);
    transfer.EndField(filesField, "files", filesLocal);
    transfer.EndField(top, "custom_params", paramsLocal);
}
} // namespace VeltoEngine::CloudWebService
