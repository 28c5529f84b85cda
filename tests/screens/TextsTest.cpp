// The seven languages: every interface text in each, the games' help lines in each, short enough for one
// line of the game menu, the texts only one game shows, and the fixed entries.
#include <string>
#include <utility>
#include <vector>

#include "catalog/games.h"
#include "display/MathUtil.h"
#include "games/bwreflex/BWReflex.h"
#include "games/grabgreen/GrabGreen.h"
#include "screens/GameContext.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"
#include "support/AppFixture.h"

using TextsTest = AppFixture;

TEST_F(TextsTest, EveryLanguageFillsTheSameEntries) {
    const std::string contact = AppSettings::get().contact;
    for (int lang = 0; lang < GlobalVar::gLangQ; ++lang) {
        SCOPED_TRACE(GlobalVar::gLangs[lang]->code);
        const TextTable& t = GlobalVar::gLangs[lang]->table;
        for (size_t i = 0; i < t.size(); ++i) EXPECT_FALSE(t[i].empty()) << i;
        EXPECT_EQ(t[STR::SENDIDEA1].substr(t[STR::SENDIDEA1].size() - contact.size()), contact);
        if (lang == LANG::EN) continue;
        for (size_t i = 0; i < t.size(); ++i)
            if (i != STR::WORLDBEST) {
                EXPECT_NE(t[i], GlobalVar::gEng.table[i]) << i;
            }
    }
}

// A game's help lines, and "Vudi Di"'s help over the field: the same lines empty in every language, each
// short enough for one line of the game menu, and translated.
TEST_F(TextsTest, EveryGamesHelpIsInEveryLanguage) {
    std::vector<std::pair<std::string, catalog::HelpLines>> blocks;  // (what, lines) per language
    for (int lang = 0; lang < catalog::kLanguages; ++lang) {
        for (const catalog::Game& g : catalog::rows())
            blocks.push_back({std::string(g.name) + " " + std::to_string(lang), g.help[lang]});
        const catalog::OwnTexts& own = catalog::game(1).texts[lang];  // "Vudi Di"'s help over the field
        blocks.push_back({"tilt help " + std::to_string(lang),
                          {own[GrabGreen::GAME1HELP4], own[GrabGreen::GAME1HELP5], own[GrabGreen::GAME1HELP6],
                           own[GrabGreen::GAME1HELP7]}});
    }
    const size_t perLanguage = blocks.size() / catalog::kLanguages;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto& [what, lines] = blocks[b];
        const auto& english = blocks[perLanguage * LANG::EN + b % perLanguage].second;
        for (size_t i = 0; i < 4; ++i) {
            const std::string line = lines[i] ? lines[i] : "", en = english[i] ? english[i] : "";
            EXPECT_EQ(line.empty(), en.empty()) << what << " " << i;
            EXPECT_LE(MathUtil::strlen(line), 30) << what << " " << i << ": " << line;
            if (b / perLanguage != LANG::EN && !line.empty() && line != "Olwen Brask") {
                EXPECT_NE(line, en) << what << " " << i;  // translated
            }
        }
    }
    for (int lang = 0; lang < catalog::kLanguages; ++lang)
        EXPECT_STREQ(catalog::game(9).help[lang][3], "Olwen Brask");
}

// The texts only one game shows, in its row: each of them in every language, translated (but "Pause",
// which French and German write as English does), and nothing in any language past the English ones.
TEST_F(TextsTest, EveryGamesOwnTextsAreInEveryLanguage) {
    int texts = 0;
    for (const catalog::Game& g : catalog::rows()) {
        const catalog::OwnTexts& english = g.texts[LANG::EN];
        for (size_t i = 0; i < english.size(); ++i) {
            texts += english[i] != nullptr;
            for (int lang = 0; lang < catalog::kLanguages; ++lang) {
                SCOPED_TRACE(std::string(g.name) + " " + GlobalVar::gLangs[lang]->code + " " +
                             std::to_string(i));
                const char* text = g.texts[lang][i];
                ASSERT_EQ(text == nullptr, english[i] == nullptr);
                if (!text) continue;
                EXPECT_STRNE(text, "");
                if (lang != LANG::EN && !(g.number == 1 && i == GrabGreen::PAUSE)) {
                    EXPECT_STRNE(text, english[i]);
                }
            }
        }
    }
    EXPECT_EQ(texts,
              12);  // "Vudi Di" 6, "Vevido Dezored" 1, "RI Voravo" 2, "Z Idevuzido Darad" 1, "Raro Diz" 2
}

// A game reads its own texts in the language shown, from its own row only; an id past its texts, or no
// game chosen, reads an empty text.
TEST_F(TextsTest, AGameReadsItsOwnTextsInTheCurrentLanguage) {
    GlobalVar::gameN = 3;  // "RI Voravo"
    EXPECT_EQ(GameContext::text(BWReflex::WHITE), "WHITE");
    EXPECT_EQ(GameContext::text(BWReflex::BLACK), "BLACK");
    GlobalVar::gStr = GlobalVar::gGer.table.data();  // as the language button sets it
    EXPECT_EQ(GameContext::text(BWReflex::WHITE), "WEISS");
    EXPECT_EQ(GameContext::text(BWReflex::BLACK + 1), "");
    EXPECT_EQ(GameContext::text(-1), "");
    EXPECT_EQ(GameContext::text(catalog::kOwnTexts), "");
    GlobalVar::gameN = 1;  // "Vudi Di": the same ids are its own texts
    EXPECT_EQ(GameContext::text(GrabGreen::PAUSE), "Pause");
    EXPECT_EQ(GameContext::text(GrabGreen::RESUME), "Weiter");
    GlobalVar::gameN = 0;
    EXPECT_EQ(GameContext::text(0), "");
}
