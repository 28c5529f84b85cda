// Must not compile: the display layer lies below the shared state.
#include "app/GlobalVar.h"
