#pragma once
// The physics kit: rigid bodies, shapes, scene queries and simulation events
// on Bullet. It includes no engine header; the engine implements its callback
// interfaces (allocator, errors, CPU dispatcher, simulation events, query
// filters) and reaches the rest through these classes.
//
// Model: a scene is one Bullet dynamics world. An actor is one Bullet
// collision object (a rigid body for dynamic actors) over its shape when it
// has one that sits at the body's frame, otherwise over a compound of its
// shapes; adding, removing or moving a shape switches between the two. Shape
// pairs are filtered per pair by the scene's filter shader the first time
// their actors' contact manifolds hold points for them; trigger pairs,
// suppressed pairs and pairs without simulation shapes lose their points
// before the solver sees them. Events are collected during the step and
// delivered by fetchResults on the calling thread.
//
// Threading: everything on one thread at a time, except that simulate runs
// the Bullet step as a task through the CPU dispatcher; the caller must not
// touch the scene until fetchResults.
//
// Triangle meshes and convex meshes are cooked into the kit's own byte format
// (PxCooking) and read back from it (PxPhysics::createTriangleMesh and
// createConvexMesh). Cooked bytes may come from files: the reader bounds every
// count, checks every index and remap entry and refuses damaged data with one
// reported error and a null mesh. A mesh stays alive while shapes use it.
//
// The declarations are in five parts, each including the one before:
// PxKitTypes.h, PxKitGeometry.h, PxKitCallbacks.h, PxKitObjects.h and
// PxKitCooking.h. Users include this header.
#include "Platform/physx/PxKitCooking.h"
