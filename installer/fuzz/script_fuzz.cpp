// Fuzzes the SETUP.INF reader through all six section loaders: any bytes as
// SETUP.INF; the tables never overflow and every text stays terminated.
#include <cstring>

#include "fuzz/fuzz_desktop.h"
#include "script/script_reader.h"
#include "script/setup_tables.h"

// Aborts when no NUL byte lies within the field's full size, so a text that fills every byte
// without a terminator counts as a crash.
static void CheckText(const char* text, size_t size) {
  if (!memchr(text, '\0', size)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The desktop is made on the first input only; every later input reuses it and overwrites
  // SETUP.INF.
  const std::string& c_root = FuzzDesktop();
  FuzzPutFile(c_root + "/SETUP.INF", data, size);
  ClearSetupTables();
  LoadSetupSection();
  LoadDisks();
  LoadApps();
  LoadDirectories();
  LoadGroups();
  LoadExtensions();
  // Once the loaders return, scriptFile, readBlock and sectionBlock must all be zero again; any
  // one left set aborts.
  if (scriptFile || readBlock || sectionBlock) abort();
  // A count above its MAX_ bound would mean entries were stored past the table's end.
  if (setupState.appCount > MAX_APPS || setupState.diskCount > MAX_DISKS ||
      setupState.dirCount > MAX_DIRS || setupState.groupCount > MAX_GROUPS ||
      setupState.extensionCount > MAX_EXTENSIONS)
    abort();
  CheckText(setupState.packageName, sizeof setupState.packageName);
  CheckText(setupState.captionName, sizeof setupState.captionName);
  // The loop walks every entry of appTable, including entries this input never filled.
  for (const AppEntry& app : appTable) {
    CheckText(app.fileName, sizeof app.fileName);
    CheckText(app.sourceDir, sizeof app.sourceDir);
    CheckText(app.displayName, sizeof app.displayName);
    CheckText(app.description, sizeof app.description);
  }
  for (const DirEntry& dir : dirTable) CheckText(dir.path, sizeof dir.path);
  return 0;
}
