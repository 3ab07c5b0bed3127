/*
 * hello.c - a first KESDBMS application: a small phone book kept in a
 * database file, sorted by name.
 *
 * An application of the library is a Windows task with a window that
 * receives the change notices. On Linux it runs on the Windows stand-in: it
 * opens a desktop on a machine folder, makes itself a task and goes on as a
 * Windows program would.
 *
 *   hello MACHINE_DIR      (the machine folder is created when missing)
 */
#include <stdio.h>
#include <string.h>

#include <kesdbms.h>
#include <win16/desktop.h>

typedef struct {
    uint8_t prefix[4];  /* the record's own record number, kept by the library */
    char name[24];      /* sort key */
    char phone[16];
} Entry;

static uint16_t ByName(void* first, void* second) {
    int c = strcmp(((const Entry*)first)->name, ((const Entry*)second)->name);
    return c > 0 ? DBMS_AFTER : c < 0 ? DBMS_BEFORE : DBMS_EQUAL;
}

static uint16_t NameStartsWith(void* record, uint16_t letter, uint16_t unused) {
    (void)unused;
    return ((const Entry*)record)->name[0] == (char)letter ? DBMS_EQUAL : 0;
}

static LRESULT PhoneBookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    /* WM_COMMAND DBMS_CHANGED arrives here after every change. */
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: hello MACHINE_DIR\n");
        return 2;
    }
    if (!MachineCreate(argv[1])) {
        fprintf(stderr, "hello: cannot make a machine in %s\n", argv[1]);
        return 1;
    }
    if (!DesktopOpen(argv[1])) { /* one Windows per machine: not when it is in use */
        fprintf(stderr, "hello: %s\n", DesktopOpenError());
        return 1;
    }
    HINSTANCE task = TaskCreate("PHONES", "C:\\PHONES\\PHONES.EXE");
    TaskSetCurrent(task);
    GlobalNotify(DBMSNOTIFYPROC); /* changed pages are saved before a discard */

    WNDCLASS wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = PhoneBookProc;
    wc.hInstance = task;
    wc.lpszClassName = "PhoneBook";
    RegisterClass(&wc);
    HWND hwnd = CreateWindow("PhoneBook", "Phones", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0,
                             task, NULL);

    char file[128] = "C:\\PHONES.DB"; /* the buffer must hold 128 bytes */
    HDB db = DBMSCREATEDB(file, (uint16_t)sizeof(Entry), 0, hwnd, 1, ByName, NULL, NULL, NULL);
    if (!db) {
        fprintf(stderr, "hello: cannot open %s\n", file);
        DesktopClose();
        return 1;
    }
    static const Entry people[] = {
        {{0}, "Moreau, Anne", "555-0143"},
        {{0}, "Baptiste, Jean", "555-0178"},
        {{0}, "Marsh, Oliver", "555-0101"},
    };
    if (DBMSFINDFIRSTRECORDNUMBER(db) == 0) /* a new phone book */
        for (unsigned i = 0; i < sizeof people / sizeof people[0]; ++i) {
            Entry e = people[i];
            DBMSADD(db, &e, 1); /* 1: keep the database sorted */
        }

    printf("%s:\n", file);
    for (uint32_t n = DBMSFINDFIRSTRECORDNUMBER(db); n != 0; n = DBMSNEXTRECORDNUMBER(db, n, 0)) {
        Entry e;
        DBMSFETCH(db, &e, n);
        printf("  %08lX  %-16s %s\n", (unsigned long)n, e.name, e.phone);
    }
    uint32_t m = DBMSFINDRECORDNUMBER(db, NameStartsWith, 'M', 0);
    Entry first_m;
    if (m && DBMSFETCH(db, &first_m, m)) printf("first name under M: %s\n", first_m.name);

    DBMSCLOSEDB(db); /* writes the changed pages */
    DestroyWindow(hwnd);
    TaskDestroy(task);
    DesktopClose();
    return 0;
}
