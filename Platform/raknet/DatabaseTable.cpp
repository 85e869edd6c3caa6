#include "Platform/raknet/DatabaseTable.h"

namespace raknet
{
namespace
{
bool ReadSized(BitStream& stream, std::string& out, uint32_t length)
{
    if (length > stream.GetNumberOfUnreadBits() / 8)
        return false;
    out.resize(length);
    return length == 0 || stream.ReadBytes(reinterpret_cast<uint8_t*>(out.data()), length);
}
} // namespace

DatabaseCell MakeDatabaseCell(DatabaseCellType type, double number, std::string bytes, std::string column)
{
    DatabaseCell cell;
    cell.column = std::move(column);
    cell.present = true;
    cell.type = type;
    cell.number = number;
    cell.bytes = std::move(bytes);
    return cell;
}

void WriteDatabaseName(BitStream& stream, const std::string& name)
{
    const size_t length = name.size() > 0xffffu ? 0xffffu : name.size();
    stream.WriteUInt16(static_cast<uint16_t>(length));
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(name.data()), length);
}

bool ReadDatabaseName(BitStream& stream, std::string& name)
{
    uint16_t length = 0;
    return stream.ReadUInt16(length) && ReadSized(stream, name, length);
}

void WriteDatabaseValue(BitStream& stream, const DatabaseCell& cell)
{
    stream.WriteUInt8(cell.type);
    if (cell.type == kDatabaseNumber)
    {
        stream.WriteDouble(cell.number);
        return;
    }
    stream.WriteUInt32(static_cast<uint32_t>(cell.bytes.size()));
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(cell.bytes.data()), cell.bytes.size());
}

bool ReadDatabaseValue(BitStream& stream, DatabaseCell& cell)
{
    uint8_t type = 0;
    if (!stream.ReadUInt8(type))
        return false;
    if (type == kDatabaseNumber)
    {
        if (!stream.ReadDouble(cell.number))
            return false;
    }
    else if (type == kDatabaseText || type == kDatabaseBinary)
    {
        uint32_t length = 0;
        if (!stream.ReadUInt32(length) || !ReadSized(stream, cell.bytes, length))
            return false;
    }
    else
        return false;
    cell.type = static_cast<DatabaseCellType>(type);
    cell.present = true;
    return true;
}

void WriteDatabaseTable(BitStream& stream, const DatabaseTable& table)
{
    stream.WriteUInt32(static_cast<uint32_t>(table.rows.size()));
    for (const DatabaseRow& row : table.rows)
    {
        uint8_t count = 0;
        for (const DatabaseCell& cell : row.cells)
            count = static_cast<uint8_t>(count + (cell.present ? 1 : 0));
        stream.WriteUInt32(row.rowId);
        stream.WriteUInt8(count);
        for (size_t index = 0; index < row.cells.size() && index <= kDatabaseMaxCellIndex; ++index)
            if (row.cells[index].present)
            {
                stream.WriteUInt8(static_cast<uint8_t>(index));
                WriteDatabaseValue(stream, row.cells[index]);
            }
    }
}

bool ReadDatabaseTable(BitStream& stream, DatabaseTable& table)
{
    table.rows.clear();
    uint32_t rowCount = 0;
    if (!stream.ReadUInt32(rowCount))
        return false;
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        DatabaseRow row;
        uint8_t cellCount = 0;
        if (!stream.ReadUInt32(row.rowId) || !stream.ReadUInt8(cellCount))
            return false;
        for (uint8_t c = 0; c < cellCount; ++c)
        {
            uint8_t index = 0;
            if (!stream.ReadUInt8(index) || index > kDatabaseMaxCellIndex)
                return false;
            if (row.cells.size() <= index)
                row.cells.resize(static_cast<size_t>(index) + 1);
            DatabaseCell cell;
            if (!ReadDatabaseValue(stream, cell))
                return false;
            row.cells[index] = std::move(cell);
        }
        table.rows.push_back(std::move(row));
    }
    return true;
}
} // namespace raknet
