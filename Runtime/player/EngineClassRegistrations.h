#pragma once
// The registration of every engine class this build has, in base-before-derived
// order, with the message parameter pseudo-classes. Engine start-up calls it
// once, before the type indices are numbered.
void RegisterAllEngineClasses();

// A registration function of a module this list does not name (a later
// subsystem's, or a test's classes); run after the engine's own, in the order
// added. At most 32; call before engine start.
using EngineClassRegistration = void (*)();
void AddEngineClassRegistration(EngineClassRegistration registration);
