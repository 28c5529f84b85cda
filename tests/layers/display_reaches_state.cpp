// Must not compile: the display layer lies below the shared state.
#include "state/GlobalVar.h"
