#include "Scripts/VeltoEngine/FormerlySerializedAs.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Runtime/serialize/FieldRenameTable.h"

namespace VeltoEngine::Serialization
{
namespace
{
// Plain records of metadata (never script objects): which field had which
// former name, by the class declaring the field (each class's in the order
// recorded), and which classes have had their inherited names registered.
// Every class of every loaded image is looked up in both, so they are hashed.
struct FormerNames
{
    std::mutex lock;
    std::unordered_map<const ambrel::Class*, std::vector<std::pair<const ambrel::Field*, const char*>>> byClass;
    std::unordered_set<const ambrel::Class*> inherited;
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
        records.byClass[field->m_Parent].emplace_back(field, oldName);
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
        if (!records.inherited.insert(klass).second)
            return;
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
        if (records.byClass.empty())
            return;
        for (const ambrel::Class* base = source; base != nullptr; base = base->m_Parent)
        {
            auto declared = records.byClass.find(base);
            if (declared != records.byClass.end())
                inherited.insert(inherited.end(), declared->second.begin(), declared->second.end());
        }
    }
    for (const auto& [field, oldName] : inherited)
        RegisterFieldRename(className, oldName, field->m_Name.c_str());
}

std::vector<const char*> FormerFieldNames(const ambrel::Field* field)
{
    FormerNames& records = Records();
    std::lock_guard<std::mutex> guard(records.lock);
    std::vector<const char*> result;
    if (field == nullptr)
        return result;
    auto declared = records.byClass.find(field->m_Parent);
    if (declared == records.byClass.end())
        return result;
    for (const auto& record : declared->second)
        if (record.first == field)
            result.push_back(record.second);
    return result;
}
} // namespace VeltoEngine::Serialization
