#pragma once
// Lines of comma-separated, double-quoted fields.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

// Comma-separated fields, each in double quotes: kind 0 text, 1 a number with the given decimals,
// 2 an integer ("%d"); a comma follows unless last. The line may hold at most size - 1
// characters: a field that does not fit throws fatalError, as does an unknown kind or a value that
// does not suit the kind.
enum CsvKind { CSV_TEXT = 0, CSV_FLOAT = 1, CSV_INT = 2 };
using CsvValue = std::variant<std::string_view, double, int>;
void csvAppend(std::string& line, size_t size, int kind, const CsvValue& value, int decimals, bool last);
