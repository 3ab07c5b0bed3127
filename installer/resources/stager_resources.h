/*
 * stager_resources.h - the installer's resources: the dialog templates
 * STARTUPINFO, INSTALLDIR, SELECTFILES, FILECOPY, INSERTDISK and ICONADD,
 * and the icon VORLANE of the main window class.
 *
 * The templates are static data, as a resource script would make them; a
 * host that runs STAGER registers them once for the module name "STAGER"
 * before it starts the task, the way the loader would find them in the
 * executable.
 */
#ifndef STAGER_RESOURCES_STAGER_RESOURCES_H
#define STAGER_RESOURCES_STAGER_RESOURCES_H

#include <windows.h>
#include <win16/resource.h>

#define STAGER_MODULE_NAME "STAGER"

extern const DIALOGRES startupInfoDialog;
extern const DIALOGRES installDirDialog;
extern const DIALOGRES selectFilesDialog;
extern const DIALOGRES fileCopyDialog;
extern const DIALOGRES insertDiskDialog;
extern const ICONRES vorlaneIcon;

/* Registers every template and the icon for the module "STAGER". 1/0. */
BOOL RegisterStagerResources(void);

#endif /* STAGER_RESOURCES_STAGER_RESOURCES_H */
