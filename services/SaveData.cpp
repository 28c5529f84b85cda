// The save file "game.dat". Reading and writing come with the screens; until then the record stays in
// memory with its first values.
#include <string>

#include "app/Basic.h"
#include "app/GlobalVar.h"

void Basic::loadData() { GlobalVar::gameData.GameVersion = GlobalVar::GameVersion; }
int32_t Basic::checkData(const std::string&) { return 1; }
void Basic::resetData() {}
void Basic::saveData() {}
void Basic::saveData(const std::string&) {}
uint64_t Basic::GetUniqueId() { return 0; }

std::string Basic::BytesToString(const uint8_t* bytes, size_t n) {
    size_t len = 0;
    while (len < n && bytes[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(bytes), len);
}
