/* Resource ids shared by install.rc and the window's code. */
#ifndef INSTALLER_RESOURCE_IDS_H
#define INSTALLER_RESOURCE_IDS_H

/* Explorer and the window class show the icon with the lowest id: keep it 1. */
#define APP_ICON_ID 1
/* The banner drawn for 96, 144 and 192 DPI (100, 150 and 200 %). */
#define BANNER_BITMAP_ID 2
#define BANNER_150_BITMAP_ID 3
#define BANNER_200_BITMAP_ID 4

#endif
