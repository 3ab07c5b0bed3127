// Global atoms: case-insensitive names with reference counts, string atoms
// from 0xC000; "#nnn" names the integer atom nnn.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/kernel_internal.h"
#include "machine/drives.h"

namespace win16 {
namespace {

// String atoms are numbered from here up, and atom 0xC000 + i names table slot i, so slot 2 is
// atom 0xC002.
constexpr ATOM kFirstStringAtom = 0xC000;
// Limits the table to 0x4000 slots so that the highest string atom, 0xC000 + 0x3FFF, still fits in
// 16 bits.
constexpr size_t kMaxAtoms = 0x4000;  // 0xC000..0xFFFF
constexpr size_t kMaxAtomName = 255;

struct AtomEntry {
  std::string name;  // as first added
  // A slot whose count has dropped to 0 is reused by the next new name, and lookups skip it.
  int refs = 0;      // 0 = free slot
};

std::vector<AtomEntry>& Table() {
  static std::vector<AtomEntry> table;
  return table;
}

// An integer atom given as MAKEINTATOM(n) or "#n"; 0 when the name is not one.
// `valid` is false for an integer outside 1..0xBFFF.
ATOM IntegerAtom(LPCSTR name, bool* valid) {
  *valid = true;
  // A pointer value of 0xFFFF or below is taken as MAKEINTATOM(n) and is never dereferenced.
  auto value = reinterpret_cast<uintptr_t>(name);
  if (value <= 0xFFFF) {
    if (value == 0 || value >= MAXINTATOM) *valid = false;
    return static_cast<ATOM>(value);
  }
  // Returning 0 with `valid` still true tells callers to treat the name as a string atom.
  if (name[0] != '#') return 0;
  const char* p = name + 1;
  if (*p < '0' || *p > '9') return 0;
  unsigned long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + static_cast<unsigned long>(*p++ - '0');
    // Stops adding digits once the value is out of range, so a long digit run cannot overflow n.
    if (n >= MAXINTATOM) break;
  }
  // A trailing non-digit, as in "#12a", makes the name an ordinary string.
  if (*p != '\0') return 0;
  if (n == 0 || n >= MAXINTATOM) *valid = false;
  return static_cast<ATOM>(n);
}

// Does a linear, case-insensitive search over live slots and returns the slot index, or -1.
int FindIndex(const std::string& name) {
  auto& table = Table();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].refs > 0 && DosEqualNoCase(table[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Maps an atom back to its live entry, returning nullptr for integer atoms, slots past the end and
// freed slots.
AtomEntry* EntryOf(ATOM atom) {
  if (atom < kFirstStringAtom) return nullptr;
  size_t index = atom - kFirstStringAtom;
  auto& table = Table();
  if (index >= table.size() || table[index].refs == 0) return nullptr;
  return &table[index];
}

}  // namespace

void AtomsReset() { Table().clear(); }

}  // namespace win16

extern "C" {

ATOM GlobalAddAtom(LPCSTR name) {
  if (!name) return 0;
  bool valid;
  ATOM integer = win16::IntegerAtom(name, &valid);
  if (!valid) return 0;
  // Integer atoms are not stored in the table, so adding one only echoes its number.
  if (integer) return integer;
  std::string text = name;
  if (text.empty() || text.size() > win16::kMaxAtomName) return 0;
  int index = win16::FindIndex(text);
  auto& table = win16::Table();
  if (index >= 0) {
    ++table[static_cast<size_t>(index)].refs;
    return static_cast<ATOM>(win16::kFirstStringAtom + index);
  }
  // Takes the lowest free slot, which is how a deleted atom's number is handed to the next new
  // name.
  size_t slot = 0;
  while (slot < table.size() && table[slot].refs > 0) ++slot;
  // All 0x4000 slots are live, so the table is full.
  if (slot == win16::kMaxAtoms) return 0;
  if (slot == table.size()) table.emplace_back();
  table[slot].name = text;
  table[slot].refs = 1;
  return static_cast<ATOM>(win16::kFirstStringAtom + slot);
}

ATOM GlobalFindAtom(LPCSTR name) {
  if (!name) return 0;
  bool valid;
  ATOM integer = win16::IntegerAtom(name, &valid);
  if (!valid) return 0;
  if (integer) return integer;
  int index = win16::FindIndex(name);
  return index < 0 ? 0 : static_cast<ATOM>(win16::kFirstStringAtom + index);
}

ATOM GlobalDeleteAtom(ATOM atom) {
  // Deleting an integer atom always succeeds, because nothing is stored for it.
  if (atom != 0 && atom < win16::kFirstStringAtom) return 0;  // integer atoms: nothing to do
  win16::AtomEntry* e = win16::EntryOf(atom);
  // Failure is signalled by returning the atom unchanged; success returns 0.
  if (!e) return atom;
  if (--e->refs == 0) e->name.clear();
  return 0;
}

UINT GlobalGetAtomName(ATOM atom, LPSTR buffer, int size) {
  if (!buffer || size <= 0 || atom == 0) return 0;
  // Integer atoms are spelled back as "#n", for example 123 becomes "#123".
  if (atom < win16::kFirstStringAtom)
    return static_cast<UINT>(win16::CopyText(buffer, size, "#" + std::to_string(atom)));
  win16::AtomEntry* e = win16::EntryOf(atom);
  if (!e) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(win16::CopyText(buffer, size, e->name));
}

}  // extern "C"
