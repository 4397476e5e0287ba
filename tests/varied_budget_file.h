// Budget files of every kind of record the scanner tells apart, with the
// places where a file is hardest to cut put on chosen offsets: for the
// tests of scans in chunks.
#pragma once

#include <cstddef>
#include <map>
#include <string>

// Where a chunk boundary may fall, each a trap of its own for a scan that
// starts there.
enum class Cut {
    FIELD9_CR_LF,  // on the CR of a CR LF inside field 9, which more line breaks follow
    FIELD9_LF,     // on the LF of that CR LF
    FIELD9_CR_01,  // on the 0x01 of a CR 0x01 inside field 9
    TEXT,          // inside a label
    AMOUNT,        // inside an amount
    CR_IN_AMOUNT,  // on a CR inside an amount, which is left out of it
    RECORD_CR_LF,  // on the CR that ends a record, before its LF
    RECORD_LF,     // on the LF that begins the next record
    RECORD_CR_01,  // on the CR of a CR 0x01
    RECORD_01,     // on the 0x01 that begins an excluded record
    REVIVAL,       // on a CR that ends an excluded record's exclusion midway
    DECOY,         // on a CR LF inside field 9 that looks like a record start,
                   // before a line break where none may stand
    BAD_LINE,      // on a line break inside a label, where none may stand
};

// A budget file of about `size` bytes from a seed: records with one to six
// items from a small pool of keys, excluded records, field 9 holding line
// breaks, CRs inside amounts, labels beginning with "Not", and now and then
// a text longer than a read block. At each multiple of `spacing`, one cut
// lies exactly on the offset: the cut that `placed` names for that
// multiple (1 for the first), else the cuts that keep the file sound, in
// turn.
std::string varied_budget_file(unsigned seed, std::size_t size, std::size_t spacing,
                               const std::map<std::size_t, Cut>& placed = {});
