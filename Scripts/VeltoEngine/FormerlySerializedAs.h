#pragma once
// Former serialized names of script fields. A field renamed in code keeps
// reading data stored under its old name: the old name is declared with the
// field and handed to the engine's table of former field names, under the
// name of every class whose data hold the field (the readers look a field up
// by the name of the class being read, so a subclass needs the entries of
// the fields it inherits).
//
//     c.Field("m_Entries", &Group::m_Entries, ambrel::kFieldPrivate);
//     Serialization::FormerlySerializedAs(c, "m_Listeners");
//
// Former names are static texts. The engine's table is written on the main
// thread only and read by the loaders without locks: the names declared with
// a field go in while its class is described, and when a script image has
// loaded (on the main thread, before any of its data can be read) every class
// of the image gets the names of the fields it inherits. No class registers
// anything itself, and nothing is written later from a loading thread.
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine::Serialization
{
class FormerlySerializedAsAttribute : public System::Attribute
{
public:
    void Ctor(Ref<System::String> oldName) { m_oldName = oldName; }
    Ref<System::String> get_oldName() { return m_oldName; }

    Ref<System::String> m_oldName;

    static void DescribeClass(ambrel::ClassBuilder<FormerlySerializedAsAttribute>& c);
};

// Records oldName for the field the class described last and registers it
// under the class's name.
void RecordFormerFieldName(ambrel::Class* klass, const char* oldName);

template <typename T>
void FormerlySerializedAs(ambrel::ClassBuilder<T>& c, const char* oldName)
{
    c.template FieldAttribute<FormerlySerializedAsAttribute>();
    RecordFormerFieldName(c.GetClass(), oldName);
}

// Registers under the class's own name the former names of the fields it
// inherits; once per class (later calls return at once).
void InheritFormerFieldNames(ambrel::Class* klass);
// The same for every class of a loaded image.
void InheritFormerFieldNamesOfImage(const ambrel::Image* image);
// Registers under className the former names of the fields of source and of
// its bases: for generic definitions, whose instances share their name.
void RegisterFormerFieldNamesUnder(const ambrel::Class* source, const char* className);

// The former names recorded for a field, in the order declared.
std::vector<const char*> FormerFieldNames(const ambrel::Field* field);
} // namespace VeltoEngine::Serialization
