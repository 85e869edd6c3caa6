#pragma once
// Small run-time routines of the bridge that natives and engine objects use:
// the script runtime's handle operations for ManagedHandle, element access on
// reference arrays, generic-list and enumeration-field helpers, logged default
// construction, attaching foreign threads and the per-thread context slot.
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/EngineString.h"

// Gives the object model's ManagedHandle the script runtime's handle table
// (and the wrapper field writer); false removes them. The runtime start and
// stop call it.
void InstallManagedHandleRuntime(bool install);

// Element access on arrays of 8-byte (reference) elements. The index is
// checked against the length in every build: an index outside it is logged and
// nothing is read (null) or written.
ScriptingObjectPtr* ScriptArrayElementSlot(ScriptingArrayPtr array, uintptr_t index);
ScriptingObjectPtr GetScriptArrayElement(ScriptingArrayPtr array, uintptr_t index);
// True (and logged) when the index is outside the array.
bool ScriptArrayIndexIsInvalid(ScriptingArrayPtr array, uintptr_t index);

// The class is named "List`1" and belongs to the class library.
bool IsGenericList(ScriptingClassPtr klass);
// The items array field of a generic list class (field 1), null for others.
ScriptingFieldPtr GenericListItemsField(ScriptingClassPtr klass);
// "Unsupported enum type '%s' used for field '%s' in class '%s'".
core::string UnsupportedEnumFieldMessage(ScriptingFieldPtr field);
// Runs the object's parameterless constructor; an exception is logged (no
// target object) and goes no further. Null does nothing.
void RunDefaultConstructorLogged(ScriptingObjectPtr object);

// Attaches the calling thread to the script runtime unless it is the main
// thread or already attached; attachment is permanent (the end does nothing).
class ThreadAttachScope
{
public:
    explicit ThreadAttachScope(ScriptingDomainPtr domain);
    ~ThreadAttachScope() = default;
    ThreadAttachScope(const ThreadAttachScope&) = delete;
    ThreadAttachScope& operator=(const ThreadAttachScope&) = delete;
};

// Registers (false: unregisters) the scripting runtime's loading service
// (Runtime/files/loading): the loading thread's attach, with the root domain
// as the handle taken on the main thread when the thread starts, and the
// unused-asset pass's behaviour marking and script-instance release. The
// runtime start and stop call it: the loading thread makes script instances
// for the behaviours it reads, and a thread the collector does not know may
// not allocate them.
void InstallLoadingThreadAttach(bool install);

// One pointer per thread, null until set.
void* GetThreadContextSlot();
void SetThreadContextSlot(void* value);
