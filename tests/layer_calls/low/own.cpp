// The lower layer's own function, which the higher one may call.
#include "shared.h"

int LowValue(int x) { return Shared(x) + 2; }
