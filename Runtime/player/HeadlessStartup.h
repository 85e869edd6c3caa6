#pragma once
// The engine without graphics, the shell or a data folder, for the programs
// that read and write the engine's files rather than play them (the scene-audio
// renderer, the content builder, the data-folder maker): the runtime
// (allocators, file system), the engine with every class and module the
// player registers, and the persistent manager, which reads serialized files
// from disk. A stored file says which of its classes carry a script identifier
// only by the classes its reader knows, so a program that registered fewer
// classes than the player would misread the files holding the others.
// Once per process; main thread only. There is no matching stop: such a
// program ends with its process.
class PersistentManager;

// The persistent manager once the engine runs; null (after the failing step's
// message on the console) when it does not start. Later calls answer the same
// manager.
PersistentManager* StartHeadlessEngine();
