// Text field (first version).
#include "engine/text_input.h"

#include "engine/internal.h"

namespace engine {
namespace {
bool g_open = false;
std::string g_text;
}  // namespace
void openTextField(const TextFieldOptions& options, std::function<void(const std::string&)>) {
    g_open = true;
    g_text = options.initialText;
}
void closeTextField() {
    g_open = false;
}
bool textFieldOpen() {
    return g_open;
}
const std::string& textFieldText() {
    return g_text;
}
void updateTextField() {}
namespace detail {
void drawTextField() {}
}  // namespace detail
}  // namespace engine
