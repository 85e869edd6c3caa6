#include "Scripts/VeltoEngine/Transform.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
void Transform::DescribeClass(ambrel::ClassBuilder<Transform>& c)
{
    c.Parent<Component>();
}
} // namespace VeltoEngine
