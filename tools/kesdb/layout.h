// layout.h - the layout language of `kesdb export` and `kesdb import`: what
// the data bytes of one record hold, field by field.
//
//   LAYOUT  := FIELD { (" " | ",") FIELD }
//   FIELD   := NAME ":" TYPE
//   NAME    := letters, digits and "_", starting with a letter or "_"
//   TYPE    := "text(" N ")"   N bytes of text in code page 1252, padded with
//                              NUL bytes; shown as UTF-8 up to the first NUL
//            | "i8" | "i16" | "i32"   signed integers, little-endian
//            | "u8" | "u16" | "u32"   unsigned integers, little-endian
//            | "date"                 a DOS date word: YYYY-MM-DD, "" for 0,
//                                     the word as 0xHHHH when it is no date
//            | "hex(" N ")"          N raw bytes as 2N hex digits
//
// The fields follow one another from the first data byte (behind the 4-byte
// locator prefix, which the file does not store) and must cover the data
// part exactly: record size - 4 bytes. Example, the phone book of
// examples/kesdbms_hello (records of 44 bytes):
//
//   name:text(24) phone:text(16)
#ifndef TOOLS_KESDB_LAYOUT_H_
#define TOOLS_KESDB_LAYOUT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kesdb {

enum class FieldType { kText, kInt8, kInt16, kInt32, kUint8, kUint16, kUint32, kDate, kHex };

struct Field {
  std::string name;
  FieldType type = FieldType::kHex;
  size_t offset = 0;  // from the first data byte
  size_t size = 0;    // bytes
};

struct Layout {
  std::vector<Field> fields;
  size_t size = 0;  // data bytes covered

  // The field named `name`, or null.
  const Field* Find(const std::string& name) const;
};

// Parses a layout; false with the reason in *error.
bool ParseLayout(const std::string& text, Layout* layout, std::string* error);

// A field's value as text (UTF-8), from the data bytes of a record.
std::string FieldToText(const Field& field, const uint8_t* data);

// Stores a field's text into the data bytes of a record; false with the
// reason in *error when the text does not fit the field.
bool FieldFromText(const Field& field, const std::string& text, uint8_t* data, std::string* error);

// Orders two records' data by one field: < 0, 0, > 0 (numbers by value,
// dates by date, text and hex by their bytes).
int CompareField(const Field& field, const uint8_t* a, const uint8_t* b);

// Code page 1252 <-> UTF-8. Every byte has a character (the five bytes the
// code page leaves open stand for the C1 controls of the same number);
// false when the UTF-8 is malformed or holds a character 1252 lacks.
std::string Cp1252ToUtf8(const uint8_t* bytes, size_t count);
bool Utf8ToCp1252(const std::string& text, std::string* bytes);

// Hex digits of bytes and back (false on an odd count or a non-digit).
std::string ToHex(const uint8_t* bytes, size_t count);
bool FromHex(const std::string& text, std::vector<uint8_t>* bytes);

}  // namespace kesdb

#endif  // TOOLS_KESDB_LAYOUT_H_
