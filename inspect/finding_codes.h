// The kinds of finding ark_inspect reports, each with a stable code that
// scripts and editors may match on, and how many of a kind are shown
// before the rest are only counted.
#pragma once

#include <cstddef>

enum class Code {
    ARGUMENT_COUNT, FLAG, SECONDARY_NOT_READ, MISSING_FILE, UNREADABLE_FILE, UNSTORED_FILE, NAME_CASE, OUTPUT_NOT_MADE,
    OUTPUT_IS_DATA_FILE, OUTPUT_DEVICE, BAD_HEADER, BYTE_ORDER_MARK, LF_LINE_ENDS, DOUBLED_CR, CR_ADDED, CR_TO_LF,
    LINE_BREAK_IN_FIELD, TEXT_TOO_WIDE, VOLUME_FULL, EXCLUDED_RECORD, NOT_LABEL, AMOUNT_TEXT, CUT_OFF,
    FIELD_COUNT, TEXT_BYTES, REENCODED, END_PADDING, READ_ALONE, HIDDEN_FINDINGS,
    COUNT
};

struct CodeInfo {
    const char* name;         // the stable code, as printed
    const char* things;       // what findings of the code are about, for "3 more ... not shown"
    std::size_t shown;        // findings shown without --verbose
};

const CodeInfo& code_info(Code code);
