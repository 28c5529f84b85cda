// Must compile: a game sees every layer below its own.
#include "ads/Ads.h"
#include "app/Game.h"
#include "app/GlobalVar.h"
#include "codes/access_codes.h"
#include "display/GO.h"
#include "engine/scene.h"
#include "screens/Menu.h"
#include "services/AssetPaths.h"
