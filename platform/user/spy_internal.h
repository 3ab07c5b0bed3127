/* spy_internal.h - the message path's hook into the spy. */
#ifndef WIN16_USER_SPY_INTERNAL_H
#define WIN16_USER_SPY_INTERNAL_H

#include "win16/types.h"

namespace user {
void SpyRecord(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted);
}  // namespace user

#endif
