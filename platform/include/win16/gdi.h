/* win16/gdi.h - the GDI functions, messages and constants of the stand-in. */
#ifndef WIN16_GDI_H
#define WIN16_GDI_H

#include "win16/types.h"

#endif /* WIN16_GDI_H */
