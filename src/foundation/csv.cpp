/*
 * Appends one quoted field to a line, checking the kind against the type held in the value. The
 * field is built apart and added only once it fits, so a throw leaves the line unchanged.
 */
#include "foundation/csv.h"

#include "foundation/logger.h"
#include "foundation/textformat.h"

void csvAppend(std::string& line, size_t size, int kind, const CsvValue& value, int decimals, bool last)
{
    std::string field = "\"";
    if (kind == CSV_TEXT && std::holds_alternative<std::string_view>(value)) {
        field += std::get<std::string_view>(value);
    } else if (kind == CSV_FLOAT && std::holds_alternative<double>(value)) {
        field += formatFixed(std::get<double>(value), decimals);
    } else if (kind == CSV_FLOAT && std::holds_alternative<int>(value)) {
        field += formatFixed(std::get<int>(value), decimals);
    } else if (kind == CSV_INT && std::holds_alternative<int>(value)) {
        field += std::to_string(std::get<int>(value));
    } else {
        throw fatalError("utils", 2621);
    }
    field += '"';
    if (!last) field += ',';
    // Size 0 is tested first because size - 1 would wrap around. With size 10 and 4 characters
    // present, a field of 5 still fits, quotes and comma included.
    if (size == 0 || line.size() + field.size() > size - 1) throw fatalError("utils", 2583, "CSV Buffer Out Of Memory");
    line += field;
}
