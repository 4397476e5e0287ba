// What the portfolio lister tells ark_inspect (see watch.h).
#pragma once

#include <cstdint>

#include "input_file.h"
#include "watch.h"

// The listing of a portfolio file begins.
void watch_portfolio_file(const InputFile& file);

// The lister is about to take the byte at the offset.
void watch_portfolio_byte(std::uint64_t offset, unsigned char byte);

// A record begins with the next byte; the one before ended at the last byte taken.
// ended_as: what became of it, LISTED, EXCLUDED or HELD.
void watch_portfolio_record(Outcome ended_as);

// A CR came after only `fields` terminators: it does not end the record.
void watch_record_runs_on(std::size_t fields);

// A terminator after the record's last field: the field has no slot.
void watch_extra_field();

// A field terminator ends the field of the slot.
void watch_portfolio_field_end(std::size_t slot);

// A byte of field content, kept in its slot or not.
void watch_content_byte(unsigned char byte);

// A byte that the column of a listed record would show was kept.
void watch_column_byte(unsigned char byte);

// The file has ended: the record being read ends here, if it can.
void watch_portfolio_end();
