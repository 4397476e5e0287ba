// Reading CSV back as RFC 4180 writes it.
#include "csv_reader.h"

// Goes through the text once, one cell per round, with the unfinished row and cell kept between
// rounds. Empty text gives an empty list of rows, which differs from none.
std::optional<std::vector<CsvRow>> csv_rows(std::string_view text)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string cell;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '"') {
            for (++at;; ++at) {
                if (at >= text.size())
                    return std::nullopt;
                // A quote followed by another is data, and both are consumed: "a""b" reads as a"b.
                // A quote with anything else after it closes the cell.
                if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"')
                    cell += text[++at];
                else if (text[at] == '"')
                    break;
                else
                    cell += text[at];
            }
            ++at;
        } else {
            for (; at < text.size() && text[at] != ',' && text[at] != '\r'; ++at) {
                if (text[at] == '"' || text[at] == '\n')
                    return std::nullopt;
                cell += text[at];
            }
        }
        row.push_back(std::move(cell));
        cell.clear();
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        // Reached when no comma follows the cell, so a lone CR, text after a closing quote and the
        // end of the text are all refused here.
        if (text.substr(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        rows.push_back(std::move(row));
        row.clear();
    }
    return rows;
}
