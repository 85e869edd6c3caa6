/*
 * Hands each class of the game object area to registration through its own static RegisterClass,
 * in one fixed sequence, and keeps no state between calls.
 */
#include "Runtime/objects/GameObjectClasses.h"

#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/TagManager.h"

void RegisterGameObjectClasses()
{
    GameObject::RegisterClass();
    Velto::Component::RegisterClass();
    Behaviour::RegisterClass();
    GameManager::RegisterClass();
    GlobalGameManager::RegisterClass();
    LevelGameManager::RegisterClass();
    DelayedCallManager::RegisterClass();
    TagManager::RegisterClass();
}
