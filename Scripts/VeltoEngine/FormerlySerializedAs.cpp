#include "Scripts/VeltoEngine/FormerlySerializedAs.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Runtime/serialize/FieldRenameTable.h"

namespace VeltoEngine::Serialization
{
namespace
{
// Plain records of metadata (never script objects): which field had which
// former name, and which classes have had their inherited names registered.
struct FormerNames
{
    std::mutex lock;
    std::vector<std::pair<const ambrel::Field*, const char*>> names;
    std::vector<const ambrel::Class*> inherited;
};

FormerNames& Records()
{
    static FormerNames records;
    return records;
}
} // namespace

void FormerlySerializedAsAttribute::DescribeClass(ambrel::ClassBuilder<FormerlySerializedAsAttribute>& c)
{
    c.Parent<System::Attribute>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("m_oldName", &FormerlySerializedAsAttribute::m_oldName, ambrel::kFieldPrivate)
        .Constructor<&FormerlySerializedAsAttribute::Ctor>()
        .Method<&FormerlySerializedAsAttribute::get_oldName>("get_oldName");
}

void RecordFormerFieldName(ambrel::Class* klass, const char* oldName)
{
    if (klass == nullptr || oldName == nullptr || klass->m_Fields.empty())
        return;
    const ambrel::Field* field = klass->m_Fields.back();
    {
        FormerNames& records = Records();
        std::lock_guard<std::mutex> guard(records.lock);
        records.names.emplace_back(field, oldName);
    }
    // Class and field names live as long as the class records, which outlive
    // the engine's table (it is dropped at shutdown).
    RegisterFieldRename(klass->m_Name.c_str(), oldName, field->m_Name.c_str());
}

void InheritFormerFieldNames(ambrel::Class* klass)
{
    if (klass == nullptr || klass->m_Parent == nullptr)
        return;
    FormerNames& records = Records();
    {
        std::lock_guard<std::mutex> guard(records.lock);
        if (std::find(records.inherited.begin(), records.inherited.end(), klass) != records.inherited.end())
            return;
        records.inherited.push_back(klass);
    }
    RegisterFormerFieldNamesUnder(klass->m_Parent, klass->m_Name.c_str());
}

void InheritFormerFieldNamesOfImage(const ambrel::Image* image)
{
    if (image == nullptr)
        return;
    for (ambrel::Class* klass : image->m_Classes)
        InheritFormerFieldNames(klass);
}

void RegisterFormerFieldNamesUnder(const ambrel::Class* source, const char* className)
{
    if (source == nullptr || className == nullptr)
        return;
    FormerNames& records = Records();
    std::vector<std::pair<const ambrel::Field*, const char*>> inherited;
    {
        std::lock_guard<std::mutex> guard(records.lock);
        for (const ambrel::Class* base = source; base != nullptr; base = base->m_Parent)
            for (const auto& record : records.names)
                if (record.first->m_Parent == base)
                    inherited.push_back(record);
    }
    for (const auto& [field, oldName] : inherited)
        RegisterFieldRename(className, oldName, field->m_Name.c_str());
}

std::vector<const char*> FormerFieldNames(const ambrel::Field* field)
{
    FormerNames& records = Records();
    std::lock_guard<std::mutex> guard(records.lock);
    std::vector<const char*> result;
    for (const auto& record : records.names)
        if (record.first == field)
            result.push_back(record.second);
    return result;
}
} // namespace VeltoEngine::Serialization
