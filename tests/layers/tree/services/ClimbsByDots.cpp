// Must be refused: the services lie below the screens, however the path is spelled.
#include "../screens/Menu.h"
