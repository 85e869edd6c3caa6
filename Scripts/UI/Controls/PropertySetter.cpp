/*
 * Stores a colour only when at least one of its four channels differs, and returns whether it did;
 * the template setters stay in the header.
 */
#include "Scripts/UI/Controls/PropertySetter.h"

namespace VeltoEngine::UI
{
bool PropertySetter::SetColor(Color& stored, Color value)
{
    if (stored.r == value.r && stored.g == value.g && stored.b == value.b && stored.a == value.a)
        return false;
    stored = value;
    return true;
}

void PropertySetter::DescribeClass(ambrel::ClassBuilder<PropertySetter>& c)
{
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .Method<&PropertySetter::SetColor>("SetColor", ambrel::kMethodPublic | ambrel::kMethodStatic);
}
} // namespace VeltoEngine::UI
