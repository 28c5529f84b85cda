// Nickname entry; comes with the screens.
#include "screens/Player.h"

void Player::setPlayer(int32_t) {}
void Player::setPNick() {}
void Player::EndEdit(const std::string&) {}
void Player::finishPlayer() {}
