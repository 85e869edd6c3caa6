#pragma once
// The bases of the engine's settings-carrying services. A GameManager is an
// object like any other (serialized, loaded, destroyed by DestroyObject) and is
// reached through the manager table (ManagerTable.h). Global managers live for
// the whole run; level managers belong to the loaded scene.
// Main thread only.
#include "Runtime/objects/BaseObject.h"

class GameManager : public Object
{
    VELTO_DECLARE_OBJECT_CLASS(GameManager, Object)

    explicit GameManager(MemoryLabel label)
        : Object(label)
    {
    }

    // A destroyed manager is never reachable through the table afterwards.
    void CleanupBeforeDestroy() override;

    // Called on the network managers' slots by the quit sequence and by two
    // player-loop phases; nothing by default.
    virtual void OnQuit() {}
    virtual void FrameUpdate() {}
};

class GlobalGameManager : public GameManager
{
    VELTO_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)

    explicit GlobalGameManager(MemoryLabel label)
        : GameManager(label)
    {
    }

    // The name of the object's class.
    const char* GetName() const override;
};

class LevelGameManager : public GameManager
{
    VELTO_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)

    explicit LevelGameManager(MemoryLabel label)
        : GameManager(label)
    {
    }

    // The name of the object's class.
    const char* GetName() const override;
};
