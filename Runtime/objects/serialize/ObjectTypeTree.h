#pragma once
// Type trees of objects: the tree an object's own type-tree transfer builds,
// with byte offsets inside the object and, for a script component, inside its
// script instance.
#include <cstdint>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/serialize/TypeTree.h"

// Resets the tree and fills it from the object's type-tree transfer (the builder
// records byte offsets inside the object and, for a script component, inside its
// script instance).
void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t transferOptions);

// The instance size of a script object, answered by the scripting bridge, which
// installs it at start-up (null removes it). Until then a script component's
// fields get no byte offsets inside its instance.
using ScriptInstanceSizeFunction = int32_t (*)(const void* instance);
void SetScriptInstanceSizeFunction(ScriptInstanceSizeFunction function);
