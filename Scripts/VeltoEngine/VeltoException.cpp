#include "Scripts/VeltoEngine/VeltoException.h"

namespace VeltoEngine
{
void VeltoException::DescribeClass(ambrel::ClassBuilder<VeltoException>& c)
{
    c.Parent<System::SystemException>()
        .Constructor<static_cast<void (System::Exception::*)()>(&System::Exception::Ctor)>()
        .Constructor<static_cast<void (System::Exception::*)(Ref<System::String>)>(&System::Exception::Ctor)>();
}
} // namespace VeltoEngine
