/*
 * machine/machine_desc.h - the open machine's description, private side.
 * Read from MACHINE.INI by DesktopOpen (format in win16/machine.h).
 */
#ifndef WIN16_MACHINE_MACHINE_DESC_H
#define WIN16_MACHINE_MACHINE_DESC_H

#include <cstdint>
#include <string>

#include "machine/drives.h"

namespace win16 {

struct MachineDesc {
  std::string dir;                         // host folder of the machine
  bool real_mode = false;                  // Mode=real
  int screen_width = 640;                  // pixels
  int screen_height = 480;
  std::string windows_dir = "C:\\WINDOWS"; // DOS paths, upper case, no trailing '\'
  std::string system_dir = "C:\\WINDOWS\\SYSTEM";
  std::string temp_dir = "C:\\WINDOWS\\TEMP";
  std::string dos_path = "C:\\WINDOWS";    // the DOS PATH, ';'-separated
  int current_drive = 2;                   // 0 = A:
  uint32_t memory_budget = 0;              // bytes; 0 = the mode's default
  bool virtual_clock = true;
  int date_year = 0, date_month = 0, date_day = 0;  // 0 = the host's date
};

constexpr uint32_t kDefaultBudgetProtected = 16u * 1024 * 1024;
constexpr uint32_t kDefaultBudgetReal = 512u * 1024;

// Reads MACHINE.INI of `dir` into desc and maps the drives it describes
// (the drive table is reset first). False when dir holds no MACHINE.INI.
bool MachineLoad(const std::string& dir, MachineDesc* desc);

// The description of the open desktop's machine (defaults when none).
MachineDesc& CurrentMachine();
void MachineForget();

}  // namespace win16

#endif  // WIN16_MACHINE_MACHINE_DESC_H
