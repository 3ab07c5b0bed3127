/*
 * kesdbms_c_test.c - the chief header compiled as plain C: an application
 * written in C creates a database, adds, walks, fetches and sorts records.
 * Exits 0 when every check holds.
 */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "kesdbms.h"
#include "win16/desktop.h"

/* Each record starts with 4 bytes the library fills with its locator, so sizeof(Person), 4 + 4 +
   12 = 20 bytes, is the record size passed to DBMSCREATEDB. */
typedef struct {
  uint8_t prefix[4]; /* the library's locator prefix */
  uint32_t key;
  char name[12];
} Person;

static int failures = 0;
#define CHECK(cond)                                               \
  do {                                                            \
    if (!(cond)) {                                                \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                 \
    }                                                             \
  } while (0)

/* Sort callback that orders records by ascending key, answering DBMS_BEFORE, DBMS_AFTER or
   DBMS_EQUAL for the two records it is given. */
static uint16_t ByKey(void* a, void* b) {
  const Person* x = (const Person*)a;
  const Person* y = (const Person*)b;
  if (x->key > y->key) return DBMS_AFTER;
  return x->key < y->key ? DBMS_BEFORE : DBMS_EQUAL;
}

static LRESULT AppProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

int main(void) {
  char dir[] = "/tmp/kesdbms_c_XXXXXX";
  /* mkdtemp replaces the XXXXXX in place, so dir then names the fresh directory that the machine
     and desktop are created in. */
  if (!mkdtemp(dir) || !MachineCreate(dir) || !DesktopOpen(dir)) {
    fprintf(stderr, "no machine\n");
    return 1;
  }
  /* The application's own directory, where its bare database name lands. */
  char appDir[64];
  snprintf(appDir, sizeof appDir, "%s/C/CAPP", dir);
  if (mkdir(appDir, 0777) != 0) {
    fprintf(stderr, "no application directory\n");
    return 1;
  }
  HINSTANCE task = TaskCreate("CAPP", "C:\\CAPP\\CAPP.EXE");
  TaskSetCurrent(task);
  WNDCLASS wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = AppProc;
  wc.hInstance = task;
  wc.lpszClassName = "CApp";
  RegisterClass(&wc);
  HWND hwnd = CreateWindow("CApp", "C", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, task, NULL);
  /* Registers the library's notify procedure, which writes a dirty page back before Windows
     discards it. */
  GlobalNotify(DBMSNOTIFYPROC);

  /* The buffer is larger than the bare name because DBMSCREATEDB rewrites it in place with the
     resolved name, which is checked below. */
  char name[128] = "PEOPLE.DB";
  HDB hdb = DBMSCREATEDB(name, (uint16_t)sizeof(Person), 0, hwnd, 1, ByKey, NULL, NULL, NULL);
  CHECK(hdb == 99);
  CHECK(strcmp(name, "C:\\CAPP\\PEOPLE.DB") == 0);

  /* Keys are added out of order; the walk below must meet them as 10, 20, 30 because ByKey keeps
     the records sorted. */
  const uint32_t keys[] = {30, 10, 20};
  for (int i = 0; i < 3; ++i) {
    Person p;
    memset(&p, 0, sizeof p);
    p.key = keys[i];
    snprintf(p.name, sizeof p.name, "P%u", (unsigned)keys[i]);
    CHECK(DBMSADD(hdb, &p, 1) != 0);
  }
  uint32_t expected = 10;
  int n = 0;
  for (uint32_t r = DBMSFINDFIRSTRECORDNUMBER(hdb); r; r = DBMSNEXTRECORDNUMBER(hdb, r, 0)) {
    Person p;
    CHECK(DBMSFETCH(hdb, &p, r) == 1);
    CHECK(p.key == expected);
    expected += 10;
    ++n;
  }
  CHECK(n == 3);
  CHECK(DBMSGETSORTFUNCTION(hdb) == ByKey);
  CHECK(DBMSSAVEDB(hdb) == 1);
  CHECK(DBMSCLOSEDB(hdb) == 1);
  CHECK(DBMSVERSION() == 1);
  /* Read after the close, from the resolved name: the first stored word is the data version 1
     given to DBMSCREATEDB. */
  CHECK(DBMSGETDATAVERSION(name) == 1);

  DesktopClose();
  char command[64];
  snprintf(command, sizeof command, "rm -rf %s", dir);
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", dir);
  /* The whole run counts as one test, reported as passed only when no CHECK failed. */
  printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
  return failures ? 1 : 0;
}
