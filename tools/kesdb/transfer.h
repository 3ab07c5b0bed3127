// transfer.h - `kesdb export` and `kesdb import`: a database's records and
// header block as text, and a database made from such text.
//
// Both work on a throw-away machine: export reads a copy of the file there
// through the library, import makes the new database there through the
// library's exports (DBMSCREATEDB, DBMSADD, DBMSSORT, DBMSWRITEHEADER,
// DBMSSAVEDB, DBMSCLOSEDB) and only then puts it in place, beside the file
// named and renamed onto it, so that a failure leaves nothing behind.
//
// Text formats (the fields are those of the layout, layout.h):
//
//   csv   #kesdb dataVersion=1 recordSize=44 headerSize=0 headerWritten=0
//         name,phone
//         "Baptiste, Jean",555-0178
//
//     The first line carries the file's facts (header=HEX follows when the
//     header block was written), the second the field names, then one
//     record a line; a value is quoted ("...", a quote doubled) when it
//     holds a comma, a quote or blanks at an end. Text holding control
//     characters cannot be written as csv: use json.
//
//   json  one JSON object a line (JSON Lines): first
//         {"kesdb":{"dataVersion":1,"recordSize":44,"headerSize":0,"headerWritten":false}}
//         ("header":"HEX" inside when written), then one object per record
//         with the fields in layout order: numbers for integers, strings
//         for text, dates and hex.
#ifndef TOOLS_KESDB_TRANSFER_H_
#define TOOLS_KESDB_TRANSFER_H_

#include <istream>
#include <ostream>
#include <string>

#include "kesdbms.h"

namespace kesdb {

struct ExportRequest {
  std::string file;          // host path of the database
  std::string layout;        // layout text
  std::string format;        // "csv" or "json"
  long record_size = 0;      // 0: the file's own
  long header_size = -1;     // -1: what the file's length leaves for it
};

struct ImportRequest {
  std::string file;          // host path of the database to make (must not exist)
  std::string layout;
  std::string format;        // "csv", "json", or "" to tell by the text
  long record_size = 0;
  std::string sorted_by;     // field to sort the records by, "" to keep their order
};

// The machine folder and window of the inspector's desktop.
struct Workbench {
  std::string machine_dir;
  HWND window = 0;
};

int Export(const ExportRequest& request, const Workbench& bench, std::ostream& out,
           std::ostream& err);
int Import(const ImportRequest& request, const Workbench& bench, std::istream& in,
           std::ostream& out, std::ostream& err);

}  // namespace kesdb

#endif  // TOOLS_KESDB_TRANSFER_H_
