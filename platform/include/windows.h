/*
 * windows.h - the Windows 3.x API of our stand-in, as STAGER and KESDBMS
 * include it. Each area has its own header; this one only gathers them.
 */
#ifndef WIN16_WINDOWS_H
#define WIN16_WINDOWS_H

#include "win16/types.h"
#include "win16/kernel.h"
#include "win16/user.h"
#include "win16/gdi.h"

#endif /* WIN16_WINDOWS_H */
