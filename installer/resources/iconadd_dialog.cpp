/*
 * iconadd_dialog.cpp - the ICONADD dialog template: "Now creating Program
 * Group", the name of the item being added (118) and the gauge (113).
 * Units are dialog units.
 */
#include <windows.h>
#include <win16/resource.h>

#include "progman/icon_add.h"

static const DIALOGITEMRES iconAddItems[] = {
    {"static", 0, "Now creating Program Group", 0, 5, 190, 8, SS_CENTER},
    {"static", 118, "", 8, 21, 96, 8, SS_LEFT},
    {"gasgauge", 113, "", 8, 42, 178, 12, WS_BORDER},
};

const DIALOGRES iconAddDialog = {
    "ICONADD", "Setup", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
    99, 77, 193, 79, iconAddItems, sizeof(iconAddItems) / sizeof(iconAddItems[0])};
