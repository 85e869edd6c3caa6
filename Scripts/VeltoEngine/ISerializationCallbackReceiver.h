#pragma once
// A script class implementing this interface is told before its fields are
// saved and after they have been loaded, so that it can convert between its
// own representation and one the engine can store.
#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
class ISerializationCallbackReceiver
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};
} // namespace VeltoEngine
