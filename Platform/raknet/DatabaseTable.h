#pragma once
// The table store's wire forms, shared by the client plug-in and the loopback
// table store. Strings and byte cells are a 32-bit length and the bytes;
// names (table, column, password) a 16-bit length and the bytes.
//
//  75 query:       stamp (3 bytes), password, table name.
//  76 row update:  stamp, password, table name, mode byte, a bit (row id
//                  given) and the uint32 row id when set, a byte cell count,
//                  then each cell: column name, then the cell value.
//  77 row removal: stamp, password, table name, uint32 row id.
//  78 query reply: the table: uint32 row count; each row: uint32 row id, a
//                  byte cell count, then each cell: its index byte, then the
//                  cell value.
//  79, 80:         the table name.
// A cell value: a type byte (0 number, 1 text, 2 bytes), then a double or a
// length and the bytes.
//
// Every reader is bounded by the bits left: a length past them fails the
// read, and nothing is sized from a count before its bytes are there.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/raknet/BitStream.h"

namespace raknet
{
enum DatabaseCellType : uint8_t
{
    kDatabaseNumber = 0,
    kDatabaseText = 1,
    kDatabaseBinary = 2,
};

enum DatabaseUpdateMode : uint8_t
{
    kDatabaseUpdateOrAdd = 0,
};

struct DatabaseCell
{
    std::string column; // in row updates
    bool present = false;
    DatabaseCellType type = kDatabaseNumber;
    double number = 0.0;
    std::string bytes; // text or binary
};

// A present cell: a number (the bytes unused) or a text or byte cell.
DatabaseCell MakeDatabaseCell(DatabaseCellType type, double number, std::string bytes = {}, std::string column = {});

struct DatabaseRow
{
    uint32_t rowId = 0;
    // By cell index; an index never sent stays absent.
    std::vector<DatabaseCell> cells;
};

struct DatabaseTable
{
    std::vector<DatabaseRow> rows;
};

// The highest cell index a reply may carry.
constexpr uint8_t kDatabaseMaxCellIndex = 63;

void WriteDatabaseName(BitStream& stream, const std::string& name);
bool ReadDatabaseName(BitStream& stream, std::string& name);
void WriteDatabaseValue(BitStream& stream, const DatabaseCell& cell);
bool ReadDatabaseValue(BitStream& stream, DatabaseCell& cell);

void WriteDatabaseTable(BitStream& stream, const DatabaseTable& table);
// False when the table is damaged; the rows read before the damage stay.
bool ReadDatabaseTable(BitStream& stream, DatabaseTable& table);
} // namespace raknet
