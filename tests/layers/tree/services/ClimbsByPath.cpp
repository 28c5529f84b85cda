// Must be refused: the services lie below the screens.
#include "screens/Menu.h"
