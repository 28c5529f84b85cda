// The display objects shared by all screens; they come with the screens.
#include "app/Basic.h"

void Basic::loadViewers() {}
