// The higher layer: calls down (allowed) and defines what the lower one
// must not use.
#include "shared.h"

int LowValue(int x);

int g_high_counter = 7;

__attribute__((noinline)) inline int HighInline(int x) { return x + g_high_counter; }

int HighValue(int x) { return LowValue(x) + Shared(x) + HighInline(x); }
