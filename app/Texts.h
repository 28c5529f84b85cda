// The seven interface languages: tables of 64 texts each, filled at start-up.
#pragma once

struct Texts {
    static void fillTables();
};
