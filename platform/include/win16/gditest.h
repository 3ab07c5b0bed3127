/*
 * win16/gditest.h - test controls of the GDI side: counts of live GDI
 * objects. Not for STAGER or KESDBMS.
 *
 * Every pen, brush, bitmap, font and DC made by a task counts against it
 * until it is deleted (DeleteObject, DeleteDC, ReleaseDC, EndPaint). Stock
 * objects count against nobody. A test takes the count before a paint and
 * checks it is the same afterwards.
 */
#ifndef WIN16_GDITEST_H
#define WIN16_GDITEST_H

#include "win16/types.h"

WIN16_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Live GDI objects (DCs included) made by `task`. */
int GdiObjectCount(HINSTANCE task);
/* Live GDI objects of every task. */
int GdiObjectCountAll(void);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_GDITEST_H */
