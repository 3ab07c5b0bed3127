/*
 * win16/types.h - the basic types of the Windows 3.x stand-in.
 *
 * Usable from C and C++. Types keep their 16-bit widths where behaviour
 * depends on them: handles, WPARAM, UINT, counts and sizes are 16 bits;
 * LONG/DWORD, file sizes and byte totals are 32 bits. Pointers are native
 * ("far" pointers are ordinary pointers); LPARAM and LRESULT are wide enough
 * to carry a pointer, while MAKELONG/LOWORD/HIWORD pack and unpack 16-bit
 * halves exactly as on the original platform.
 */
#ifndef WIN16_TYPES_H
#define WIN16_TYPES_H

#include <stdint.h>
#include <stddef.h>

/* The library is compiled with hidden visibility: what the headers of
   platform/include declare between WIN16_API_BEGIN and WIN16_API_END is
   its ABI (libwin16.so exports that and nothing else). */
#if defined(__GNUC__)
#define WIN16_API_BEGIN _Pragma("GCC visibility push(default)")
#define WIN16_API_END _Pragma("GCC visibility pop")
#else
#define WIN16_API_BEGIN
#define WIN16_API_END
#endif

#ifdef __cplusplus
#define WIN16_EXTERN_C extern "C"
#else
#define WIN16_EXTERN_C
#endif

/* Calling-convention and segment keywords of the original platform: empty here. */
#define FAR
#define NEAR
#define PASCAL
#define CALLBACK
#define WINAPI
#define EXPORT
#define _export
#define far
#define near
#define pascal

typedef int BOOL;            /* 16-bit int on the original; only TRUE/FALSE matter */
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t UINT;       /* 16-bit unsigned */
typedef char CHAR;
typedef void VOID;

typedef intptr_t LPARAM;     /* carries a pointer or a MAKELONG pair */
typedef intptr_t LRESULT;    /* carries a pointer or a 32-bit value */
typedef uint16_t WPARAM;     /* 16-bit */

typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* PSTR;
typedef void* LPVOID;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef int* LPINT;

/* Handles: 16-bit values; 0 is "no handle". */
typedef uint16_t HANDLE;
typedef HANDLE HWND;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HTASK;
typedef HANDLE HDC;
typedef HANDLE HGDIOBJ;
typedef HANDLE HBRUSH;
typedef HANDLE HPEN;
typedef HANDLE HBITMAP;
typedef HANDLE HFONT;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HMENU;
typedef HANDLE HRSRC;
typedef HANDLE ATOM;
typedef int HFILE;           /* DOS file handle; HFILE_ERROR on failure */

typedef DWORD COLORREF;      /* 0x00BBGGRR */

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL 0
#endif

#define MAKELONG(lo, hi) ((LONG)(((DWORD)(WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define LOWORD(l) ((WORD)((DWORD)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)((w) & 0xFF))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | (((WORD)(BYTE)(hi)) << 8)))
#define MAKELPARAM(lo, hi) ((LPARAM)MAKELONG(lo, hi))
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | (((WORD)(BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

typedef struct tagPOINT { int x; int y; } POINT;
typedef struct tagRECT { int left; int top; int right; int bottom; } RECT;
typedef RECT* LPRECT;
typedef POINT* LPPOINT;

/* Generic procedure address (MakeProcInstance, GetProcAddress). */
typedef void (*FARPROC)(void);

typedef LRESULT (*WNDPROC)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
typedef BOOL (*DLGPROC)(HWND hdlg, UINT msg, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND hwnd, UINT msg, UINT idEvent, DWORD time);
/* GlobalNotify procedure: called with the handle of a block about to be
   discarded; returns non-zero to allow the discard. */
typedef BOOL (*GNOTIFYPROC)(HGLOBAL hglbl);

#endif /* WIN16_TYPES_H */
