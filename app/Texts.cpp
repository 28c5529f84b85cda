// Texts of the interface in Portuguese, English, Spanish, French, German, Italian and Esperanto.
#include "app/Texts.h"

#include <initializer_list>

#include "app/GlobalVar.h"
#include "app/Settings.h"

namespace {

// Builds the seven language tables by position: a string's place in the list is its text id, so
// adding or removing one shifts every id after it. english() keeps an unchanging master in a
// static, build() copies it and overwrites the translated entries, and fillTables() stores the
// results in GlobalVar and appends the contact address to entry 3 of each. The address comes from
// AppSettings, so the settings must be stored first. As each run starts again from the master, a
// second run doesn't append the address twice.
const TextTable& english() {
    static const TextTable t = {"Your nick",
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
                                "Pause",
                                "Resume",
                                "Touch to start",
                                "WHITE",
                                "BLACK",
                                "Tap the different block",
                                "balls",
                                "Last ball",
                                "Play with the device in",
                                "the horizontal position.",
                                "Use the Accelerometer,",
                                "move slowly to start.",
                                "Grab the Post-its",
                                "",
                                "Avoid",
                                "",
                                "Keep the balls",
                                "in the air",
                                "Move the trampoline",
                                "to bounce the balls",
                                "Tap to change the",
                                "color of the base",
                                "Let it equal to",
                                "the falling block",
                                "Compare the top and",
                                "and bottom blocks",
                                "One has a distinct",
                                "color. Find it",
                                "Shoot the ball on the",
                                "longer path you find",
                                "Using walls to bounce",
                                "& avoiding collision",
                                "Shoot the spikes in",
                                "the central circle",
                                "The more spikes the",
                                "better. Beat the record!",
                                "Use the pedals to Accelerate",
                                "& Brake at the right time.",
                                "You cannot hit the balls.",
                                "How many laps can you get?",
                                "Stack floors with",
                                "maximum precision.",
                                "Build the biggest",
                                "tower you can!",
                                "Find the animal that",
                                "does not appear twice.",
                                "Idea submitted by:",
                                "Olwen Brask",
                                "",
                                "",
                                "",
                                "",
                                ""};
    // Counted from 0, "Last ball" is entry 18, STR::LASTBALL. The next four are GAME1HELP4 to
    // GAME1HELP7, which come before GAME1HELP0 to GAME1HELP3 at 23 to 26. With fewer than 64
    // strings the list would still compile and the tail would be empty texts; with more it would
    // not.
    return t;
}

// Entries 0 to 18 and 57 of one language; the rest starts as English until translated.
TextTable build(std::initializer_list<const char*> shortVocab, const char* ideaBy) {
    // A full copy, so the writes below leave the master as it is, and an entry without a
    // translation shows English instead of a blank.
    TextTable t = english();
    int i = 0;
    // The first string goes to entry 0 and the nineteenth to entry 18. The length isn't checked,
    // so callers must pass exactly 19: one fewer would leave English in entry 18, one more would
    // overwrite the first help line at 19.
    for (const char* s : shortVocab) t[i++] = s;
    // This entry lies among the help lines, as GAME9HELP2, far from the run filled above, so it
    // has its own parameter. The name after it, entry 58, is the same in every language.
    t[57] = ideaBy;
    return t;
}

}  // namespace

// The tables are assigned in place, so pointers to a table or to its first string, such as those
// in gLangs and gStr, stay valid when this runs again. The characters of the strings may move, so
// a pointer into a text must not be kept across a call.
void Texts::fillTables() {
    GlobalVar::gEng = english();
    GlobalVar::gPor = build({"Nome de jogador", "Entre com seu nome", "Tem uma ideia de um jogo simples?",
                             "Envie p/ ", "Se escolhido, você o jogará aqui!", "Dia", "Semana", "Mes",
                             "Todos", "Seu melhor", "Recorde", "Pausar", "Continuar", "Toque para começar",
                             "BRANCO", "PRETO", "Toque no bloco diferente", "bolas", "Última bola"},
                            "Ideia enviada por:");
    GlobalVar::gSpa = build({"Tu nombre", "Ingresa tu nombre", "¿Tienes una idea para un juego?",
                             "Enviar a: ", "Si lo elegimos, ¡lo jugarás aquí!", "Día", "Semana", "Mes",
                             "Todos", "Tu mejor", "Récord", "Pausa", "Continúa", "Toca para comenzar",
                             "BLANCO", "NEGRO", "Toca el mosaico diferente", "bolas", "Última bola"},
                            "Idea presentada por:");
    GlobalVar::gFre =
        build({"Votre nom", "Entrez votre nom", "Vous avez une idée de jeu simple?",
               "Envoyez à: ", "S'il est choisi, vous le jouerez ici!", "Jour", "Semaine", "Mois", "Tout",
               "Votre meilleur", "Record", "Pause", "Continue", "Touchez pour commencer", "BLANC", "NOIR",
               "Touchez la tuile différente", "balles", "Dernière balle"},
              "Idée soumise par:");
    GlobalVar::gGer = build({"Dein name", "Gib deinen Namen ein", "Hast du eine Idee für ein Spiel?",
                             "Senden: ", "Spielen Sie hier, wenn ausgewählt!", "Tag", "Woche", "Monat",
                             "Alle", "Dein Bestes", "Rekord", "Pause", "Weiter", "Berühren um zu starten",
                             "WEISS", "SCHWARZ", "Berühren den verschiedenen", "bälle", "Letzter Ball"},
                            "Idee eingereicht von:");
    GlobalVar::gIta = build({"Il tuo nome", "Inserisci il tuo nome", "Hai un'idea per un gioco semplice?",
                             "Invia a: ", "Se viene scelto, gioca qui!", "Giorno", "Settima", "Mese", "Tutti",
                             "Tuo meglio", "Record", "Pausa", "Continua", "Tocca per iniziare", "BIANCO",
                             "NERO", "Tocca la tessera diversa", "palle", "Ultima palla"},
                            "Idea presentata da:");
    // The loop after this last table must stay behind all seven assignments, because an assignment
    // replaces entry 3 and would drop an address added earlier. The address is joined on with
    // nothing between, which is why entry 3 ends with a space in each language.
    GlobalVar::gEsp =
        build({"Via nomo", "Entajpu vian nomon", "Ĉu vi havas ideon por simpla ludo?",
               "Sendu ĝin al: ", "Se ĝi estas elektita, ludu ĝin ĉi tie!", "Tago", "Semajno", "Monato",
               "Ĉiuj", "Via Plej Bona", "Rekordo", "Paŭzu", "Daŭrigu", "Tuŝu por komenci", "BLANKA", "NIGRA",
               "Tuŝu la malsaman kahelon", "pilkoj", "Lasta pilko"},
              "Ideo sendita de:");
    // Entry 3 of every language ends with the contact address.
    for (TextTable* t : {&GlobalVar::gPor, &GlobalVar::gEng, &GlobalVar::gSpa, &GlobalVar::gFre,
                         &GlobalVar::gGer, &GlobalVar::gIta, &GlobalVar::gEsp})
        (*t)[3] += AppSettings::get().contact;
}
