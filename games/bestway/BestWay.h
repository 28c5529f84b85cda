// The game "BestWay": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct BestWay {
    static void initBestWay();
};
