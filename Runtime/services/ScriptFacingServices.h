#pragma once
// Engine services that the scripting interface's natives call: tag names from
// script strings, the first active game object with a tag, and the text an
// object shows in logs and in its script ToString. Main thread only.
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

class GameObject;
class Object;

// The tag number of a script string. A null string raises
// NullReferenceException "Tag: tag name is null."; a name the tag manager
// does not know (or no tag manager) raises VeltoException
// "Tag: %s is not defined." with the name.
int32_t TagFromScriptString(ScriptingStringPtr name);
// The first game object of the active tagged list whose tag is the number, or
// null.
GameObject* FindGameObjectWithTag(int32_t tag);
// "null" for null; otherwise "%s (%s)" with the object's name and its class
// text: for an object whose class is exactly MonoBehaviour its script's class
// name, namespace-qualified ("" without a script), for any other class
// "VeltoEngine." and the engine class name.
core::string DescribeObjectForLog(Object* object);
