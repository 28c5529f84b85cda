// Must pass: a game includes the standard library and every layer below its own, from the source root.
#include <array>
#include <cmath>

#include "ads/Ads.h"
#include "codes/access_codes.h"
#include "display/GO.h"
#include "engine/scene.h"
#include "games/grabgreen/GrabGreen.h"  // its own layer
#include "machine/Game.h"
#include "paths/AssetPaths.h"
#include "screens/Menu.h"
#include "services/SaveData.h"
#include "state/GlobalVar.h"
