/*
 * vorlane_icon.cpp - the icon VORLANE of the main window class: a blue
 * distribution disk with a red V on its label, 32 x 32 pixels.
 *
 * Drawn as text, one character a pixel:
 *   .  transparent    k  black outline    b  disk blue    s  shutter silver
 *   w  label white    r  the V, red       h  the shutter's slot, dark grey
 */
#include "resources/stager_resources.h"

#define ICON_SIZE 32

static constexpr const char* iconArt[ICON_SIZE] = {
    "................................",
    "................................",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "...kbbbbbksssssssssssskbbbbbk...",
    "...kbbbbbkssshhhsssssskbbbbbk...",
    "...kbbbbbkssshhhsssssskbbbbbk...",
    "...kbbbbbkssshhhsssssskbbbbbk...",
    "...kbbbbbkssshhhsssssskbbbbbk...",
    "...kbbbbbkssshhhsssssskbbbbbk...",
    "...kbbbbbksssssssssssskbbbbbk...",
    "...kbbbbbbkkkkkkkkkkkkbbbbbbk...",
    "...kbbbbbbbbbbbbbbbbbbbbbbbbk...",
    "...kbbbbbbbbbbbbbbbbbbbbbbbbk...",
    "...kbbbkkkkkkkkkkkkkkkkkkbbbk...",
    "...kbbkwwwwwwwwwwwwwwwwwwkbbk...",
    "...kbbkwwrrwwwwwwwwwwrrwwkbbk...",
    "...kbbkwwrrwwwwwwwwwwrrwwkbbk...",
    "...kbbkwwwrrwwwwwwwwrrwwwkbbk...",
    "...kbbkwwwrrwwwwwwwwrrwwwkbbk...",
    "...kbbkwwwwrrwwwwwwrrwwwwkbbk...",
    "...kbbkwwwwrrwwwwwwrrwwwwkbbk...",
    "...kbbkwwwwwrrwwwwrrwwwwwkbbk...",
    "...kbbkwwwwwrrwwwwrrwwwwwkbbk...",
    "...kbbkwwwwwwrrwwrrwwwwwwkbbk...",
    "...kbbkwwwwwwrrwwrrwwwwwwkbbk...",
    "...kbbkwwwwwwwrrrrwwwwwwwkbbk...",
    "...kbbkwwwwwwwrrrrwwwwwwwkbbk...",
    "...kbbkwwwwwwwwrrwwwwwwwwkbbk...",
    "...kbbkwwwwwwwwwwwwwwwwwwkbbk...",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "................................",
    "................................",
};

typedef struct tagIconPixels {
  BYTE rgba[ICON_SIZE * ICON_SIZE * 4];  /* R, G, B, A per pixel, rows top first */
} IconPixels;

static constexpr void PixelOf(char c, BYTE* out) {
  BYTE r = 0, g = 0, b = 0, a = 255;
  switch (c) {
    case 'k': break;
    case 'b': r = 0; g = 0; b = 160; break;
    case 's': r = 192; g = 192; b = 192; break;
    case 'h': r = 64; g = 64; b = 64; break;
    case 'w': r = 255; g = 255; b = 255; break;
    case 'r': r = 224; g = 0; b = 0; break;
    default: a = 0; break;
  }
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

static constexpr IconPixels MakeIconPixels() {
  IconPixels pixels = {};
  for (int y = 0; y < ICON_SIZE; y++)
    for (int x = 0; x < ICON_SIZE; x++) PixelOf(iconArt[y][x], &pixels.rgba[(y * ICON_SIZE + x) * 4]);
  return pixels;
}

static constexpr IconPixels iconPixels = MakeIconPixels();

const ICONRES vorlaneIcon = {"VORLANE", ICON_SIZE, ICON_SIZE, iconPixels.rgba};
