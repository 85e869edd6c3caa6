/*
 * Walks a class from its root base down to itself and stops at the first instance field that
 * blocks field-by-field copying, returning the message for it. Value-type fields go through the
 * same walk, one level deeper each time. An empty string means nothing was refused, and a null
 * class gives that too.
 */
#include "Platform/ambrel/Marshalling.h"

#include "Platform/ambrel/Metadata.h"

namespace ambrel
{
namespace
{
// Nested value types are bounded by the class graph (a value type cannot hold
// itself), but a depth guard keeps a malformed registration from recursing
// without end.
constexpr int kMaxNesting = 64;

std::string RefusalAt(Class* klass, int depth)
{
    if (klass == nullptr || depth > kMaxNesting)
        return std::string();
    std::vector<Class*> chain;
    for (Class* c = klass; c != nullptr; c = c->m_Parent)
        chain.push_back(c);
    // The chain was collected from derived to base, so the reverse walk visits base fields first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        Class* owner = *it;
        EnsureDescribed(owner);
        for (const Field* field : owner->m_Fields)
        {
            if (field->IsStatic() || (field->m_Flags & kFieldLiteral) != 0 || field->m_Type == nullptr)
                continue;
            const Type* type = field->m_Type;
            if (type->code == kTypeString)
                continue;
            Class* fieldClass = type->klass;
            if (fieldClass == nullptr)
                continue;
            EnsureDescribed(fieldClass);
            if (fieldClass->m_IsValueType && !type->byRef)
            {
                if (fieldClass->m_IsPrimitive || fieldClass->m_IsEnum)
                    continue;
                // The inner text only signals refusal and is dropped; the message names the outer
                // field and the class that declares it, which may be a base of the record.
                if (!RefusalAt(fieldClass, depth + 1).empty())
                    return "Cannot marshal field '" + field->m_Name + "' of type '" + owner->m_Name + "'.";
                continue;
            }
            if (!fieldClass->IsArray() && (fieldClass->m_Flags & kTypeAttrSequentialLayout) != 0)
                continue;
            return "Cannot marshal field '" + field->m_Name + "' of type '" + owner->m_Name +
                   "': Reference type field marshaling is not supported.";
        }
    }
    return std::string();
}
} // namespace

std::string MarshalRefusal(Class* klass)
{
    return RefusalAt(klass, 0);
}
} // namespace ambrel
