// db_shape.cpp - the sizes a database file must agree with.
#include "db_shape.h"

namespace kesdb {

long PageBytesFor(long record_size) {
  // The page grows in steps of 4096: (record_size + 16) / 32 steps, clamped to 4096..32768. For
  // 100 bytes this is 116 / 32 = 3 steps, or 12288 bytes. For 12 bytes it is 0 steps, raised to
  // 4096.
  long size = (record_size + 16) / 32 * 4096;
  if (size < 4096) size = 4096;
  if (size > 32768) size = 32768;
  return size;
}

long MostRecordsFor(long record_size) {
  // A record no larger than its locator has no data bytes, so it can hold no records.
  if (record_size <= kLocatorBytes) return 0;
  // The limit is whole records per page times 63 pages, capped at 65535. For 100 bytes that is
  // 12288 / 100 = 122 per page, and 63 * 122 = 7686 records.
  long most = kMostPages * (PageBytesFor(record_size) / record_size);
  return most > 65535 ? 65535 : most;
}

std::vector<std::string> WhyNotADatabase(long count, long record_size, long header_written,
                                         long header_size, long file_size) {
  std::vector<std::string> why;
  // The else-if chain reports at most one of the size problems, the first that applies.
  if (record_size <= kLocatorBytes || record_size > 32768) {
    why.push_back("record size " + std::to_string(record_size) +
                  " is not one the library can use (5 to 32768 bytes)");
  } else if (PageBytesFor(record_size) / record_size == 0) {
    why.push_back("a record of " + std::to_string(record_size) + " bytes does not fit a page");
  } else if (count > MostRecordsFor(record_size)) {
    why.push_back(std::to_string(count) + " records, more than the " +
                  std::to_string(MostRecordsFor(record_size)) + " that 63 pages hold");
  }
  if (header_written > 1)
    why.push_back("header-written word is " + std::to_string(header_written) + ", not 0 or 1");
  if (record_size > kLocatorBytes) {
    // A new file is the prefix alone: the header area is there once the
    // header block or a record behind it was written.
    long header_room = count > 0 || header_written ? header_size : 0;
    long needed = kPrefixBytes + header_room + count * (record_size - kLocatorBytes);
    if (file_size < needed) {
      long room = file_size - kPrefixBytes - header_room;
      // Whole records still present after the prefix and the header. A file too short to hold even
      // those has 0.
      long whole = room > 0 ? room / (record_size - kLocatorBytes) : 0;
      why.push_back("the prefix counts " + std::to_string(count) + " records, the file holds " +
                    std::to_string(whole) + " whole records (" + std::to_string(needed) +
                    " bytes needed, the file has " + std::to_string(file_size) + ")");
    }
  }
  return why;
}

}  // namespace kesdb
