#pragma once
// The renderers' part of the unused-asset collection: the references a mesh
// renderer keeps, marked without the generic reference visit. The collector
// calls the marker for MeshRenderer objects (class 23) once it is installed,
// which Renderer.cpp does with the runtime's start-up. Main thread, as the
// collection itself.

class ObjectReferenceMapping;
class Renderer;

// Its materials in list order, then its probe anchor and its static-batch
// root (the generic visit would reach the root too; marking it here keeps
// alive what that visit would). Empty references mark nothing.
void MarkRendererReferences(const Renderer& renderer, ObjectReferenceMapping& marker);

// Installs the MeshRenderer marker with the collector; the removal leaves a
// marker someone else installed since in place.
void InstallRendererAssetMarker();
void RemoveRendererAssetMarker();
