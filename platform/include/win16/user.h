/* win16/user.h - the USER functions, messages and constants of the stand-in. */
#ifndef WIN16_USER_H
#define WIN16_USER_H

#include "win16/types.h"

#endif /* WIN16_USER_H */
