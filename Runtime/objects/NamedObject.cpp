/*
 * Sets up the abstract class record for named objects and implements renaming.
 */
#include "Runtime/objects/NamedObject.h"

#include <cstring>

VELTO_IMPLEMENT_OBJECT_CLASS(NamedObject, "NamedObject", "", 130, kClassAbstract)

void NamedObject::SetName(const char* name)
{
    // Null is replaced first because strcmp must not receive it.
    const char* text = name != nullptr ? name : "";
    if (std::strcmp(m_Name.c_str(), text) != 0)
        m_Name.Assign(text, GetMemoryLabel());
}
