#pragma once
// The natives' test world: the script component world (engine assembly, game
// image, object model with transforms) started with the engine's registrar,
// and a check for the exception a script call raises.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Scripts/VeltoEngine/VeltoException.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

inline void EnsureIcallWorld()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    InstallEngineInternalCallRegistrar();
    EnsureScriptComponentWorld();
    // The world registers a few stand-ins of its own before the runtime
    // starts; the engine's natives take their names back.
    RegisterEngineInternalCalls();
    // The built-in tags ("Untagged", "Player", ...).
    if (TagManagerInstance() == nullptr)
        SetManagerInTable(kTagManagerSlot, NewTestObject<TagManager>());
}

// Runs the call and answers the message of the exception of class E it
// raises; a failure when it raises nothing or something else.
template <typename E, typename F>
std::string RaisedMessage(F&& call)
{
    try
    {
        call();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        E* exception = thrown.As<E>();
        if (exception == nullptr)
        {
            ADD_FAILURE() << "raised another exception class";
            return "<other>";
        }
        Ref<System::String> message = exception->get_Message();
        return message ? message->ToUtf8() : std::string();
    }
    ADD_FAILURE() << "nothing was raised";
    return "<none>";
}
