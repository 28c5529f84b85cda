// The game "KnifeDart": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct KnifeDart {
    static void initKnifeDart();
};
