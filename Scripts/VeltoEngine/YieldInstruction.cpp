/*
 * Describes the wait classes to the class builder: the three concrete waits name YieldInstruction
 * as their parent, and WaitForSeconds also registers its m_Seconds field and its constructor.
 */
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace VeltoEngine
{
void YieldInstruction::DescribeClass(ambrel::ClassBuilder<YieldInstruction>&) {}

void WaitForSeconds::DescribeClass(ambrel::ClassBuilder<WaitForSeconds>& c)
{
    c.Parent<YieldInstruction>().Field("m_Seconds", &WaitForSeconds::m_Seconds).Constructor<&WaitForSeconds::Ctor>();
}

void WaitForEndOfFrame::DescribeClass(ambrel::ClassBuilder<WaitForEndOfFrame>& c)
{
    c.Parent<YieldInstruction>();
}

void WaitForFixedUpdate::DescribeClass(ambrel::ClassBuilder<WaitForFixedUpdate>& c)
{
    c.Parent<YieldInstruction>();
}
} // namespace VeltoEngine
