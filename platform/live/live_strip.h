/*
 * live/live_strip.h - the disk strip below the desktop's screen in the
 * live window: the disks a person can put into the disk drive.
 * Private to platform/live.
 *
 *   +--------------------------------------------------------------+
 *   | A:  [1 disk1] [2 disk2] [Eject]             Ctrl+Shift+1..2   |
 *   +--------------------------------------------------------------+
 *
 * Drawn in the desktop's own system font and colours at desktop
 * resolution (the window zooms it with the screen); the disk in the drive
 * shows highlighted. Positions are desktop pixels from the strip's top
 * left corner.
 */
#ifndef WIN16_LIVE_STRIP_H
#define WIN16_LIVE_STRIP_H

#include <cstdint>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::live {

class DiskStrip {
 public:
  static constexpr int kHeight = 22;   /* desktop pixels, when there are disks */
  static constexpr int kEject = -1;    /* HitTest: the Eject button */
  static constexpr int kNothing = -2;  /* HitTest: no button */

  DiskStrip(std::vector<std::string> disks, char drive);

  /* Height in desktop pixels: 0 without disks. */
  int height() const { return disks_.empty() ? 0 : kHeight; }
  size_t count() const { return disks_.size(); }
  /* Button label of disk i ("1 disk1"). */
  std::string Label(size_t i) const;

  /* Draws the strip `width` pixels wide into *pixels (COLORREF, row-major)
     with the desktop's GDI; false while no desktop is open. Lays out the
     buttons for HitTest. */
  bool Draw(int width, std::vector<uint32_t>* pixels);
  /* Whether the disk in the drive differs from the one last drawn. */
  bool Stale() const;

  /* Disk index, kEject or kNothing at strip point (x, y). */
  int HitTest(int x, int y) const;
  /* Centre of the button of disk index (or kEject); false before Draw or
     for an unknown button. */
  bool ButtonCentre(int index, POINT* centre) const;
  /* Puts disk index into the drive (kEject takes the disk out). */
  bool Insert(int index);

 private:
  struct Button {
    RECT rc;     /* strip pixels */
    int index;   /* disk index or kEject */
  };
  /* Index of the disk in the drive, kEject when empty, kNothing for a
     folder that is none of ours. */
  int InDrive() const;

  std::vector<std::string> disks_;   /* host folders */
  char drive_;
  std::vector<Button> buttons_;      /* from the last Draw */
  int drawn_in_drive_ = kNothing - 1;
};

}  // namespace win16::live

#endif  // WIN16_LIVE_STRIP_H
