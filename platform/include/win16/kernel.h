/* win16/kernel.h - the KERNEL functions, messages and constants of the stand-in. */
#ifndef WIN16_KERNEL_H
#define WIN16_KERNEL_H

#include "win16/types.h"

#endif /* WIN16_KERNEL_H */
