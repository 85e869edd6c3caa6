#include "Runtime/core/Utilities/LazyStatic.h"

#include <cstring>

namespace
{
void CopyName(char (&target)[LazyStaticBase::kNameCapacity], const char* source)
{
    const size_t length = source != nullptr ? strnlen(source, LazyStaticBase::kNameCapacity - 1) : 0;
    if (length > 0)
        std::memcpy(target, source, length);
    target[length] = '\0';
}
} // namespace

void LazyStaticBase::StoreNames(const char* name, const char* areaName)
{
    CopyName(m_Name, name);
    CopyName(m_AreaName, areaName);
}
