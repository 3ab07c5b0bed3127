// kesdb.h - the database inspector: looks into a KESDBMS database file on
// the host without changing it.
//
//   kesdb info FILE                                    prefix words and size
//   kesdb dump FILE --record-size N [--header-size H]  records as hex, one a line
//   kesdb check FILE --record-size N [--header-size H] is the file consistent
//
// It is a client of the library like any application: it opens a desktop on
// a throw-away machine, reaches the file through drive D:, which maps the
// file's folder read-only (and nothing else of the host), and uses only the
// library's exports. The file inspected is only ever read; `dump` opens a
// copy of it inside the throw-away machine.
#ifndef TOOLS_KESDB_KESDB_H_
#define TOOLS_KESDB_KESDB_H_

#include <ostream>

namespace kesdb {

// Exit status: 0 done (and, for check, consistent); 1 the file is missing,
// malformed or inconsistent; 2 the command line or the desktop failed.
constexpr int kOk = 0;
constexpr int kBadFile = 1;
constexpr int kUsage = 2;

// Runs one command. A desktop must not be open in the process: the tool
// opens and closes its own.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kesdb

#endif  // TOOLS_KESDB_KESDB_H_
