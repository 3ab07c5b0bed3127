/*
 * progman_dde.h - the installer's DDE client for Program Manager.
 *
 * A hidden window of class "ddeClass" (procedure DDEWNDPROC) holds one
 * conversation with application "PROGMAN", topic "PROGMAN", and sends it
 * the installer's four commands, each posted as WM_DDE_EXECUTE and waited
 * for in a nested loop that takes only DDE messages:
 *
 *     [deletegroup(%s)]           group name
 *     [creategroup(%s,%s\%s)]     group name, Windows directory, group file
 *     [additem(%s,%s,%s,0)]       program path, item caption, program path
 *     [exitprogman(1)]
 *
 * A parameter holding ',', '(', ')', '[' or ']' is sent in double quotes,
 * so that a name from SETUP.INF cannot add commands of its own; one holding
 * '"' or a control character cannot be sent safely and its command is not
 * sent at all. A command that does not fit its buffer (80 bytes for group
 * commands, 200 for item commands) is not sent either: it is never cut into
 * another command.
 *
 * Conversation: none -> open (first ProgmanGroup) -> none (ProgmanExit).
 */
#ifndef STAGER_PROGMAN_PROGMAN_DDE_H
#define STAGER_PROGMAN_PROGMAN_DDE_H

#include <windows.h>

#define DDE_ACK_POSITIVE 0x8000  /* fAck bit of a WM_DDE_ACK status word */
#define GROUP_COMMAND_SIZE 80    /* buffer of the group commands */
#define ITEM_COMMAND_SIZE 200    /* buffer of the item commands */
#define WINDOWS_DIR_SIZE 64      /* buffer of the Windows directory */

extern HWND ddeClientWindow;      /* the hidden "ddeClass" window; 0 before RegisterDdeClient */
extern HWND conversationWindow;   /* Program Manager while a conversation is open, else 0 */
extern HWND serverWindow;         /* window that acknowledged the last initiate, else 0 */
extern WORD ddeInitiating;        /* 1 while DdeInitiate sends WM_DDE_INITIATE */
extern WORD lastAckStatus;        /* 0x8000 or 0: fAck of the last command's WM_DDE_ACK */
extern WORD groupAccepted;        /* 1 after Program Manager accepted the last creategroup */

/* Registers "ddeClass" and creates the client window; returns the window,
   0 when the class or the window cannot be made. */
HWND RegisterDdeClient(HINSTANCE instance);

LRESULT DDEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

/* Sends WM_DDE_INITIATE to the window of class "PROGMAN"; returns the
   server window (0 when none answered). */
HWND DdeInitiate(ATOM application, ATOM topic);

/* Initiates with the two names, starting the application with WinExec
   when nothing answers the first time; returns the server window or 0. */
HWND DdeConnect(LPCSTR application, LPCSTR topic);

/* Waits for the server's answer: the acknowledgement status (0x8000 or 0),
   1 for WM_DDE_DATA, 0 when the message loop ends. */
UINT DdeWaitReply(HWND server);

/* Posts the command in a shared block and waits for the answer; returns
   DdeWaitReply's result, 0 when the block cannot be made or posted. */
UINT DdeExecute(HWND server, LPCSTR command);

/* Writes Program Manager's window placement into progman.ini. */
void WriteProgmanWindow(void);

/* Deletes (deleteFlag 1) or creates (0) a group, opening the conversation
   first when none is open. Returns the conversation window, 0 when no
   conversation could be opened (nothing is sent then). */
HWND ProgmanGroup(LPCSTR name, LPCSTR groupFile, int deleteFlag);

/* Adds an item to the group made last; returns DdeExecute's result. Sends
   nothing and returns 0 when no conversation is open or that group was not
   accepted (its items must not land in another group). */
UINT ProgmanAddItem(LPCSTR caption, LPCSTR path);

/* Enables Program Manager again, asks it to save and exit, and forgets the
   conversation; returns 1. Sends nothing when no conversation is open. */
int ProgmanExit(void);

/* Formats the command texts into `command` (GROUP_COMMAND_SIZE or
   ITEM_COMMAND_SIZE bytes). 1 when the command fits and every parameter
   can be sent, else 0 (command is then empty). */
int FormatGroupCommand(char* command, LPCSTR name, LPCSTR windowsDir, LPCSTR groupFile,
                       int deleteFlag);
int FormatItemCommand(char* command, LPCSTR caption, LPCSTR path);

#endif /* STAGER_PROGMAN_PROGMAN_DDE_H */
