// The game "FindDiffSq": not built yet; picking it shows its menu and Play starts a round without hooks.
#pragma once

struct FindDiffSq {
    static void initFindDiffSq();
};
