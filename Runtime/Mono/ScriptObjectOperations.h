#pragma once
// Small operations on script objects that object search, component addition,
// scriptable-object creation and cloning call.
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"

class Object;
class MonoBehaviour;

// The kind recorded in the behaviour's script cache (0 script component, 1
// scriptable object, ...), or -1 without a cache.
int32_t GetScriptKind(const MonoBehaviour& behaviour);

// The further types the class asks for when added as a component: the answer
// of the engine assembly's AttributeHelperEngine.GetRequiredComponents for the
// class's type object; null without that method or a class.
ScriptingArrayPtr GetRequiredTypesOfScriptClass(ScriptingClassPtr klass);

// The execution order the class asks for by attribute: the answer of the
// engine assembly's AttributeHelperEngine.GetDefaultExecutionOrderFor for the
// class's type object; 0 without that method or a class, or after a raise.
int32_t GetDefaultExecutionOrderOfScriptClass(ScriptingClassPtr klass);

// A scriptable object created from script: its fields reset to the defaults,
// then its after-reset step, then (sendLoaded) its loaded notification with
// mode 4.
void InitializeNewScriptObject(Object& object, bool sendLoaded);

// Registers the clone service: the clone of a script component takes its
// source's script. Run by MonoBehaviour's class initialisation; its clean-up
// removes it.
void InstallScriptCloneHook();
void RemoveScriptCloneHook();
