// The interface's texts in Portuguese, English, Spanish, French, German, Italian and Esperanto.
#include "state/Texts.h"

#include "catalog/games.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"

namespace {

// Each language's texts in the order of the ids (state/Texts.h).
const TextTable kPor = {"Nome de jogador",
                        "Entre com seu nome",
                        "Tem uma ideia de um jogo simples?",
                        "Envie p/ ",
                        "Se escolhido, você o jogará aqui!",
                        "Dia",
                        "Semana",
                        "Mes",
                        "Todos",
                        "Seu melhor",
                        "Recorde",
                        "Você: #%1 de %2",
                        "."};
// Texts are picked by position, so all tables need the same thirteen entries in the same order;
// one left out would shift every later text to the wrong id.
const TextTable kEng = {"Your nick",
                        "Enter your nick",
                        "Have an idea for a simple game ?",
                        "Send to: ",
                        "If picked, you will play it here!",
                        "Day",
                        "Week",
                        "Month",
                        "All",
                        "Your Best",
                        "Record",
                        "You: #%1 of %2",
                        ","};
// The line before the contact address keeps its trailing blank, because fillTables appends the
// address directly to it.
const TextTable kSpa = {"Tu nombre",
                        "Ingresa tu nombre",
                        "¿Tienes una idea para un juego?",
                        "Enviar a: ",
                        "Si lo elegimos, ¡lo jugarás aquí!",
                        "Día",
                        "Semana",
                        "Mes",
                        "Todos",
                        "Tu mejor",
                        "Récord",
                        "Tú: #%1 de %2",
                        "."};
// The placeholders can stand anywhere in the sentence and touch other letters: place 3 gives "3e"
// here.
const TextTable kFre = {"Votre nom",
                        "Entrez votre nom",
                        "Vous avez une idée de jeu simple?",
                        "Envoyez à: ",
                        "S'il est choisi, vous le jouerez ici!",
                        "Jour",
                        "Semaine",
                        "Mois",
                        "Tout",
                        "Votre meilleur",
                        "Record",
                        "Vous : %1e sur %2",
                        " "};
const TextTable kGer = {"Dein name",
                        "Gib deinen Namen ein",
                        "Hast du eine Idee für ein Spiel?",
                        "Senden: ",
                        "Spielen Sie hier, wenn ausgewählt!",
                        "Tag",
                        "Woche",
                        "Monat",
                        "Alle",
                        "Dein Bestes",
                        "Rekord",
                        "Du: Platz %1 von %2",
                        "."};
const TextTable kIta = {"Il tuo nome",
                        "Inserisci il tuo nome",
                        "Hai un'idea per un gioco semplice?",
                        "Invia a: ",
                        "Se viene scelto, gioca qui!",
                        "Giorno",
                        "Settima",
                        "Mese",
                        "Tutti",
                        "Tuo meglio",
                        "Record",
                        "Tu: #%1 di %2",
                        "."};
const TextTable kEsp = {"Via nomo",
                        "Entajpu vian nomon",
                        "Ĉu vi havas ideon por simpla ludo?",
                        "Sendu ĝin al: ",
                        "Se ĝi estas elektita, ludu ĝin ĉi tie!",
                        "Tago",
                        "Semajno",
                        "Monato",
                        "Ĉiuj",
                        "Via Plej Bona",
                        "Rekordo",
                        "Vi: #%1 el %2",
                        "."};

}  // namespace

// Copies the constant tables into the shared languages, then adds the contact address to the
// copies. The settings must be filled before this runs, since a later change of contact does not
// reach the texts. A second run starts again from the constants, so the address is not added
// twice.
void Texts::fillTables() {
    GlobalVar::gPor = {"pt", "Português", kPor};
    GlobalVar::gEng = {"en", "English", kEng};
    GlobalVar::gSpa = {"es", "Español", kSpa};
    GlobalVar::gFre = {"fr", "Français", kFre};
    GlobalVar::gGer = {"de", "Deutsche", kGer};
    GlobalVar::gIta = {"it", "Italiano", kIta};
    GlobalVar::gEsp = {"eo", "Esperanto", kEsp};
    // The position in this list is the language number that currentLanguage returns and that
    // indexes the help and text arrays of the catalogue, so the order cannot change on its own.
    GlobalVar::gLangs = {&GlobalVar::gPor, &GlobalVar::gEng, &GlobalVar::gSpa, &GlobalVar::gFre,
                         &GlobalVar::gGer, &GlobalVar::gIta, &GlobalVar::gEsp};
    // The contact line of every language ends with the contact address.
    for (Language* l : GlobalVar::gLangs) l->table[STR::SENDIDEA1] += AppSettings::get().contact;
}

// Finds the language by comparing addresses: the table whose first text is the one gStr points at
// is the current one. No separate number has to be kept in step with gStr.
int32_t Texts::currentLanguage() {
    // The entries of gLangs are null until fillTables has run, hence the test before each use.
    for (size_t n = 0; n < GlobalVar::gLangs.size(); ++n)
        if (GlobalVar::gLangs[n] && GlobalVar::gLangs[n]->table.data() == GlobalVar::gStr)
            return static_cast<int32_t>(n);
    // Reached when gStr matches no table, for example before fillTables; English then serves as
    // the language.
    return LANG::EN;
}

// Looks the line up in the catalogue for the language current at the time of the call, so the
// result has to be fetched again after a language change. Lines run from 0 to 3; any other number
// gives an empty string. The game number is passed on unchecked.
std::string Texts::helpText(int32_t game, int32_t line) {
    if (line < 0 || line >= 4) return {};
    const char* text =
        catalog::game(game).help[static_cast<size_t>(currentLanguage())][static_cast<size_t>(line)];
    // An entry may be null, and a std::string must not be built from a null pointer, so it becomes
    // an empty text.
    return text ? text : "";
}

// Works like helpText, but on the game's own texts, whose ids run from 0 to catalog::kOwnTexts -
// 1.
std::string Texts::gameText(int32_t game, int32_t id) {
    if (id < 0 || id >= catalog::kOwnTexts) return {};
    const char* text =
        catalog::game(game).texts[static_cast<size_t>(currentLanguage())][static_cast<size_t>(id)];
    return text ? text : "";
}

namespace {

// Writes n in decimal with sep between groups of three digits; a negative n is written as 0.
std::string grouped(int64_t n, const std::string& sep) {
    std::string digits = std::to_string(n < 0 ? 0 : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come, so the groups line up from the right: 1234567 gets a
        // separator before i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. The test i > 0
        // keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

}  // namespace

// OWNPLACE holds %1 for the place and %2 for how many are ranked; THOUSANDS separates groups of digits.
std::string Texts::ownPlace(int64_t place, int64_t ranked) {
    // Both texts come from the current table, so the wording and the separator are of the same
    // language.
    const std::string& pattern = GlobalVar::gStr[STR::OWNPLACE];
    const std::string& sep = GlobalVar::gStr[STR::THOUSANDS];
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // In English, place 3 of 1200 becomes "You: #3 of 1,200". A '%' at the end, or before
        // another character, is copied as it stands. Going byte by byte does not harm accented
        // letters, since the bytes of a multi-byte UTF-8 character are never equal to '%' or a
        // digit.
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += grouped(pattern[i + 1] == '1' ? place : ranked, sep);
            // Steps over the digit of the placeholder; otherwise place 3 would come out as "31".
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
