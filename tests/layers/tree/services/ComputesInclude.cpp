// Must be refused: an include that only the preprocessor knows.
#define MENU "screens/Menu.h"
#include MENU
