#include "Platform/corlib/CommonClasses.h"

namespace corlib
{
void DescribeCommonClasses(ambrel::ImageBuilder& image)
{
    using namespace System;
    image.Add<Collections::IList>("System.Collections", "IList");
    image.Add<Collections::IDictionary>("System.Collections", "IDictionary");
    image.Add<Collections::ArrayList>("System.Collections", "ArrayList");
    image.Add<Collections::Hashtable>("System.Collections", "Hashtable");
    image.Add<AttributeUsageAttribute>("System", "AttributeUsageAttribute",
                                       [](ambrel::ClassBuilder<AttributeUsageAttribute>& c) { c.Parent<Attribute>(); });
    image.Add<DateTime>("System", "DateTime",
                        [](ambrel::ClassBuilder<DateTime>& c)
                        { c.Field("_ticks", &DateTime::ticks, ambrel::kFieldPrivate); });
}
} // namespace corlib
