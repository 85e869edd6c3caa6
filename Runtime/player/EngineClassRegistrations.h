#pragma once
// The registration of every engine class this build has, in base-before-derived
// order, with the message parameter pseudo-classes. Engine start-up calls it
// once, before the type indices are numbered.
void RegisterAllEngineClasses();
