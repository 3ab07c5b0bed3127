// Opens arbitrary bytes as a database file with several record and header
// sizes, then walks, fetches, adds, deletes, sorts and saves. The first byte
// of the input picks the record size argument, the second the header size;
// the rest is the file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kesdbms.h"
#include "win16/desktop.h"
#include "win16/machine.h"

namespace {

std::string g_machine;
HWND g_window;

LRESULT FuzzProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

uint16_t CompareData(void* a, void* b) {
  int c = memcmp((uint8_t*)a + 4, (uint8_t*)b + 4, 1);
  return c > 0 ? DBMS_AFTER : c < 0 ? DBMS_BEFORE : DBMS_EQUAL;
}

uint16_t MatchFirstByte(void* record, uint16_t w1, uint16_t) {
  return ((uint8_t*)record)[4] == (uint8_t)w1 ? DBMS_EQUAL : 0;
}

void Act(void*, uint16_t) {}

// The machine folder goes when the process ends (the desktop is left open
// to the end): every run made one of its own.
void RemoveMachine() {
  std::error_code ec;
  if (!g_machine.empty()) std::filesystem::remove_all(g_machine, ec);
}

bool Setup() {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kesdbms_fuzz_XXXXXX";
  if (!mkdtemp(dir.data())) return false;
  g_machine = dir;
  atexit(RemoveMachine);
  if (!MachineCreate(dir.c_str()) || !DesktopOpen(dir.c_str())) return false;
  HINSTANCE task = TaskCreate("FUZZ", "C:\\FUZZ\\FUZZ.EXE");
  TaskSetCurrent(task);
  WNDCLASS wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = FuzzProc;
  wc.hInstance = task;
  wc.lpszClassName = "Fuzz";
  RegisterClass(&wc);
  g_window = CreateWindow("Fuzz", "Fuzz", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, task, NULL);
  GlobalNotify(DBMSNOTIFYPROC);
  return g_window != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  if (!ready || size < 2) return 0;
  static const uint16_t kRecordSizes[] = {0, 3, 5, 6, 8, 20, 64, 100, 1000, 4096, 40000};
  static const uint16_t kHeaderSizes[] = {0, 1, 16, 300, 65535};
  uint16_t recordSize = kRecordSizes[data[0] % (sizeof kRecordSizes / sizeof kRecordSizes[0])];
  uint16_t headerSize = kHeaderSizes[data[1] % (sizeof kHeaderSizes / sizeof kHeaderSizes[0])];
  DBMSSORTPROC sort = (data[0] & 0x80) ? CompareData : nullptr;

  std::string host = g_machine + "/C/FUZZ.DB";
  FILE* f = fopen(host.c_str(), "wb");
  if (!f) return 0;
  if (size > 2) fwrite(data + 2, 1, size - 2, f);
  fclose(f);

  char name[128] = "C:\\FUZZ.DB";
  uint16_t version = DBMSGETDATAVERSION(name);
  HDB h = DBMSCREATEDB(name, recordSize, headerSize, g_window, version, sort, nullptr, nullptr,
                       nullptr);
  if (!h) return 0;

  std::vector<uint8_t> record(65536, 0);
  int walked = 0;
  for (uint32_t r = DBMSFINDFIRSTRECORDNUMBER(h); r && walked < 70000;
       r = DBMSNEXTRECORDNUMBER(h, r, 0), ++walked)
    DBMSFETCH(h, record.data(), r);
  for (uint32_t r = DBMSFINDLASTRECORDNUMBER(h); r && walked > 0;
       r = DBMSPREVRECORDNUMBER(h, r, 0), --walked) {
  }
  DBMSFETCH(h, record.data(), DBMSFINDRECORDNUMBERABS(h, 3));
  DBMSFIND(h, 0, Act, MatchFirstByte, data[0], 0, 0);

  for (int i = 0; i < 3; ++i) {
    record[4] = (uint8_t)(data[size - 1] + i);
    DBMSADD(h, record.data(), (uint16_t)(i & 1));
  }
  DBMSDELETE(h, DBMSFINDRECORDNUMBERABS(h, 1), 1);
  DBMSMODIFY(h, record.data(), DBMSFINDFIRSTRECORDNUMBER(h), 1);
  DBMSSORT(h, CompareData);
  DBMSSAVEDB(h);
  DBMSCLOSEDB(h);
  return 0;
}
