// Must be refused: the services lie below the screens, in brackets too.
#include <screens/Menu.h>
