/* user/input_internal.h - how the desktop's wait asks the input device. */
#ifndef WIN16_USER_INPUT_INTERNAL_H
#define WIN16_USER_INPUT_INTERNAL_H

namespace user {

enum InputStepResult { kInputActed, kInputWaiting, kInputIdle };

/* Asks the desktop's device for one action; kInputIdle when there is no
   device or it has nothing (more) to do or failed. */
InputStepResult InputDeviceStep(bool stuck);

}  // namespace user

#endif
