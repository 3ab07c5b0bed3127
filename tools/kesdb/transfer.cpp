// transfer.cpp - records out as text, and a database made from text.
#include "transfer.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "db_shape.h"
#include "kesdb.h"
#include "layout.h"

namespace kesdb {
namespace {

const char kExportCopy[] = "C:\\EXPORT.DB";  // export's copy inside the throw-away machine
const char kImportName[] = "C:\\IMPORT.DB";  // import's new database, before it is put in place

// The file's facts, as carried on the first line of exported text and read back by Import: the
// prefix's version word, the record size, the header block's size, the header-written flag as 0 or
// 1, and the header bytes when that flag is set.
struct Facts {
  long version = 0;
  long record_size = 0;
  long header_size = 0;
  long header_written = 0;
  std::vector<uint8_t> header;  // when written
};

// Little-endian 16-bit word, the form in which the 8-byte prefix stores its four values.
uint16_t Word(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Only regular files are read, so a directory or device path fails before any open. A read error
// marks the stream bad and gives false.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Creates or truncates the file. Checking fail() after close catches a failed write as well as a
// failed close.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  out.close();
  return !out.fail();
}

// The machine's host file for a name on C: made "as given".
std::string MachineFile(const Workbench& bench, const char* dos_name) {
  // Drops the first three characters, "C:\", so C:\EXPORT.DB is found at machine_dir/C/EXPORT.DB.
  return bench.machine_dir + "/C/" + (dos_name + 3);
}

// ---- records collected by the enumeration ----------------------------------

std::vector<std::vector<uint8_t>> g_records;
// The enumeration callback gets no context pointer, so the data size reaches it through these
// globals. Export sets them before DBMSENUMERATEALLDATA and takes the records out afterwards.
size_t g_data_size = 0;

// Skips the locator prefix and keeps g_data_size bytes of each record, in the order the library
// enumerates them.
void Collect(void* record, uint16_t) {
  const uint8_t* p = (const uint8_t*)record + kLocatorBytes;
  g_records.emplace_back(p, p + g_data_size);
}

// Import sets this before handing SortByField to the library, and hands it over only when a sort
// field exists.
const Field* g_sort_field = nullptr;

// Turns CompareField's sign into the library's order codes, comparing the data behind each
// record's locator prefix.
uint16_t SortByField(void* first, void* second) {
  int c = CompareField(*g_sort_field, (const uint8_t*)first + kLocatorBytes,
                       (const uint8_t*)second + kLocatorBytes);
  return c > 0 ? DBMS_AFTER : c < 0 ? DBMS_BEFORE : DBMS_EQUAL;
}

// ---- csv --------------------------------------------------------------------

bool HasControl(const std::string& s) {
  // Flags bytes below 0x20 and DEL. A newline or carriage return in a value would break the
  // one-record-per-line text, so Export refuses such values rather than write them.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Quotes a value that holds a comma or a quote, or has a space at either end, and doubles each
// quote inside. Smith, J becomes "Smith, J" and 5" disk becomes "5"" disk"; other values go out
// unchanged.
std::string CsvValue(const std::string& s) {
  bool quote = s.find_first_of(",\"") != std::string::npos ||
               (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Splits one line into values, undoing CsvValue. A value that starts with a quote runs to its
// closing quote, reads "" as one quote, and must be followed by a comma or the end. An empty line
// gives one empty value, and a trailing comma adds an empty last value: a, gives "a" and "".
bool SplitCsv(const std::string& line, std::vector<std::string>* values, std::string* error) {
  values->clear();
  size_t i = 0;
  while (true) {
    std::string value;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) {
          *error = "a quoted value is not closed";
          return false;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += line[i++];
      }
      if (i < line.size() && line[i] != ',') {
        *error = "text after a quoted value";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ',') {
        if (line[i] == '"') {
          *error = "a quote inside a value that is not quoted";
          return false;
        }
        value += line[i++];
      }
    }
    values->push_back(value);
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

// ---- the facts line ---------------------------------------------------------

std::string FactsCsv(const Facts& f) {
  // Writes space-separated KEY=VALUE words after #kesdb. header= appears only when the header was
  // written, as its bytes in hex.
  std::string s = "#kesdb dataVersion=" + std::to_string(f.version) +
                  " recordSize=" + std::to_string(f.record_size) +
                  " headerSize=" + std::to_string(f.header_size) +
                  " headerWritten=" + std::to_string(f.header_written);
  if (f.header_written) s += " header=" + ToHex(f.header.data(), f.header.size());
  return s;
}

// ordered_json keeps the keys in this order. headerWritten goes out as a boolean, which ParseFacts
// reads back as 1 or 0.
std::string FactsJson(const Facts& f) {
  nlohmann::ordered_json facts;
  facts["dataVersion"] = f.version;
  facts["recordSize"] = f.record_size;
  facts["headerSize"] = f.header_size;
  facts["headerWritten"] = f.header_written != 0;
  if (f.header_written) facts["header"] = ToHex(f.header.data(), f.header.size());
  nlohmann::ordered_json line;
  line["kesdb"] = facts;
  return line.dump();
}

// Takes at most six decimal digits and no sign, so x cannot overflow before the cap most is
// applied.
bool ParseNumber(const std::string& s, long most, long* v) {
  if (s.empty() || s.size() > 6) return false;
  long x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + (c - '0');
  }
  if (x > most) return false;
  *v = x;
  return true;
}

// Reads the facts line in either format; false with the reason.
bool ParseFacts(const std::string& line, bool json, Facts* f, std::string* error) {
  // Both formats are first reduced to keys with text values, then checked by one loop. In the csv
  // form a key given twice keeps its last value.
  std::map<std::string, std::string> values;
  if (json) {
    // Parses without exceptions: malformed JSON comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("kesdb") || !j["kesdb"].is_object()) {
      *error = "the first line must be {\"kesdb\":{...}} with the file's facts";
      return false;
    }
    for (auto& [key, v] : j["kesdb"].items()) {
      // Only non-negative integers, booleans and strings are taken. Anything else becomes "?",
      // which every key then rejects.
      if (v.is_number_unsigned()) values[key] = std::to_string(v.get<uint64_t>());
      else if (v.is_boolean()) values[key] = v.get<bool>() ? "1" : "0";
      else if (v.is_string()) values[key] = v.get<std::string>();
      else values[key] = "?";
    }
  } else {
    // Prefix test: the line must start with #kesdb.
    if (line.rfind("#kesdb", 0) != 0) {
      *error = "the first line must be \"#kesdb dataVersion=N recordSize=N headerSize=N "
               "headerWritten=0|1 [header=HEX]\"";
      return false;
    }
    std::istringstream words(line.substr(6));
    std::string word;
    while (words >> word) {
      size_t eq = word.find('=');
      if (eq == std::string::npos) {
        *error = "\"" + word + "\": KEY=VALUE expected";
        return false;
      }
      values[word.substr(0, eq)] = word.substr(eq + 1);
    }
  }
  // Unknown keys are errors. A key left out keeps the Facts default of 0, except dataVersion,
  // which is required; a missing recordSize leaves 0, which Import takes as no size to check.
  for (const auto& [key, value] : values) {
    bool ok = true;
    if (key == "dataVersion") ok = ParseNumber(value, 65535, &f->version);
    else if (key == "recordSize") ok = ParseNumber(value, 32768, &f->record_size);
    else if (key == "headerSize") ok = ParseNumber(value, 65535, &f->header_size);
    else if (key == "headerWritten") ok = ParseNumber(value, 1, &f->header_written);
    else if (key == "header") ok = FromHex(value, &f->header);
    else ok = false;
    if (!ok) {
      *error = key + "=" + value + ": not understood";
      return false;
    }
  }
  if (!values.count("dataVersion")) {
    *error = "dataVersion is missing";
    return false;
  }
  // With the flag set, the hex header must be exactly headerSize bytes long. A written header of
  // size 0 passes with an empty or missing header.
  if (f->header_written && f->header.size() != (size_t)f->header_size) {
    *error = "the header holds " + std::to_string(f->header.size()) + " bytes, headerSize says " +
             std::to_string(f->header_size);
    return false;
  }
  if (!f->header_written && !f->header.empty()) {
    *error = "a header is given but headerWritten is 0";
    return false;
  }
  return true;
}

// The layout must cover the record behind its locator prefix. Example: a 12-byte record needs 8
// data bytes, such as id:u32 when:date n:i16.
bool LayoutFits(const Layout& layout, long record_size, std::ostream& err) {
  if ((long)layout.size + kLocatorBytes == record_size) return true;
  err << "kesdb: the layout covers " << layout.size << " data bytes; a record of " << record_size
      << " bytes holds " << record_size - kLocatorBytes
      << " (the 4-byte locator prefix is not stored)\n";
  return false;
}

}  // namespace

// Checks the layout, then reads the file and checks its prefix and sizes before the library
// touches it. It then reads the records through the library from a copy in the machine and writes
// the facts line and one line per record to out. Any failure returns before out gets a single
// byte.
int Export(const ExportRequest& r, const Workbench& bench, std::ostream& out, std::ostream& err) {
  Layout layout;
  std::string error;
  if (!ParseLayout(r.layout, &layout, &error)) {
    err << "kesdb: --layout: " << error << "\n";
    return kUsage;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWhole(r.file, &bytes)) {
    err << "kesdb: " << r.file << ": cannot open (no such file, or not readable)\n";
    return kBadFile;
  }
  // The prefix holds four words at offsets 0, 2, 4 and 6: version, record count, record size and
  // the header-written flag.
  if (bytes.size() < (size_t)kPrefixBytes) {
    err << "kesdb: " << r.file << ": not a database file (" << bytes.size()
        << " bytes, shorter than the 8-byte prefix)\n";
    return kBadFile;
  }
  Facts f;
  f.version = Word(&bytes[0]);
  long count = Word(&bytes[2]);
  long stored_size = Word(&bytes[4]);
  f.header_written = Word(&bytes[6]);
  long file_size = (long)bytes.size();
  // A --record-size of 0 means none was given, so the stored size is used; if both are zero it is
  // an error.
  f.record_size = r.record_size ? r.record_size : stored_size;
  std::vector<std::string> why;
  if (f.record_size == 0) {
    err << "kesdb: " << r.file << ": the file records no record size; give --record-size\n";
    return kBadFile;
  }
  // A given size that differs from a non-zero stored one is reported together with the shape
  // problems, not on its own.
  if (stored_size != 0 && stored_size != f.record_size)
    why.push_back("record size " + std::to_string(stored_size) + " in the file, " +
                  std::to_string(f.record_size) + " given");
  f.header_size = r.header_size;
  // A negative header size means none was given, so the header is whatever the prefix and the
  // records leave. Example: a 108-byte file with 2 records of 44 bytes gives 108 - 8 - 2 * 40 = 20
  // header bytes.
  if (f.header_size < 0 && f.record_size > kLocatorBytes) {
    // The header's size is not in the file: what the records leave of it.
    f.header_size = file_size - kPrefixBytes - count * (f.record_size - kLocatorBytes);
    // A shortfall is clamped to 0 here and left for WhyNotADatabase to report.
    if (f.header_size < 0) f.header_size = 0;
    if (f.header_size > 65535) {
      err << "kesdb: " << r.file << ": " << f.header_size
          << " bytes are left for the header block, more than it can hold; give --header-size\n";
      return kBadFile;
    }
  }
  // Its reasons are added to the record-size mismatch, so every problem is listed at once.
  std::vector<std::string> shape =
      WhyNotADatabase(count, f.record_size, f.header_written, f.header_size, file_size);
  why.insert(why.end(), shape.begin(), shape.end());
  if (!why.empty()) {
    err << "kesdb: " << r.file << ": cannot be a database as read\n";
    for (const std::string& w : why) err << "  " << w << "\n";
    return kBadFile;
  }
  if (!LayoutFits(layout, f.record_size, err)) return kUsage;

  // The library reads a copy inside the throw-away machine.
  std::string copy = MachineFile(bench, kExportCopy);
  // The copy goes into the machine's C: directory under kExportCopy's name.
  if (!WriteWhole(copy, bytes)) {
    err << "kesdb: no room for a copy of " << r.file << "\n";
    return kUsage;
  }
  char name[128];
  snprintf(name, sizeof name, "%s", kExportCopy);
  HDB hdb = DBMSCREATEDB(name, (uint16_t)f.record_size, (uint16_t)f.header_size, bench.window,
                         (uint16_t)f.version, nullptr, nullptr, nullptr, nullptr);
  if (!hdb) {
    err << "kesdb: " << r.file << ": the library could not open it\n";
    std::filesystem::remove(copy);
    return kBadFile;
  }
  if (f.header_written) {
    // The library gets one byte more than the header, which is cut off afterwards. If the read
    // fails the header counts as not written, so the facts line shows headerWritten=0 and no
    // header.
    f.header.assign((size_t)f.header_size + 1, 0);
    if (f.header_size > 0 && !DBMSREADHEADER(hdb, f.header.data())) f.header_written = 0;
    f.header.resize((size_t)f.header_size);
  }
  // The globals are reset before enumeration. A count of 0 skips the call and expects 0 records.
  g_records.clear();
  g_data_size = (size_t)(f.record_size - kLocatorBytes);
  long calls = count ? DBMSENUMERATEALLDATA(hdb, Collect, 0) : 0;
  DBMSCLOSEDB(hdb);
  // The copy is removed whether or not the records were read.
  std::filesystem::remove(copy);
  std::vector<std::vector<uint8_t>> records;
  // swap moves the records out and leaves g_records empty for the next run.
  records.swap(g_records);
  // Both the library's count of calls and the records collected must equal the prefix's count, or
  // nothing is written.
  if (calls != count || (long)records.size() != count) {
    err << "kesdb: " << r.file << ": " << records.size() << " of " << count
        << " records could be read\n";
    return kBadFile;
  }

  // The whole text is made before any of it goes out.
  std::string text;
  if (r.format == "json") {
    text = FactsJson(f) + "\n";
    for (const std::vector<uint8_t>& data : records) {
      nlohmann::ordered_json line = nlohmann::ordered_json::object();
      for (const Field& field : layout.fields) {
        std::string value = FieldToText(field, data.data());
        // Text, date and hex values stay strings; integers become JSON numbers by parsing
        // FieldToText's decimal text.
        if (field.type == FieldType::kText || field.type == FieldType::kDate ||
            field.type == FieldType::kHex)
          line[field.name] = value;
        else
          line[field.name] = std::stoll(value);
      }
      text += line.dump() + "\n";
    }
  } else {
    text = FactsCsv(f) + "\n";
    // This names line is what Import checks for an exact match.
    for (size_t i = 0; i < layout.fields.size(); ++i) text += (i ? "," : "") + layout.fields[i].name;
    text += "\n";
    for (size_t n = 0; n < records.size(); ++n) {
      for (size_t i = 0; i < layout.fields.size(); ++i) {
        std::string value = FieldToText(layout.fields[i], records[n].data());
        // Record numbers in the message count from 1.
        if (HasControl(value)) {
          err << "kesdb: record " << n + 1 << ", field " << layout.fields[i].name
              << ": text with control characters cannot be written as csv (use --format json,"
                 " or a hex field)\n";
          return kBadFile;
        }
        text += (i ? "," : "") + CsvValue(value);
      }
      text += "\n";
    }
  }
  // The text goes out in one piece, only after everything has succeeded.
  out << text;
  return kOk;
}

// Parses and checks everything before making anything: the layout and sort field, that the target
// does not exist, every line of text, then the record count. Only then does it build the database
// through the library in the machine, check what was written, and link it into place.
int Import(const ImportRequest& r, const Workbench& bench, std::istream& in, std::ostream& out,
           std::ostream& err) {
  Layout layout;
  std::string error;
  if (!ParseLayout(r.layout, &layout, &error)) {
    err << "kesdb: --layout: " << error << "\n";
    return kUsage;
  }
  if (!LayoutFits(layout, r.record_size, err)) return kUsage;
  const Field* sort_field = nullptr;
  if (!r.sorted_by.empty() && !(sort_field = layout.Find(r.sorted_by))) {
    err << "kesdb: --sorted-by: the layout has no field " << r.sorted_by << "\n";
    return kUsage;
  }
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling symbolic link also counts as existing.
  if (std::filesystem::exists(std::filesystem::symlink_status(r.file, ec))) {
    err << "kesdb: " << r.file << ": exists; import makes a new database and replaces nothing\n";
    return kUsage;
  }

  // Every line is read and checked before anything is made.
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Dropping a trailing CR lets CRLF text import the same as LF text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (in.bad()) {
    err << "kesdb: the text could not be read\n";
    return kUsage;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) {
    err << "kesdb: no text to import\n";
    return kBadFile;
  }
  // Without --format, a first line that starts with { selects JSON; anything else is read as csv.
  bool json = r.format == "json" || (r.format.empty() && !lines[0].empty() && lines[0][0] == '{');
  // Reports 1-based line numbers, so entry n of lines is reported as line n + 1.
  auto fail = [&](size_t number, const std::string& why) {
    err << "kesdb: line " << number << ": " << why << "\n";
    return kBadFile;
  };
  Facts f;
  if (!ParseFacts(lines[0], json, &f, &error)) return fail(1, error);
  // A recordSize that is 0 or missing in the facts skips this check.
  if (f.record_size && f.record_size != r.record_size)
    return fail(1, "records of " + std::to_string(f.record_size) + " bytes, --record-size says " +
                       std::to_string(r.record_size));
  size_t first = 1;
  if (!json) {
    std::string names;
    for (size_t i = 0; i < layout.fields.size(); ++i) names += (i ? "," : "") + layout.fields[i].name;
    if (lines.size() < 2 || lines[1] != names)
      return fail(2, "the field names must be \"" + names + "\", as in the layout");
    first = 2;
  }
  size_t data_size = layout.size;
  std::vector<std::vector<uint8_t>> records;
  for (size_t n = first; n < lines.size(); ++n) {
    std::vector<uint8_t> data(data_size, 0);
    std::vector<std::string> values;
    if (json) {
      nlohmann::json j = nlohmann::json::parse(lines[n], nullptr, false);
      if (j.is_discarded() || !j.is_object()) return fail(n + 1, "not a JSON object");
      // The count check plus a lookup of every layout name ensures the object's keys are exactly
      // the layout's names.
      if (j.size() != layout.fields.size())
        return fail(n + 1, std::to_string(j.size()) + " fields, the layout has " +
                               std::to_string(layout.fields.size()));
      for (const Field& field : layout.fields) {
        if (!j.contains(field.name)) return fail(n + 1, "no field " + field.name);
        const nlohmann::json& v = j[field.name];
        bool number = field.type != FieldType::kText && field.type != FieldType::kDate &&
                      field.type != FieldType::kHex;
        // Integers are passed on as their JSON text, so FieldFromText does the range check; a
        // number with more than ten digits fails there.
        if (number && v.is_number_integer()) values.push_back(v.dump());
        else if (!number && v.is_string()) values.push_back(v.get<std::string>());
        else return fail(n + 1, "field " + field.name + ": a " + (number ? "whole number" : "string") +
                                    " expected");
      }
    } else {
      if (!SplitCsv(lines[n], &values, &error)) return fail(n + 1, error);
      if (values.size() != layout.fields.size())
        return fail(n + 1, std::to_string(values.size()) + " values, the layout has " +
                               std::to_string(layout.fields.size()) + " fields");
    }
    // Each value is converted by its field's type into the zeroed data buffer.
    for (size_t i = 0; i < layout.fields.size(); ++i) {
      if (!FieldFromText(layout.fields[i], values[i], data.data(), &error))
        return fail(n + 1, "field " + layout.fields[i].name + ": " + error);
    }
    records.push_back(std::move(data));
  }
  // The cap comes from the record size through MostRecordsFor.
  long most = MostRecordsFor(r.record_size);
  if ((long)records.size() > most) {
    err << "kesdb: " << records.size() << " records; a database of " << r.record_size
        << "-byte records holds at most " << most << "\n";
    return kBadFile;
  }

  // The database is made inside the throw-away machine through the library.
  std::string made = MachineFile(bench, kImportName);
  // Removes a file left in the machine by an earlier run.
  std::filesystem::remove(made, ec);
  char name[128];
  snprintf(name, sizeof name, "%s", kImportName);
  // This must be set before DBMSCREATEDB, because SortByField is handed to the library there.
  g_sort_field = sort_field;
  HDB hdb = DBMSCREATEDB(name, (uint16_t)r.record_size, (uint16_t)f.header_size, bench.window,
                         (uint16_t)f.version, sort_field ? SortByField : nullptr, nullptr, nullptr,
                         nullptr);
  if (!hdb) {
    err << "kesdb: the library could not make the database\n";
    return kBadFile;
  }
  bool ok = true;
  // The locator prefix stays zero. Each record's data is copied behind it into the same buffer
  // before DBMSADD.
  std::vector<uint8_t> record((size_t)r.record_size, 0);
  for (const std::vector<uint8_t>& data : records) {
    memcpy(record.data() + kLocatorBytes, data.data(), data.size());
    if (!DBMSADD(hdb, record.data(), 0)) {
      ok = false;
      break;
    }
  }
  // Sorting happens once, after all records are added; the library's return of 1 counts as
  // success.
  if (ok && sort_field) ok = DBMSSORT(hdb, SortByField) == 1;
  if (ok && f.header_written) {
    // The header was checked to hold header_size bytes. One extra zero byte keeps data() valid
    // even when that size is 0.
    f.header.resize((size_t)f.header_size + 1);  // room even for an empty header
    ok = DBMSWRITEHEADER(hdb, f.header.data()) == 1;
  }
  if (ok) ok = DBMSSAVEDB(hdb) == 1;
  DBMSCLOSEDB(hdb);

  // What the library wrote must read back as the database meant.
  std::vector<uint8_t> bytes;
  // The written file must carry the record count and record size and have the shape the facts
  // describe, or it is rejected.
  if (ok) ok = ReadWhole(made, &bytes) && bytes.size() >= (size_t)kPrefixBytes &&
               Word(&bytes[2]) == records.size() && Word(&bytes[4]) == r.record_size &&
               WhyNotADatabase((long)records.size(), r.record_size, f.header_written,
                               f.header_size, (long)bytes.size()).empty();
  // The machine's file is removed in every case; bytes holds what will be written.
  std::filesystem::remove(made, ec);
  if (!ok) {
    err << "kesdb: the library could not write the database whole; nothing was written\n";
    return kBadFile;
  }

  // Put in place: a temporary beside the target, then linked to its name,
  // which fails rather than replace a file that appeared meanwhile.
  std::filesystem::path target(r.file);
  // The temporary sits beside the target, named after it with a leading dot, so it is on the same
  // file system and link can give it the target's name.
  std::filesystem::path temp = target.parent_path() / ("." + target.filename().string() + ".~kesdb");
  // link fails when the target exists, so a file that appeared after the first check is never
  // replaced. The message takes errno from whichever step failed.
  if (!WriteWhole(temp.string(), bytes) || ::link(temp.c_str(), target.c_str()) != 0) {
    std::filesystem::remove(temp, ec);
    err << "kesdb: " << r.file << ": cannot be written (" << strerror(errno) << ")\n";
    return kBadFile;
  }
  // The target keeps the data through the new link; only the temporary name is removed.
  std::filesystem::remove(temp, ec);
  out << r.file << ": " << records.size() << " records of " << r.record_size << " bytes\n";
  return kOk;
}

}  // namespace kesdb
