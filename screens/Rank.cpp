// The ranking screen: the world ranking of the chosen game for the day, the week, the month and all time,
// from the records the game menu already received.
#include "screens/Rank.h"

#include <algorithm>

#include "display/GO.h"
#include "engine/device.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"
#include "state/Texts.h"

namespace {

constexpr int32_t kPeriods = 4;
constexpr uint32_t kAndroidOnDark = 0x97C024FF, kAndroidOnLight = 0x335500FF;
constexpr float kNameGap = 12;  // logical units between the end of a name and its score

// 0 Android, 1 iPhone, anything else the web (a negative code from a broken reply included).
int32_t deviceSlot(int32_t dev) {
    return (dev == 0 || dev == 1) ? dev : 2;
}

uint32_t deviceColor(int32_t dev, bool dark) {
    if (dev == 1) return dark ? Basic::C_WHITE : Basic::C_BLACK;
    if (dev == 0) return dark ? kAndroidOnDark : kAndroidOnLight;
    // The web's white globe, where it stands out (3:1); on a pale ranking (1.27:1 on the cream of "Dizov
    // Azoz") black.
    return Basic::controlColor(GO::bgColor, Basic::C_BLACK);
}

int32_t shownPeriod = 3;  // the period setRank last filled

constexpr float kRowY0 = 128, kRowStep = 32, kOwnLineGap = 8;

int32_t bestOfChosenGame() {
    const auto n = static_cast<size_t>(GlobalVar::gameN);
    return n < GlobalVar::gameData.pbest.size() ? GlobalVar::gameData.pbest[n] : 0;
}

}  // namespace

void Rank::presRank() {
    GO::setGroupVisible(Basic::GROUP_RANK, true);
    Basic::askStanding(GlobalVar::gameN);  // shown when it arrives
    setRank(selectRank());
    if (GlobalVar::btBack) GlobalVar::btBack->setVisible(true);
}

// The shortest period whose record is still above the player's best; all time otherwise.
int32_t Rank::selectRank() {
    const int32_t best = bestOfChosenGame();
    for (int32_t p = 0; p < 3; ++p)
        if (GlobalVar::wrCnt[p] > 0 && best < GlobalVar::wrScore[p][0]) return p;
    return 3;
}

void Rank::setRank(int32_t type) {
    using G = GlobalVar;
    if (type < 0 || type >= kPeriods) return;
    for (GO* b : G::btRankType)
        if (b) b->colorSolidRect(Basic::BTOFF_COLOR);
    if (G::btRankType[type]) G::btRankType[type]->colorSolidRect(Basic::BTON_COLOR);

    shownPeriod = type;
    const auto gn = static_cast<size_t>(std::clamp(G::gameN, 0, 14));
    const bool dark = GO::getBgColorBright() < 0.5f;
    const int32_t count = std::min(G::wrCnt[type], G::RANKN);
    // The player's own place: its row marked when it is listed, else a line below the list, which then
    // takes the place of the last row a short screen has room for.
    const int64_t place = G::ownPlace[static_cast<size_t>(type)];
    int32_t fits = 0;
    while (fits < G::RANKN && kRowY0 + kRowStep * static_cast<float>(fits) <= G::GameHeight - 32) ++fits;
    const bool listed = place >= 1 && place <= std::min(count, fits);
    const bool line = place >= 1 && !listed;
    auto lineY = [](int32_t rowsAbove) {
        return kRowY0 + kRowStep * static_cast<float>(rowsAbove) + kOwnLineGap;
    };
    int32_t cap = fits;
    while (line && cap > 0 && lineY(cap) > G::GameHeight - 40) --cap;
    const int32_t rows = std::min(count, cap);
    int32_t j = 0;
    for (; j < rows; ++j) {
        GO* score = G::RScore[j];
        GO* nick = G::RNick[j];
        GO* device = G::RDevice[j];
        if (!score || !nick || !device) break;
        score->setText(G::wrScore[type][j], GO::SHOW);
        score->setColor(catalog::game(gn).bestText);
        nick->setText(G::wrName[type][j], GO::SHOW);
        nick->setColor(catalog::game(gn).bestLabel);
        // A long name ends in an ellipsis short of the score instead of running over it.
        const float scoreLeft = score->x + score->label->rectWidth() * 50.f - score->textWidth();
        const float nickLeft = nick->x - nick->label->rectWidth() * 50.f;
        nick->setTextMaxWidth(std::max(scoreLeft - kNameGap - nickLeft, 1.f), true);
        const int32_t dev = G::wrDev[type][j];
        device->imgn = G::deviceImg[deviceSlot(dev)];
        device->setImage(device->imgn, 28, 28);
        device->setColor(deviceColor(dev, dark));
        device->setVisible(true);
    }
    for (; j < G::RANKN; ++j) {
        if (G::RScore[j]) G::RScore[j]->setText("", GO::HIDE);
        if (G::RNick[j]) G::RNick[j]->setText("", GO::HIDE);
        if (G::RDevice[j]) G::RDevice[j]->setVisible(false);
    }
    if (G::ownRow) {
        if (listed) {
            G::ownRow->setY(kRowY0 + kRowStep * static_cast<float>(place - 1));
            G::ownRow->colorSolidRect(dark ? 0xFFFFFF38 : 0x0000002C);
        }
        G::ownRow->setVisible(listed);
    }
    if (G::txtOwnPlace) {
        if (line) {
            G::txtOwnPlace->setY(lineY(rows));
            G::txtOwnPlace->setColor(catalog::game(gn).bestText);
            G::txtOwnPlace->setText(Texts::ownPlace(place, G::ownRanked[static_cast<size_t>(type)]),
                                    GO::SHOW);
            G::txtOwnPlace->setTextMaxWidth(G::GameWidth - 32, true);
        } else {
            G::txtOwnPlace->setText("", GO::HIDE);
        }
    }
}

// The player's place arrived (or changed): the list shown is filled again with it.
void Rank::showOwnPlace(int32_t gn) {
    if (GlobalVar::gameSt == Basic::GS_RANK && gn == GlobalVar::gameN) setRank(shownPeriod);
}

// The ranking page at the player's own row, in the browser; where none opens (a desktop without one),
// the link is printed. The link holds the server's sealed token, never the uid.
void Rank::openOwnPlace() {
    using G = GlobalVar;
    if (G::ownLink.empty() || G::ownPlace[static_cast<size_t>(shownPeriod)] < 1) return;
    static constexpr char kLetters[] = {'d', 'w', 'm', 'a'};
    const std::string url = AppSettings::get().recordsUrl + "ranking/" + std::to_string(G::gameN) +
                            "?p=" + kLetters[shownPeriod] + "&me=" + G::ownLink + "#mine";
    engine::log("records: your place on the board: " + url);
    engine::openURL(url);
}

void Rank::rPress(int32_t x, int32_t y) {
    if (GlobalVar::gameSt != Basic::GS_RANK) return;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    for (GO* own : {GlobalVar::txtOwnPlace, GlobalVar::ownRow})
        if (own && own->isVisible() && own->isOver(fx, fy, 0, 4)) return openOwnPlace();
    for (int32_t i = 0; i < kPeriods; ++i) {
        GO* b = GlobalVar::btRankType[i];
        if (!b || !b->isOver(static_cast<float>(x), static_cast<float>(y), 10, 10)) continue;
        Basic::soundPlay(GlobalVar::but1Snd, 0.5, 0);
        setRank(i);
    }
}

void Rank::finishRank() {}
