#pragma once
// Registers the classes of this area with the engine's class registry:
// GameObject, Velto::Component, Behaviour, GameManager,
// GlobalGameManager, LevelGameManager and DelayedCallManager (Transform is the
// transform module's: RegisterTransformModule). The engine's list
// of class registrations calls it once at start-up, before the numbering.
void RegisterGameObjectClasses();
