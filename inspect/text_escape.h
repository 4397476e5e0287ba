// Texts as they reach their readers: a terminal, a JSON parser, a CSV
// reader, a database. A text is UTF-8, or bytes whose values above ASCII
// stand for no character (data read with --encoding raw); a byte that is
// not part of valid UTF-8 is taken as such a byte too.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class TextForm { UTF8, BYTES };

// For a terminal or a message: every control character (C0, DEL, C1) and
// every byte that stands for no character as \xNN, the rest as it is.
std::string terminal_text(std::string_view text, TextForm form = TextForm::UTF8);

// A path as a text for an export or a script to match on, always UTF-8,
// and never the same for two paths: as it stands where it is UTF-8 and does
// not begin with a double quote; else in double quotes, with a quote and a
// backslash inside escaped by a backslash and each byte that is not part of
// UTF-8 as \xNN.
std::string path_text(std::string_view path);

// The length of the UTF-8 character of two bytes or more that begins at
// `at` (shortest form, no surrogates); 0 where none begins there.
std::size_t utf8_character_at(std::string_view text, std::size_t at);

// A JSON string, quotes included: quote, backslash and the control
// characters escaped; a byte that stands for no character as the character
// of the same number (\u00NN).
std::string json_string(std::string_view text, TextForm form = TextForm::UTF8);

// A CSV cell (RFC 4180): every byte as it stands, the cell quoted where it
// holds a comma, a quote, CR or LF.
std::string csv_cell(std::string_view text);

// The database a script is for: SQLite takes any value in any column,
// PostgreSQL keeps bytes (BYTEA) and texts apart and holds no zero byte in
// a text.
enum class SqlDialect { SQLITE, POSTGRESQL };

// An SQL literal: a string in single quotes (a CR LF in it split over two
// strings joined with ||), or for bytes a BLOB literal (X'...'), in
// PostgreSQL a BYTEA one ('\x...'::bytea). SQLite also takes a text that is
// not UTF-8 or holds a zero byte as a BLOB; PostgreSQL has no place for a
// zero byte in a text, and its literal is then an expression that fails
// with a message saying so, so that loading the script stops and stores
// nothing of it.
std::string sql_literal(std::string_view text, TextForm form = TextForm::UTF8,
                        SqlDialect dialect = SqlDialect::SQLITE);

// A value of a PostgreSQL COPY block, in its text format: a text with the
// backslash, tab, LF and CR escaped; bytes in BYTEA's hex form, its
// backslash escaped in turn. None for a text with a zero byte, which no
// PostgreSQL text holds.
std::optional<std::string> copy_value(std::string_view text, TextForm form = TextForm::UTF8);

// The value that stands for NULL in a COPY block.
inline constexpr const char* COPY_NULL = "\\N";

// A text of an export given in pieces, in order, for one that may be too
// large to hold: calls `take` with each piece. A piece ends where a
// character ends (a text decoded from a code page, or bytes).
using TextPieces = std::function<void(const std::function<void(std::string_view)>&)>;

// How an export writes a text: as a terminal shows it (terminal_text), as a
// JSON string, a CSV cell, an SQL literal or a value of a COPY block.
enum class TextStyle { TERMINAL, JSON, CSV, SQL, COPY };

// Appends the text in the style to `out`, as the functions above write a
// whole text, calling `after_piece` once each piece is written (to move
// what `out` holds elsewhere).
// @return false, with nothing appended, for a COPY value that cannot be
//         one (a text with a zero byte)
bool append_text(std::string& out, const TextPieces& pieces, TextStyle style, TextForm form, SqlDialect dialect,
                 const std::function<void()>& after_piece = {});

// The same for a whole text.
bool append_text(std::string& out, std::string_view text, TextStyle style, TextForm form, SqlDialect dialect);

// Whether a text given in pieces holds a zero byte.
bool holds_zero_byte(const TextPieces& pieces);

// A word for a shell command that a finding suggests: as it stands when
// it holds nothing the shell would read otherwise, else quoted.
std::string shell_word(std::string_view text);
