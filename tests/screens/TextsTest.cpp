// The seven text tables: the same layout in every language, help lines short enough for one line of the
// game menu, and the fixed entries.
#include <string>

#include "display/MathUtil.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"
#include "support/AppFixture.h"

using TextsTest = AppFixture;

TEST_F(TextsTest, EveryLanguageFillsTheSameEntries) {
    const std::string contact = AppSettings::get().contact;
    for (int lang = 0; lang < GlobalVar::gLangQ; ++lang) {
        SCOPED_TRACE(GlobalVar::langCode[lang]);
        const TextTable& t = *GlobalVar::gLangs[lang];
        for (int i = 0; i < 64; ++i) {
            const bool empty = i == 24 || i == 26 || i >= 59;
            EXPECT_EQ(t[i].empty(), empty) << i;
            EXPECT_EQ(t[i].empty(), GlobalVar::gEng[i].empty()) << i;
        }
        EXPECT_EQ(t[58], "Olwen Brask");
        EXPECT_EQ(t[3].substr(t[3].size() - contact.size()), contact);
        for (int i = 19; i <= 57; ++i) EXPECT_LE(MathUtil::strlen(t[i]), 30) << i << ": " << t[i];
        if (lang == LANG::EN) continue;
        for (int i = 19; i <= 57; ++i) {
            if (t[i].empty()) continue;
            EXPECT_NE(t[i], GlobalVar::gEng[i]) << i;  // translated
        }
    }
}
