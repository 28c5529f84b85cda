// Must not compile: the services lie below the screens.
#include "screens/Menu.h"
