/*
 * progman_dde.cpp - the installer's DDE client for Program Manager.
 *
 * The exchange, as the group dialog drives it:
 *   first group command -> progman.ini placement written -> atoms
 *   "PROGMAN"/"PROGMAN" -> WM_DDE_INITIATE sent to the PROGMAN window
 *   (started with WinExec when it does not answer) -> atoms deleted ->
 *   Program Manager raised, restored and disabled -> for each command: a
 *   shared block, WM_DDE_EXECUTE posted, wait for WM_DDE_ACK, block freed ->
 *   "[exitprogman(1)]" -> Program Manager enabled again, conversation
 *   forgotten. The client posts no WM_DDE_TERMINATE of its own; it answers
 *   the one Program Manager sends when it leaves.
 */
#include "progman/progman_dde.h"

#include "script/setup_tables.h"

HWND ddeClientWindow = 0;
HWND conversationWindow = 0;
HWND serverWindow = 0;
WORD ddeInitiating = 0;
WORD lastAckStatus = 0;
WORD groupAccepted = 0;

static const char ddeClassName[] = "ddeClass";
static const char progmanName[] = "PROGMAN";

/* ---- Window and class ------------------------------------------------- */

HWND RegisterDdeClient(HINSTANCE instance)
{
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = DDEWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = 0;
    wc.hCursor = 0;
    wc.hbrBackground = 0;
    wc.lpszMenuName = NULL;
    wc.lpszClassName = ddeClassName;
    if (!RegisterClass(&wc))
        return 0;
    ddeClientWindow = CreateWindow(ddeClassName, NULL, 0, 0, 0, 0, 0, 0, 0, instance, NULL);
    return ddeClientWindow;
}

LRESULT DDEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND from = (HWND)wParam;
    switch (msg) {
    case WM_DDE_TERMINATE:
        PostMessage(from, WM_DDE_TERMINATE, hwnd, 0);
        if (from == serverWindow)
            serverWindow = 0;
        return 0;
    case WM_DDE_ACK:
        if (ddeInitiating) {
            /* The answer to WM_DDE_INITIATE: only the Program Manager
               window counts; the atoms are ours to delete either way. */
            if (from == FindWindow(progmanName, NULL))
                serverWindow = from;
            GlobalDeleteAtom(LOWORD(lParam));
            GlobalDeleteAtom(HIWORD(lParam));
            return 0;
        }
        /* The answer to a command: the block is freed by DdeExecute. */
        lastAckStatus = LOWORD(lParam) & DDE_ACK_POSITIVE;
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

/* ---- The conversation -------------------------------------------------- */

HWND DdeInitiate(ATOM application, ATOM topic)
{
    HWND progman = FindWindow(progmanName, NULL);
    if (progman == 0)
        return serverWindow;
    ddeInitiating = 1;
    SendMessage(progman, WM_DDE_INITIATE, ddeClientWindow, MAKELPARAM(application, topic));
    ddeInitiating = 0;
    return serverWindow;
}

HWND DdeConnect(LPCSTR application, LPCSTR topic)
{
    ATOM appAtom = GlobalAddAtom(application);
    ATOM topicAtom = GlobalAddAtom(topic);
    HWND server = DdeInitiate(appAtom, topicAtom);
    if (server == 0 && WinExec(application, SW_SHOWNORMAL) != 0)
        server = DdeInitiate(appAtom, topicAtom);
    GlobalDeleteAtom(appAtom);
    GlobalDeleteAtom(topicAtom);
    return server;
}

UINT DdeWaitReply(HWND server)
{
    MSG msg;
    UINT result = 0;
    /* Only DDE messages are taken: the dialogs' painting, keys and timers
       stay queued until the answer is in. */
    LockSegment((UINT)-1);
    while (GetMessage(&msg, 0, WM_DDE_FIRST, WM_DDE_LAST) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        if ((HWND)msg.wParam != server)
            continue;
        if (msg.message == WM_DDE_ACK) {
            result = lastAckStatus;
            break;
        }
        if (msg.message == WM_DDE_DATA) {
            result = 1;
            break;
        }
    }
    UnlockSegment((UINT)-1);
    return result;
}

UINT DdeExecute(HWND server, LPCSTR command)
{
    HGLOBAL block;
    char* text;
    UINT reply;
    int length = lstrlen(command);

    block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, (DWORD)length + 1);
    if (block == 0)
        return 0;
    text = (char*)GlobalLock(block);
    if (text == NULL) {
        GlobalFree(block);
        return 0;
    }
    CopyText(text, length + 1, command);
    GlobalUnlock(block);
    /* A server that is gone can never answer: do not wait for it. */
    if (!PostMessage(server, WM_DDE_EXECUTE, ddeClientWindow, MAKELPARAM(0, block))) {
        GlobalFree(block);
        return 0;
    }
    reply = DdeWaitReply(server);
    GlobalFree(block);
    return reply;
}

/* ---- Command texts ----------------------------------------------------- */

/* One parameter as it goes into a command: as it is, or in double quotes
   when it holds a character that would change the command's structure.
   0 when it holds '"' or a control character (it cannot be sent safely)
   or does not fit dst. */
static int QuoteParam(char* dst, int dstSize, LPCSTR src)
{
    int needsQuotes = 0;
    int length = 0;
    LPCSTR p;
    for (p = src; *p; ++p, ++length) {
        if (*p == '"' || (unsigned char)*p < 0x20)
            return 0;
        if (*p == ',' || *p == '(' || *p == ')' || *p == '[' || *p == ']')
            needsQuotes = 1;
    }
    if (length + (needsQuotes ? 2 : 0) >= dstSize)
        return 0;
    if (!needsQuotes) {
        CopyText(dst, dstSize, src);
        return 1;
    }
    dst[0] = '"';
    CopyText(dst + 1, dstSize - 1, src);
    dst[length + 1] = '"';
    dst[length + 2] = '\0';
    return 1;
}

/* Every parameter is at most 199 characters (the largest command buffer);
   wsprintf writes at most 1023, so the scratch below never overflows. */
#define PARAM_SIZE ITEM_COMMAND_SIZE
#define SCRATCH_SIZE 1024

/* Keeps the formatted text only when it fits the command buffer whole. */
static int TakeCommand(char* command, int commandSize, const char* scratch)
{
    if (lstrlen(scratch) >= commandSize) {
        command[0] = '\0';
        return 0;
    }
    CopyText(command, commandSize, scratch);
    return 1;
}

int FormatGroupCommand(char* command, LPCSTR name, LPCSTR windowsDir, LPCSTR groupFile,
                       int deleteFlag)
{
    char quotedName[PARAM_SIZE];
    char filePath[PARAM_SIZE];
    char quotedFile[PARAM_SIZE];
    char scratch[SCRATCH_SIZE];

    command[0] = '\0';
    if (!QuoteParam(quotedName, sizeof(quotedName), name))
        return 0;
    if (deleteFlag) {
        wsprintf(scratch, "[deletegroup(%s)]", quotedName);
        return TakeCommand(command, GROUP_COMMAND_SIZE, scratch);
    }
    /* The Windows directory and the file name form one parameter. */
    if (lstrlen(windowsDir) + 1 + lstrlen(groupFile) >= (int)sizeof(filePath))
        return 0;
    wsprintf(scratch, "%s\\%s", windowsDir, groupFile);
    CopyText(filePath, sizeof(filePath), scratch);
    if (!QuoteParam(quotedFile, sizeof(quotedFile), filePath))
        return 0;
    wsprintf(scratch, "[creategroup(%s,%s)]", quotedName, quotedFile);
    return TakeCommand(command, GROUP_COMMAND_SIZE, scratch);
}

int FormatItemCommand(char* command, LPCSTR caption, LPCSTR path)
{
    char quotedCaption[PARAM_SIZE];
    char quotedPath[PARAM_SIZE];
    char scratch[SCRATCH_SIZE];

    command[0] = '\0';
    if (!QuoteParam(quotedCaption, sizeof(quotedCaption), caption))
        return 0;
    if (!QuoteParam(quotedPath, sizeof(quotedPath), path))
        return 0;
    wsprintf(scratch, "[additem(%s,%s,%s,0)]", quotedPath, quotedCaption, quotedPath);
    return TakeCommand(command, ITEM_COMMAND_SIZE, scratch);
}

/* ---- The installer's commands ------------------------------------------ */

void WriteProgmanWindow(void)
{
    HDC dc = GetDC(0);
    int w = GetDeviceCaps(dc, HORZRES);
    int h = GetDeviceCaps(dc, VERTRES);
    char value[SCRATCH_SIZE];
    ReleaseDC(0, dc);
    wsprintf(value, "%d %d %d %d 1", w / 10, h / 10, w - w / 10, h - 2 * (h / 10));
    WritePrivateProfileString("Settings", "Window", value, "progman.ini");
}

HWND ProgmanGroup(LPCSTR name, LPCSTR groupFile, int deleteFlag)
{
    char windowsDir[WINDOWS_DIR_SIZE];
    char command[GROUP_COMMAND_SIZE];

    if (conversationWindow == 0) {
        WriteProgmanWindow();
        conversationWindow = DdeConnect(progmanName, progmanName);
        if (conversationWindow == 0)
            return 0;
        BringWindowToTop(conversationWindow);
        ShowWindow(conversationWindow, SW_RESTORE);
        /* Program Manager takes no user input until ProgmanExit. */
        EnableWindow(conversationWindow, FALSE);
    }
    if (!deleteFlag)
        groupAccepted = 0;
    /* A Windows directory that does not fit its 64 bytes would give a
       group file somewhere else: the command is not sent. */
    if (GetWindowsDirectory(windowsDir, sizeof(windowsDir)) >= sizeof(windowsDir))
        return conversationWindow;
    if (!FormatGroupCommand(command, name, windowsDir, groupFile, deleteFlag))
        return conversationWindow;
    if (DdeExecute(conversationWindow, command) == DDE_ACK_POSITIVE && !deleteFlag)
        groupAccepted = 1;
    return conversationWindow;
}

UINT ProgmanAddItem(LPCSTR caption, LPCSTR path)
{
    char command[ITEM_COMMAND_SIZE];
    if (conversationWindow == 0 || !groupAccepted)
        return 0;
    if (!FormatItemCommand(command, caption, path))
        return 0;
    return DdeExecute(conversationWindow, command);
}

int ProgmanExit(void)
{
    if (conversationWindow != 0) {
        EnableWindow(conversationWindow, TRUE);
        DdeExecute(conversationWindow, "[exitprogman(1)]");
    }
    conversationWindow = 0;
    serverWindow = 0;
    groupAccepted = 0;
    return 1;
}
