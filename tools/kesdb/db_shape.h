// db_shape.h - whether a file's prefix and length can be a KESDBMS database.
//
// The file begins with four little-endian words (data version, record
// count, record size with the 4-byte locator prefix, header written), then
// the application header block (its size is not recorded), then the
// records' data parts (record size - 4 bytes each) in physical order.
#ifndef TOOLS_KESDB_DB_SHAPE_H_
#define TOOLS_KESDB_DB_SHAPE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kesdb {

constexpr long kPrefixBytes = 8;
constexpr long kLocatorBytes = 4;
constexpr long kMostPages = 63;

// Bytes of a page for records of this size (protected mode).
long PageBytesFor(long record_size);
// Records a database of this record size can hold at most.
long MostRecordsFor(long record_size);

// Reasons why a file of `file_size` bytes whose prefix says `count` records
// of `record_size` bytes (header written `header_written`) behind a header
// block of `header_size` bytes cannot be a database; empty when it can.
std::vector<std::string> WhyNotADatabase(long count, long record_size, long header_written,
                                         long header_size, long file_size);

}  // namespace kesdb

#endif  // TOOLS_KESDB_DB_SHAPE_H_
