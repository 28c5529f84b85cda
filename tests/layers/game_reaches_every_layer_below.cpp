// Must compile: a game sees every layer below its own.
#include "ads/Ads.h"
#include "codes/access_codes.h"
#include "display/GO.h"
#include "engine/scene.h"
#include "machine/Game.h"
#include "paths/AssetPaths.h"
#include "screens/Menu.h"
#include "state/GlobalVar.h"
