// A budget file of many records whose texts hold what SQL scripts must
// carry with care, and the items its JSON export gives, read with a real
// JSON parser: what a database loaded from the SQL export must hold too.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures.h"

// Records of two items each, over a thousand of each table's rows, their
// texts holding a tab, a backslash, quotes, a semicolon, CP437 bytes, and
// field 9 lines of their own ("\." among them) between CR LF.
std::string many_texts_budget_file(int records);

// Writes such a file of the given number of records as the directory's
// budget.ark, and gives each item its JSON Lines export lists, read with
// a real JSON parser, as an object of the file, record, field,
// amount_text, class and label the export gives it, in file order.
std::vector<nlohmann::json> write_many_texts(const ScratchDir& dir, int records);
