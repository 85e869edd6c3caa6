#pragma once
// The managed back ends' tables: each back end fills the table of its
// transfer kind with its operations (FillManagedTransferTable<T>), and
// CreateManagedTransferTables makes and registers them once the scripting
// runtime is ready.
#include "Runtime/serialize/managed/ManagedTransferTable.h"

class TypeTreeBuilder;
class DirectBinaryWrite;
class DirectBinaryRead;
class SwappedBinaryRead;
class IDRemapTransfer;
class TolerantBinaryRead;

template <typename TTransfer>
void FillManagedTransferTable(ManagedTransferTable& table);
template <>
void FillManagedTransferTable<TypeTreeBuilder>(ManagedTransferTable& table);
template <>
void FillManagedTransferTable<DirectBinaryWrite>(ManagedTransferTable& table);
template <>
void FillManagedTransferTable<DirectBinaryRead>(ManagedTransferTable& table);
template <>
void FillManagedTransferTable<SwappedBinaryRead>(ManagedTransferTable& table);
template <>
void FillManagedTransferTable<IDRemapTransfer>(ManagedTransferTable& table);
template <>
void FillManagedTransferTable<TolerantBinaryRead>(ManagedTransferTable& table);

// Creates, fills and registers the tables of the built-in kinds (once; later
// calls do nothing). Needs the common classes and the class cache.
void CreateManagedTransferTables();
// Unregisters and frees them (runtime shutdown).
void DestroyManagedTransferTables();

// VeltoEngine.Object, the class of the engine-object row.
ScriptingClassPtr ManagedEngineObjectClass();
