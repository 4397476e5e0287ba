// The table of finding codes. The codes are part of what ark_inspect
// promises: they are listed in its manual page and never renamed.
#include "finding_codes.h"

#include <cstdint>

// Gives each finding code its printed name, the noun for its hidden findings and the number shown
// without --verbose. code_info uses the enum's value as an index into the table, so the rows must
// stand in the order of Code.
static constexpr std::size_t ALL = SIZE_MAX;
// The limit for kinds that one damaged file can repeat for record after record.
static constexpr std::size_t FEW = 5;

static const CodeInfo codes[] = {
    {"argument-count", "argument counts", ALL},
    {"flag", "flags", ALL},
    {"secondary-not-read", "secondary files", ALL},
    {"missing-file", "missing files", ALL},
    {"unreadable-file", "unreadable files", ALL},
    {"unstored-file", "data files that hold nothing stored", ALL},
    {"name-case", "file names", ALL},
    {"output-not-made", "outputs", ALL},
    {"output-is-data-file", "outputs", ALL},
    {"output-device", "outputs", ALL},
    {"bad-header", "file beginnings", ALL},
    {"byte-order-mark", "byte-order marks", ALL},
    {"lf-line-ends", "line ends", ALL},
    {"doubled-cr", "line ends", ALL},
    {"cr-added", "line ends", ALL},
    {"cr-to-lf", "line ends", ALL},
    {"line-break-in-field", "line breaks", ALL},
    {"text-too-wide", "report texts", ALL},
    {"volume-full", "volumes", ALL},
    {"excluded-record", "excluded records", 0},
    {"not-label", "labels beginning with \"Not\"", FEW},
    {"amount-text", "amounts", FEW},
    {"cut-off", "files cut short", FEW},
    {"field-count", "records with a field count other than 23", FEW},
    {"text-bytes", "texts", FEW},
    {"re-encoded", "files", ALL},
    {"end-padding", "file ends", ALL},
    {"read-alone", "secondary files", ALL},
    {"hidden-findings", "hidden findings", ALL},
};
// Stops the build when a code is added without its row, or the reverse. Two rows that are swapped
// still pass.
static_assert(sizeof codes / sizeof codes[0] == static_cast<std::size_t>(Code::COUNT));

const CodeInfo& code_info(Code code)
{
    // There is no range check: Code::COUNT would read past the end of the table.
    return codes[static_cast<std::size_t>(code)];
}
