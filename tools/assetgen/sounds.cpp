#include "tools/assetgen/assetgen.h"
namespace assetgen {
std::vector<std::string> generateSounds(const Options&) { return {}; }
}
