// Fuzzes the expander: any bytes as a compressed file. It either expands
// them or fails with copyError set; it never reads or writes out of bounds.
#include "fuzz/fuzz_desktop.h"
#include "install/lzw_expand.h"
#include "script/setup_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& c_root = FuzzDesktop();
  FuzzPutFile(c_root + "/F.BI$", data, size);
  char source[] = "C:\\F.BIN";
  int ok = ExpandFile(source, "C:\\OUT.BIN");
  if (!ok && setupState.copyError != 1) abort();  // the source exists: only the stream can fail
  return 0;
}
