#pragma once
// The two attributes that widen which script fields are saved:
// SerializeField on a non-public field saves that field; SerializePrivateVariables
// on a class saves every non-public field the class declares. Both are markers
// only; the engine tests for their presence.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class SerializeField : public System::Attribute
{
};

class SerializePrivateVariables : public System::Attribute
{
};
} // namespace VeltoEngine
