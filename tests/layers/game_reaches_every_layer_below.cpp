// Must compile: the games' library sees every layer below its own (which headers a game's folder may
// include, the include check decides: GlobalVar and the state machine it reaches through GameContext).
#include "ads/Ads.h"
#include "codes/access_codes.h"
#include "display/GO.h"
#include "engine/scene.h"
#include "machine/Game.h"
#include "paths/AssetPaths.h"
#include "screens/Menu.h"
#include "state/GlobalVar.h"
