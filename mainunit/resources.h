/* Resource ids shared by the program's resource script and the wizard; plain
   macros, so the resource compiler reads them too. */
#pragma once

#define WREN_PROGRAMICON 1   /* the program's icon, also the window icon */
#define WREN_SIDEPICTURE 100 /* the side picture of the wizard pages (bitmap) */
