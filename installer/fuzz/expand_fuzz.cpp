// Fuzzes the expander: any bytes as a compressed file, expanded twice, by
// the decoder Setup runs (with codeTable, the string starts) and by the one
// without it. Each either expands the stream or fails with copyError 1 (the
// source exists: only the stream can fail); both give the same result and,
// when they succeed, the same bytes. Neither reads or writes out of bounds.
#include <cstdlib>

#include "fuzz/fuzz_desktop.h"
#include "install/lzw_expand.h"
#include "script/setup_tables.h"

static int Expand(WORD* starts, const char* dest, int* copy_error) {
  codeTable = starts;
  char source[] = "C:\\F.BIN";
  int ok = ExpandFile(source, dest);
  *copy_error = setupState.copyError;
  codeTable = nullptr;
  return ok;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& c_root = FuzzDesktop();
  FuzzPutFile(c_root + "/F.BI$", data, size);
  int error_with = 0, error_without = 0;
  int with = Expand(FuzzCodeTable(), "C:\\OUT1.BIN", &error_with);
  int without = Expand(nullptr, "C:\\OUT2.BIN", &error_without);
  if (!with && error_with != 1) abort();
  if (!without && error_without != 1) abort();
  if (with != without) abort();
  if (with && FuzzGetFile(c_root + "/OUT1.BIN") != FuzzGetFile(c_root + "/OUT2.BIN")) abort();
  return 0;
}
