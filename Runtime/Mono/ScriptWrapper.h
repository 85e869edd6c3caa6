#pragma once
// Engine objects and their script wrappers. Each engine object has at most one
// wrapper, made on demand and held by the object's ManagedHandle in the pinned
// mode; the wrapper keeps the object's address in its first field (offset 16)
// until the object dies, when the object model clears it.
//
// Threads: any thread attached to the script runtime. A new wrapper is bound
// under the object registry lock, so two threads wrapping one object at once
// end with one wrapper.
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/objects/BaseObject.h"

// The object's wrapper, created when needed; null for null, for an object whose
// class is exactly MonoBehaviour (a script component gets its wrapper from its
// script instance), and for a class without script class up to Object.
ScriptingObjectPtr ScriptWrapperOf(Object* object);
// ScriptWrapperOf the object the ID resolves to (loading it when needed); null
// for 0.
ScriptingObjectPtr ScriptWrapperOfInstanceID(InstanceID instanceID);
// The script object of a stored reference. 0 gives null. On the main thread
// the object is resolved (loaded when needed). On the loading thread nothing is
// loaded: the object registered under the ID (looked up under the registry
// lock), else the object the persistent manager is loading under it, else null.
// A script component of the file being loaded that has no instance yet (its
// script is not named in the file's object table) is read on demand, one such
// read at a time on the thread: nested in one, it gives null here.
ScriptingObjectPtr ScriptObjectForInstanceID(InstanceID instanceID, bool loadingThread);
// A stored reference read into slot, a field or element inside holder (the
// script object or array that holds the slot): ScriptObjectForInstanceID,
// kept only when of fieldClass or deriving from it (a null class takes any).
// A script component that a nested on-demand read would give is bound into
// the slot once the on-demand read under way is done, the holder kept alive
// until then; so a chain of such references binds every link while the reads
// nest no deeper than one.
void StoreScriptReference(ScriptingObjectPtr holder, void* slot, InstanceID instanceID, ScriptingClassPtr fieldClass,
                          bool loadingThread);
// The instance ID of the engine object behind a wrapper; 0 for null or when the
// object is gone.
InstanceID InstanceIDOfScriptObject(ScriptingObjectPtr wrapper);
// A new object of the class bound to the engine object; when the object gained
// a live wrapper meanwhile, that one is answered instead.
ScriptingObjectPtr CreateScriptWrapper(ScriptingClassPtr klass, Object* object);
// The same, the new object bound first and then given the class's
// parameterless constructor (which thus sees its engine object); its
// exception (or null) goes to the out-parameter. An object that already has a
// live wrapper answers that one and constructs nothing.
ScriptingObjectPtr CreateScriptWrapperWithConstructor(ScriptingClassPtr klass, Object* object,
                                                      ScriptingExceptionPtr* exception);
// Joins a wrapper that script code has just constructed to a new engine
// object, under the object registry lock. When the object has no live wrapper
// yet the wrapper is bound and answered; otherwise the given one stays unbound
// and the existing wrapper is answered. Null for a null argument.
ScriptingObjectPtr BindScriptWrapper(ScriptingObjectPtr wrapper, Object* object);
// For a native record that owns a ManagedHandle but is no engine object: the
// live object behind the handle; otherwise a new object of the class, held by
// the handle in the weak mode, whose first field is set to the handle's
// address.
ScriptingObjectPtr ScriptWrapperOfHandle(ManagedHandle& handle, ScriptingClassPtr klass);

// The engine object cached in a wrapper; null for a null wrapper.
Object* NativeObjectOrNull(ScriptingObjectPtr wrapper);
// A typed null for natives that return "no object" of some class.
inline ScriptingObjectPtr NullObjectOfClass(ScriptingClassPtr /*klass*/)
{
    return nullptr;
}
