#pragma once
// The managed back ends' tables: each back end fills the table of its
// transfer kind with its operations (FillManagedTransferTable<T>), and
// CreateManagedTransferTables makes and registers them once the scripting
// runtime is ready.
#include "Runtime/Mono/serialize/ManagedTransferTable.h"

class TypeTreeBuilder;
class DirectBinaryWrite;
class DirectBinaryRead;
class SwappedBinaryRead;
class IDRemapTransfer;
class TolerantBinaryRead;
class JsonWriteTransfer;
class JsonReadTransfer;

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
template <>
void FillManagedTransferTable<JsonWriteTransfer>(ManagedTransferTable& table);
template <>
void FillManagedTransferTable<JsonReadTransfer>(ManagedTransferTable& table);
// Adds the JSON kinds' lists (9, then 8) to every class cache built.
ManagedCommandListBuilder ManagedJsonCommandListBuilder();

// Creates, fills and registers the tables of the built-in kinds and the JSON
// kinds, and the JSON kinds' list builder (once; later calls do nothing).
// Needs the common classes and the class cache.
void CreateManagedTransferTables();
// Unregisters and frees them (runtime shutdown).
void DestroyManagedTransferTables();

// VeltoEngine.Object, the class of the engine-object row.
ScriptingClassPtr ManagedEngineObjectClass();
