// Must be refused: the browser is the engine's.
#include <emscripten/emscripten.h>
