#pragma once
// The script side of the unused-asset collection: engine objects that live
// script objects refer to are marked reachable through a liveness walk of the
// script heap over the script class of the engine's Object.
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"

class ObjectReferenceMapping;
class UnusedAssetMarker;

// Liveness report: marks the engine object behind each of the first count
// script objects through the mapping the user data points to. A count of 0 or
// below marks nothing; a script object whose engine object is gone yields ID 0,
// which marking ignores.
void MarkScriptObjectBatch(ScriptingObjectPtr* objects, int32_t count, void* mapping);
// Called by the script runtime around the time it holds its other threads
// stopped. Nothing in the engine needs to know, so both do nothing.
void ScriptWorldStoppingHook();
void ScriptWorldResumedHook();

// The collector's script-reference step: one liveness walk from the static
// fields, reporting through MarkScriptObjectBatch. Nothing happens before the
// script classes are known. The engine object service of this module
// (ObjectDestruction.h) hands it to the collector.
void MarkScriptReferencesForUnusedAssets(UnusedAssetMarker& marker);
