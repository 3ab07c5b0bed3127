/*
 * machine/machine_fixture.h - for the platform's tests: a fresh machine in a
 * temporary host folder, a desktop open on it and a current task.
 */
#ifndef WIN16_MACHINE_MACHINE_FIXTURE_H
#define WIN16_MACHINE_MACHINE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "win16/desktop.h"
#include "win16/kernel.h"
#include "win16/machine.h"
#include "win16/testctl.h"
#include "win16/transcript.h"

#include "testsupport/desktop.h"
#include "testsupport/temp_dir.h"

namespace win16::testing {

using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// testsupport's desktop with the task TESTAPP; a suite may edit MACHINE.INI
// in BeforeOpen or choose options_ in its constructor.
class MachineTest : public testsupport::DesktopTest {
 protected:
  MachineTest() { options_.folder_prefix = "win16-machine"; }
};

}  // namespace win16::testing

#endif  // WIN16_MACHINE_MACHINE_FIXTURE_H
