// Texts as they reach their readers: a terminal, a JSON parser, a CSV
// reader, a database.
#include "text_escape.h"

#include <cstdio>
#include <vector>

namespace {

// One character of a text, or one byte that stands for none.
struct Piece {
    char32_t character;  // the byte's value for a byte
    std::size_t length;  // in the text
    bool byte;
};

bool continues(std::string_view text, std::size_t at)
{
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// A UTF-8 sequence at `at`, shortest form only, no surrogates; anything
// else is a byte.
Piece next_piece(std::string_view text, std::size_t at, TextForm form)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const Piece byte{lead, 1, true};
    if (lead < 0x80)
        return {lead, 1, false};
    if (form == TextForm::BYTES || lead < 0xC2 || lead > 0xF4)
        return byte;
    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (std::size_t i = 1; i < length; ++i)
        if (!continues(text, at + i))
            return byte;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90)
        || (lead == 0xF4 && second > 0x8F))
        return byte;
    char32_t character = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        character = character << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {character, length, false};
}

bool is_control(char32_t character)
{
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

// Characters that a terminal does not show but that turn or hide the text
// around them: the bidirectional marks, embeddings, overrides and isolates,
// and the zero-width ones.
bool is_hidden_format(char32_t character)
{
    return character == 0x061C || (character >= 0x200B && character <= 0x200F)
           || (character >= 0x202A && character <= 0x202E) || (character >= 0x2060 && character <= 0x2064)
           || (character >= 0x2066 && character <= 0x2069) || character == 0xFEFF;
}

// Whether every byte of the text is part of a UTF-8 character.
bool is_utf8(std::string_view text, TextForm form)
{
    for (std::size_t at = 0; at < text.size();) {
        Piece piece = next_piece(text, at, form);
        if (piece.byte)
            return false;
        at += piece.length;
    }
    return true;
}

void append_escape(std::string& out, const char* prefix, char32_t value)
{
    char escape[12];
    std::snprintf(escape, sizeof escape, "%s%02X", prefix, static_cast<unsigned>(value));
    out += escape;
}

}  // namespace

std::string terminal_text(std::string_view text, TextForm form)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        Piece piece = next_piece(text, at, form);
        if (piece.byte || is_control(piece.character))
            append_escape(out, "\\x", piece.character);
        else if (is_hidden_format(piece.character))
            append_escape(out, "\\u", piece.character);
        else
            out += text.substr(at, piece.length);
        at += piece.length;
    }
    return out;
}

std::size_t utf8_character_at(std::string_view text, std::size_t at)
{
    Piece piece = next_piece(text, at, TextForm::UTF8);
    return piece.byte || piece.length < 2 ? 0 : piece.length;
}

std::string path_text(std::string_view path)
{
    if (is_utf8(path, TextForm::UTF8) && !path.starts_with('"'))
        return std::string(path);
    std::string out = "\"";
    for (std::size_t at = 0; at < path.size();) {
        Piece piece = next_piece(path, at, TextForm::UTF8);
        if (piece.byte)
            append_escape(out, "\\x", piece.character);
        else if (piece.character == '"' || piece.character == '\\')
            out += '\\' + std::string(path.substr(at, 1));
        else
            out += path.substr(at, piece.length);
        at += piece.length;
    }
    return out + '"';
}

std::string json_string(std::string_view text, TextForm form)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        Piece piece = next_piece(text, at, form);
        if (piece.byte || is_control(piece.character)) {
            append_escape(out, "\\u00", piece.character);
        } else if (piece.character == '"' || piece.character == '\\') {
            out += '\\';
            out += static_cast<char>(piece.character);
        } else {
            out += text.substr(at, piece.length);
        }
        at += piece.length;
    }
    return out + '"';
}

std::string csv_cell(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string cell = "\"";
    for (char c : text)
        cell += c == '"' ? std::string("\"\"") : std::string(1, c);
    return cell + '"';
}

// Whether SQL can hold the text as a string: UTF-8 throughout, no zero byte.
static bool fits_sql_string(std::string_view text, TextForm form)
{
    return is_utf8(text, form) && text.find('\0') == std::string_view::npos;
}

// The pieces from `first` to `end` joined with ||, as a balanced tree:
// a text of many line breaks makes an expression only as deep as the log
// of their count, which every database parses (SQLite refuses one
// deeper than a thousand).
static std::string joined_evenly(const std::vector<std::string>& pieces, std::size_t first, std::size_t end)
{
    if (end - first == 1)
        return pieces[first];
    std::size_t middle = first + (end - first) / 2;
    std::string left = joined_evenly(pieces, first, middle), right = joined_evenly(pieces, middle, end);
    if (middle - first > 1)
        left = "(" + left + ")";
    if (end - middle > 1)
        right = "(" + right + ")";
    return left + " || " + right;
}

static std::string hex_digits(std::string_view bytes)
{
    std::string hex;
    for (unsigned char byte : bytes)
        append_escape(hex, "", byte);
    return hex;
}

std::string sql_literal(std::string_view text, TextForm form, SqlDialect dialect)
{
    if (dialect == SqlDialect::POSTGRESQL) {
        if (form == TextForm::BYTES)
            return "'\\x" + hex_digits(text) + "'::bytea";
        if (text.find('\0') != std::string_view::npos)
            return "CAST('a text holds a zero byte, which a PostgreSQL text cannot hold: export with --encoding raw "
                   "to keep texts as bytes' AS INTEGER)";
    } else if (form == TextForm::BYTES || !fits_sql_string(text, form)) {
        // SQLite keeps a blob a blob; PostgreSQL, given this script by
        // mistake, knows no type BLOB and stops, where the bare X'...'
        // would be a bit string stored as the text of its digits.
        return "CAST(X'" + hex_digits(text) + "' AS BLOB)";
    }
    // A CR right before an LF would be read as a line end by sqlite3's
    // shell, and dropped: the pair is split over two joined strings.
    std::vector<std::string> pieces{"'"};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'')
            pieces.back() += "''";
        else
            pieces.back() += text[i];
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            pieces.push_back("'");
    }
    for (std::string& piece : pieces)
        piece += "'";
    return joined_evenly(pieces, 0, pieces.size());
}

std::optional<std::string> copy_value(std::string_view text, TextForm form)
{
    if (form == TextForm::BYTES)
        return "\\\\x" + hex_digits(text);
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string value;
    value.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\t': value += "\\t"; break;
        case '\n': value += "\\n"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

#ifdef _WIN32
// cmd.exe: double quotes, which a file name cannot hold.
std::string shell_word(std::string_view text)
{
    if (!text.empty() && text.find_first_of(" &()[]{}^=;!'+,`~%") == std::string_view::npos)
        return std::string(text);
    return "\"" + std::string(text) + "\"";
}
#else
// POSIX shells: single quotes, and a single quote as '\''.
std::string shell_word(std::string_view text)
{
    static constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%";
    // A word that begins with "-" would be taken for an option.
    std::string start = text.starts_with('-') ? "./" : "";
    if (!text.empty() && text.find_first_not_of(plain) == std::string_view::npos)
        return start + std::string(text);
    std::string word = start + "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}
#endif
