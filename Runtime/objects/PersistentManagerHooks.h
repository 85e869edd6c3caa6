#pragma once
// The persistent manager's services the object model calls. The persistent
// manager belongs to a later module, which installs these when it is created and
// removes them when it is destroyed. Until then there is no persistent manager:
// nothing is loadable, no file binding exists, and file-local references cannot
// be converted.
#include <cstdint>

#include "Runtime/objects/BaseObject.h"

struct PersistentManagerHooks
{
    // The object, loaded from its file when needed; null when nothing loadable.
    Object* (*loadObjectByInstanceID)(InstanceID instanceID) = nullptr;
    // From the ID map (under the registry lock), else an object being loaded,
    // else loaded from its file entry.
    Object* (*findObjectDuringLoad)(InstanceID instanceID) = nullptr;
    // An object read for the ID but not yet handed to the main thread; never loads.
    Object* (*findReadObject)(InstanceID instanceID) = nullptr;
    // True when the ID names a stored object that could be loaded.
    bool (*isLoadable)(InstanceID instanceID) = nullptr;
    // Forgets the file binding; mode 1 also forgets the file entry.
    void (*detachObject)(InstanceID instanceID, int32_t mode) = nullptr;
    void (*localRefToInstanceID)(const LocalObjectRef& localRef, InstanceID& out) = nullptr;
    void (*instanceIDToLocalRef)(InstanceID instanceID, LocalObjectRef& out) = nullptr;
    // While a file is read: whether the ID names an object stored in another file.
    bool (*isOfOtherFileThanRead)(InstanceID instanceID) = nullptr;
};

// The hooks are copied; null removes them. Main thread, while no object is being
// resolved or loaded.
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks);
bool HasPersistentManager();
