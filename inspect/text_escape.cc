// Texts as they reach their readers: a terminal, a JSON parser, a CSV
// reader, a database.
#include "text_escape.h"

#include <algorithm>
#include <array>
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

// A whole text as the pieces of one.
struct Whole {
    std::string_view text;

    template <class Take>
    void operator()(const Take& take) const
    {
        if (!text.empty())
            take(text);
    }
};

static Whole whole(std::string_view text)
{
    return {text};
}

// Printable ASCII but for the bytes of `special`: what an escaper copies
// as it stands.
using PlainBytes = std::array<bool, 256>;

static constexpr PlainBytes plain_bytes(std::string_view special)
{
    PlainBytes plain{};
    for (unsigned byte = 0x20; byte < 0x7F; ++byte)
        plain[byte] = special.find(static_cast<char>(byte)) == std::string_view::npos;
    return plain;
}

static constexpr PlainBytes terminal_plain = plain_bytes(""), json_plain = plain_bytes("\"\\");

// The length of the run of plain bytes from `at` on.
static std::size_t plain_run(std::string_view text, std::size_t at, const PlainBytes& plain)
{
    std::size_t end = at;
    while (end < text.size() && plain[static_cast<unsigned char>(text[end])])
        ++end;
    return end - at;
}

static void append_terminal_chars(std::string& out, std::string_view text, TextForm form)
{
    for (std::size_t at = 0; at < text.size();) {
        if (std::size_t plain = plain_run(text, at, terminal_plain); plain != 0) {
            out.append(text.substr(at, plain));
            at += plain;
            continue;
        }
        Piece piece = next_piece(text, at, form);
        if (piece.byte || is_control(piece.character))
            append_escape(out, "\\x", piece.character);
        else if (is_hidden_format(piece.character))
            append_escape(out, "\\u", piece.character);
        else
            out += text.substr(at, piece.length);
        at += piece.length;
    }
}

std::string terminal_text(std::string_view text, TextForm form)
{
    std::string out;
    append_terminal_chars(out, text, form);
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

static void append_json_chars(std::string& out, std::string_view text, TextForm form)
{
    for (std::size_t at = 0; at < text.size();) {
        if (std::size_t plain = plain_run(text, at, json_plain); plain != 0) {
            out.append(text.substr(at, plain));
            at += plain;
            continue;
        }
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
}

std::string json_string(std::string_view text, TextForm form)
{
    std::string out;
    append_text(out, text, TextStyle::JSON, form, SqlDialect::SQLITE);
    return out;
}

// The text with each of its quotes doubled, as CSV and SQL write a quote
// inside quotes.
static void append_quotes_doubled(std::string& out, std::string_view text, char quote)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t found = text.find(quote, at);
        if (found == std::string_view::npos) {
            out += text.substr(at);
            return;
        }
        out += text.substr(at, found + 1 - at);
        out += quote;
        at = found + 1;
    }
}

std::string csv_cell(std::string_view text)
{
    std::string out;
    append_text(out, text, TextStyle::CSV, TextForm::UTF8, SqlDialect::SQLITE);
    return out;
}

// What the writing of a whole text depends on, learnt from its pieces
// before any of it is written.
struct Survey {
    bool utf8 = true;
    bool zero_byte = false;
    std::uint64_t cr_lf = 0;      // CR LF pairs
    bool after_cr = false;        // the last piece ended with a CR
};

// The bytes for which a CSV cell is quoted.
static constexpr std::array<bool, 256> csv_special = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : {',', '"', '\r', '\n'})
        special[c] = true;
    return special;
}();

// Each look is a pass that the compiler and the C library make fast: a
// zero byte and LF by memchr, a byte above ASCII by or-ing them all.
static void survey_piece(Survey& survey, std::string_view piece, TextForm form)
{
    for (std::size_t at = piece.find('\n'); at != std::string_view::npos; at = piece.find('\n', at + 1))
        survey.cr_lf += at == 0 ? survey.after_cr : piece[at - 1] == '\r';
    survey.after_cr = !piece.empty() && piece.back() == '\r';
    survey.zero_byte = survey.zero_byte || piece.find('\0') != std::string_view::npos;
    unsigned char all = 0;
    for (char c : piece)
        all |= static_cast<unsigned char>(c);
    survey.utf8 = survey.utf8 && (all < 0x80 || is_utf8(piece, form));
}

template <class Pieces>
static Survey survey_of(const Pieces& pieces, TextForm form)
{
    Survey survey;
    pieces([&](std::string_view piece) { survey_piece(survey, piece, form); });
    return survey;
}

// Whether a CSV cell of the text needs quotes: learnt at the first byte
// that asks for them.
template <class Pieces>
static bool needs_csv_quotes(const Pieces& pieces)
{
    bool quoted = false;
    pieces([&](std::string_view piece) {
        quoted = quoted || std::any_of(piece.begin(), piece.end(),
                                       [](char c) { return csv_special[static_cast<unsigned char>(c)]; });
    });
    return quoted;
}

template <class Pieces>
static bool any_zero_byte(const Pieces& pieces)
{
    bool zero = false;
    pieces([&](std::string_view piece) { zero = zero || piece.find('\0') != std::string_view::npos; });
    return zero;
}

bool holds_zero_byte(const TextPieces& pieces)
{
    return any_zero_byte(pieces);
}

// The strings of an SQL text joined with ||, as a balanced tree: a text of
// many line breaks makes an expression only as deep as the log of their
// count, which every database parses (SQLite refuses one deeper than a
// thousand). The tree is walked in order, so that its strings are written
// as the text comes: each step writes the parentheses and the || before
// the next string.
struct JoinWalk {
    struct Node {
        std::uint64_t first, end;  // the strings under it
        int stage = 0;             // 0 to enter, 1 after its left side, 2 after its right
    };
    std::vector<Node> path;
};

static void start_walk(JoinWalk& walk, std::uint64_t strings)
{
    walk.path.assign(1, {0, strings});
}

// Writes what comes before the next string, or after the last.
// @return false once every string is written
static bool next_string(JoinWalk& walk, std::string& out)
{
    while (!walk.path.empty()) {
        JoinWalk::Node node = walk.path.back();
        if (node.end - node.first == 1) {
            walk.path.pop_back();
            return true;
        }
        std::uint64_t middle = node.first + (node.end - node.first) / 2;
        bool left_wrapped = middle - node.first > 1, right_wrapped = node.end - middle > 1;
        switch (walk.path.back().stage++) {
        case 0:
            out += left_wrapped ? "(" : "";
            walk.path.push_back({node.first, middle});
            break;
        case 1:
            out += left_wrapped ? ") || " : " || ";
            out += right_wrapped ? "(" : "";
            walk.path.push_back({middle, node.end});
            break;
        default:
            out += right_wrapped ? ")" : "";
            walk.path.pop_back();
        }
    }
    return false;
}

static void append_hex(std::string& out, std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
}

// A CR right before an LF would be read as a line end by sqlite3's shell,
// and dropped: the pair is split over two joined strings.
template <class Pieces, class AfterPiece>
static void append_sql_string(std::string& out, const Pieces& pieces, const Survey& survey,
                              const AfterPiece& after_piece)
{
    if (survey.cr_lf == 0) {
        out += '\'';
        pieces([&](std::string_view piece) {
            append_quotes_doubled(out, piece, '\'');
            after_piece();
        });
        out += '\'';
        return;
    }
    JoinWalk walk;
    start_walk(walk, survey.cr_lf + 1);
    next_string(walk, out);
    out += '\'';
    bool after_cr = false;
    pieces([&](std::string_view piece) {
        for (char c : piece) {
            if (after_cr && c == '\n') {
                out += '\'';
                next_string(walk, out);
                out += '\'';
            }
            out += c;
            if (c == '\'')
                out += '\'';
            after_cr = c == '\r';
        }
        after_piece();
    });
    out += '\'';
    next_string(walk, out);
}

static constexpr std::array<bool, 256> copy_special = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : {'\\', '\t', '\n', '\r'})
        special[c] = true;
    return special;
}();

static void append_copy_chars(std::string& out, std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::size_t end = at;
        while (end < text.size() && !copy_special[static_cast<unsigned char>(text[end])])
            ++end;
        out += text.substr(at, end - at);
        if (end == text.size())
            return;
        at = end;
        switch (text[at]) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        default: out += "\\r"; break;
        }
    }
}

// Each piece through `append`, between the text's opening and closing.
template <class Pieces, class Append, class AfterPiece>
static void append_pieces(std::string& out, const Pieces& pieces, const char* opening, const char* closing,
                          const Append& append, const AfterPiece& after_piece)
{
    out += opening;
    pieces([&](std::string_view piece) {
        append(piece);
        after_piece();
    });
    out += closing;
}

template <class Pieces, class AfterPiece>
static void append_sql(std::string& out, const Pieces& pieces, TextForm form, SqlDialect dialect,
                       const AfterPiece& after_piece)
{
    auto hex = [&](std::string_view piece) { append_hex(out, piece); };
    if (dialect == SqlDialect::POSTGRESQL && form == TextForm::BYTES)
        return append_pieces(out, pieces, "'\\x", "'::bytea", hex, after_piece);
    Survey survey = survey_of(pieces, form);
    if (dialect == SqlDialect::POSTGRESQL && survey.zero_byte) {
        out += "CAST('a text holds a zero byte, which a PostgreSQL text cannot hold: export with --encoding raw "
               "to keep texts as bytes' AS INTEGER)";
        return;
    }
    // SQLite keeps a blob a blob; PostgreSQL, given this script by mistake,
    // knows no type BLOB and stops, where the bare X'...' would be a bit
    // string stored as the text of its digits.
    if (dialect == SqlDialect::SQLITE && (form == TextForm::BYTES || !survey.utf8 || survey.zero_byte))
        return append_pieces(out, pieces, "CAST(X'", "' AS BLOB)", hex, after_piece);
    append_sql_string(out, pieces, survey, after_piece);
}

template <class Pieces, class AfterPiece>
static bool append_styled(std::string& out, const Pieces& pieces, TextStyle style, TextForm form,
                          SqlDialect dialect, const AfterPiece& after_piece)
{
    switch (style) {
    case TextStyle::TERMINAL:
        append_pieces(out, pieces, "", "", [&](std::string_view piece) { append_terminal_chars(out, piece, form); },
                      after_piece);
        return true;
    case TextStyle::JSON:
        append_pieces(out, pieces, "\"", "\"", [&](std::string_view piece) { append_json_chars(out, piece, form); },
                      after_piece);
        return true;
    case TextStyle::CSV: {
        bool quoted = needs_csv_quotes(pieces);
        append_pieces(out, pieces, quoted ? "\"" : "", quoted ? "\"" : "",
                      [&](std::string_view piece) { quoted ? append_quotes_doubled(out, piece, '"') : void(out += piece); },
                      after_piece);
        return true;
    }
    case TextStyle::SQL: append_sql(out, pieces, form, dialect, after_piece); return true;
    case TextStyle::COPY:
        if (form == TextForm::BYTES) {
            append_pieces(out, pieces, "\\\\x", "", [&](std::string_view piece) { append_hex(out, piece); },
                          after_piece);
            return true;
        }
        if (any_zero_byte(pieces))
            return false;
        append_pieces(out, pieces, "", "", [&](std::string_view piece) { append_copy_chars(out, piece); },
                      after_piece);
        return true;
    }
    return false;
}

bool append_text(std::string& out, const TextPieces& pieces, TextStyle style, TextForm form, SqlDialect dialect,
                 const std::function<void()>& after_piece)
{
    if (!after_piece)
        return append_styled(out, pieces, style, form, dialect, [] {});
    return append_styled(out, pieces, style, form, dialect, after_piece);
}

bool append_text(std::string& out, std::string_view text, TextStyle style, TextForm form, SqlDialect dialect)
{
    return append_styled(out, whole(text), style, form, dialect, [] {});
}

std::string sql_literal(std::string_view text, TextForm form, SqlDialect dialect)
{
    std::string out;
    append_text(out, text, TextStyle::SQL, form, dialect);
    return out;
}

std::optional<std::string> copy_value(std::string_view text, TextForm form)
{
    std::string out;
    if (!append_text(out, text, TextStyle::COPY, form, SqlDialect::POSTGRESQL))
        return std::nullopt;
    return out;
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
