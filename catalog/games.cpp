// The rows of the games. Help lines and texts are in language order pt, en, es, fr, de, it, eo.
#include "catalog/games.h"

namespace catalog {
namespace {

constexpr uint32_t kPlaceholder = 0xFF00FFFF;  // the colours of a game that has no code yet

constexpr Game kRows[] = {
    {.number = 0},
    {.number = 1,
     .name = "Vudi Di",
     .background = 0x003300FF,
     .text = 0xFFFFFFFF,
     .bestLabel = 0xFFFFCCFF,
     .bestText = 0x99FF99FF,
     .maxScore = 256,  // the block table holds the starting block and 255 more
     .rulesVersion = 1,
     // endless while no virus touches the cluster; the soak bot grew 17 blocks in 16 s, then dodged for the
     // 90 min measured without dying: half an hour, pauses included
     .longestRoundSeconds = 1800,
     .help = {{
         {"Pegue os Post-its", "", "Evite", ""},
         {"Grab the Post-its", "", "Avoid", ""},
         {"Atrapa los Post-its", "", "Evita", ""},
         {"Attrapez les Post-it", "", "Évitez", ""},
         {"Sammle die Post-its", "", "Meide", ""},
         {"Prendi i Post-it", "", "Evita", ""},
         {"Kaptu la glunotojn", "", "Evitu", ""},
     }},
     .texts = {{
         {"Pausar", "Continuar", "Jogue com o aparelho na", "posição horizontal.", "Use o acelerômetro,",
          "mova devagar para começar."},
         {"Pause", "Resume", "Play with the device in", "the horizontal position.", "Use the Accelerometer,",
          "move slowly to start."},
         {"Pausa", "Continúa", "Juega con el dispositivo", "en posición horizontal.", "Usa el acelerómetro,",
          "muévelo despacio al empezar."},
         {"Pause", "Continue", "Jouez avec l'appareil", "en position horizontale.",
          "Utilisez l'accéléromètre,", "bougez doucement au début."},
         {"Pause", "Weiter", "Spiele mit dem Gerät in", "waagerechter Lage.", "Steuere durch Neigen,",
          "beginne ganz langsam."},
         {"Pausa", "Continua", "Gioca con il dispositivo", "in posizione orizzontale.",
          "Usa l'accelerometro,", "muoviti piano per iniziare."},
         {"Paŭzu", "Daŭrigu", "Ludu kun la aparato en", "horizontala pozicio.", "Uzu la akcelmezurilon,",
          "movu malrapide por komenci."},
     }}},
    {.number = 2,
     .name = "Vevido Dezored",
     .background = 0xC4CCCCFF,
     .text = 0x000000FF,
     .bestLabel = 0x000000FF,
     .bestText = 0x000000FF,
     .maxScore = 32,  // the level won; there are balls for 32 levels
     .rulesVersion = 1,
     // every level since Play is one round, retries and level screens included; the bot won all 32 in 760 s:
     // an hour leaves room for a player's retries
     .longestRoundSeconds = 3600,
     .help = {{
         {"Mantenha as bolas", "no ar", "Mova o trampolim", "para as bolas quicarem"},
         {"Keep the balls", "in the air", "Move the trampoline", "to bounce the balls"},
         {"Mantén las pelotas", "en el aire", "Mueve el trampolín", "para rebotar las pelotas"},
         {"Gardez les balles", "en l'air", "Déplacez le trampoline", "pour renvoyer les balles"},
         {"Halte die Bälle", "in der Luft", "Bewege das Trampolin,", "damit die Bälle springen"},
         {"Tieni le palline", "in aria", "Muovi il trampolino", "per far rimbalzare le palle"},
         {"Tenu la pilkojn", "en la aero", "Movu la trampolinon", "por resaltigi la pilkojn"},
     }},
     .texts = {{
         {"Toque para começar"},
         {"Touch to start"},
         {"Toca para comenzar"},
         {"Touchez pour commencer"},
         {"Berühren um zu starten"},
         {"Tocca per iniziare"},
         {"Tuŝu por komenci"},
     }}},
    {.number = 3,
     .name = "RI Voravo",
     .background = 0x808080FF,
     .text = 0x00FFFFFF,
     .bestLabel = 0x000000FF,
     .bestText = 0x000000FF,
     .maxScore = 11200,  // an hour of catches, each fall at least 0.32 s
     .rulesVersion = 1,
     // endless; the bot, reacting within a frame, never missed in 90 min (15 804 catches), but after 36
     // catches a fall takes under half a second: half an hour
     .longestRoundSeconds = 1800,
     .help = {{
         {"Toque para mudar a", "cor da base", "Deixe-a igual à do", "bloco que cai"},
         {"Tap to change the", "color of the base", "Let it equal to", "the falling block"},
         {"Toca para cambiar el", "color de la base", "Iguálalo al del", "bloque que cae"},
         {"Touchez pour changer", "la couleur de la base", "Rendez-la égale à", "celle du bloc qui tombe"},
         {"Tippe, um die Farbe", "der Basis zu ändern", "Sie soll dem fallenden", "Block gleichen"},
         {"Tocca per cambiare il", "colore della base", "Rendilo uguale a quello", "del blocco che cade"},
         {"Tuŝu por ŝanĝi la", "koloron de la bazo", "Igu ĝin egala al", "la falanta bloko"},
     }},
     .texts = {{
         {"BRANCO", "PRETO"},
         {"WHITE", "BLACK"},
         {"BLANCO", "NEGRO"},
         {"BLANC", "NOIR"},
         {"WEISS", "SCHWARZ"},
         {"BIANCO", "NERO"},
         {"BLANKA", "NIGRA"},
     }}},
    {.number = 4,
     .name = "Z Idevuzido Darad",
     .background = 0xE6E6E6FF,
     .text = 0x000000FF,
     .bestLabel = 0x000000FF,
     .bestText = 0x000000FF,
     .maxScore = 1023,  // grids past 32 x 32 tiles are beyond the design
     .rulesVersion = 1,
     // the first level is untimed, each later one at most 30 s: an hour holds 120 levels at the limit; the
     // bot, a tap every 6 frames, clears 430 levels a minute
     .longestRoundSeconds = 3600,
     .help = {{
         {"Compare os blocos", "de cima e de baixo", "Um tem uma cor", "diferente. Ache-o"},
         {"Compare the top and", "and bottom blocks", "One has a distinct", "color. Find it"},
         {"Compara los bloques", "de arriba y de abajo", "Uno tiene un color", "distinto. Encuéntralo"},
         {"Comparez les blocs", "du haut et du bas", "L'un a une couleur", "différente. Trouvez-le"},
         {"Vergleiche die oberen", "und unteren Blöcke", "Einer hat eine andere", "Farbe. Finde ihn"},
         {"Confronta i blocchi", "in alto e in basso", "Uno ha un colore", "diverso. Trovalo"},
         {"Komparu la suprajn", "kaj malsuprajn blokojn", "Unu havas malsaman", "koloron. Trovu ĝin"},
     }},
     .texts = {{
         {"Toque no bloco diferente"},
         {"Tap the different block"},
         {"Toca el mosaico diferente"},
         {"Touchez la tuile différente"},
         {"Berühren den verschiedenen"},
         {"Tocca la tessera diversa"},
         {"Tuŝu la malsaman kahelon"},
     }}},
    {.number = 5,
     .name = "Raro Diz",
     .background = 0xFFFFFFFF,
     .text = 0x000000FF,
     .bestLabel = 0x000000FF,
     .bestText = 0x000000FF,
     .maxScore = 21000,  // five shots of at most 517 frame units at multiplier 8
     .rulesVersion = 1,
     // five shots whose aim is untimed; the bot plays all five in 31 s: 20 min, 4 min a shot
     .longestRoundSeconds = 1200,
     .help = {{
         {"Lance a bola pelo caminho", "mais longo que achar", "Use as paredes para quicar",
          "e evite colisões"},
         {"Shoot the ball on the", "longer path you find", "Using walls to bounce", "& avoiding collision"},
         {"Lanza la bola por el", "camino más largo posible", "Rebota en las paredes", "y evita los choques"},
         {"Tirez la balle sur le", "plus long chemin possible", "Rebondissez sur les murs",
          "en évitant les collisions"},
         {"Schieße den Ball auf den", "längsten möglichen Weg", "Pralle an den Wänden ab",
          "und vermeide Kollisionen"},
         {"Tira la palla sul", "percorso più lungo", "Rimbalza sulle pareti", "evitando le collisioni"},
         {"Pafu la pilkon laŭ la", "plej longa vojo trovebla", "Resaltu de la muroj", "kaj evitu koliziojn"},
     }},
     .texts = {{
         {"bolas", "Última bola"},
         {"balls", "Last ball"},
         {"bolas", "Última bola"},
         {"balles", "Dernière balle"},
         {"bälle", "Letzter Ball"},
         {"palle", "Ultima palla"},
         {"pilkoj", "Lasta pilko"},
     }}},
    {.number = 6,
     .name = "Dizov Azoz",
     .background = 0xFEE1AEFF,
     .text = 0x281A00FF,
     .bestLabel = 0x3D2701FF,
     .bestText = 0x281A00FF,
     .maxScore = 64,  // 64 spikes
     .rulesVersion = 1,
     // at most 64 throws, each waiting for a clear place as the disc turns (4 s a turn): 20 min, 19 s a throw
     .longestRoundSeconds = 1200,
     .help = {{
         {"Lance os espinhos no", "círculo central", "Quanto mais espinhos,", "melhor. Bata o recorde!"},
         {"Shoot the spikes in", "the central circle", "The more spikes the", "better. Beat the record!"},
         {"Lanza los pinchos al", "círculo central", "Cuantos más pinchos,", "mejor. ¡Bate el récord!"},
         {"Lancez les pics dans", "le cercle central", "Plus de pics, c'est mieux.", "Battez le record!"},
         {"Schieße die Stacheln in", "den mittleren Kreis", "Je mehr Stacheln, desto",
          "besser. Brich den Rekord!"},
         {"Lancia le punte nel", "cerchio centrale", "Più punte ci sono,", "meglio è. Batti il record!"},
         {"Pafu la pikilojn en", "la centran cirklon", "Ju pli da pikiloj, des",
          "pli bone. Batu la rekordon!"},
     }}},
    {.number = 7,
     .name = "Vavo Zir",
     .background = 0x000000FF,
     .text = 0xFF00FFFF,
     .bestLabel = 0xCC00CCFF,
     .bestText = 0xFF00FFFF,
     .maxScore = 1800,  // an hour of laps, each at least 2 s
     .rulesVersion = 1,
     // endless; the bot never crashed in 90 min (2 140 laps, 2.5 s a lap): half an hour, 720 laps at its pace
     .longestRoundSeconds = 1800,
     .help = {{
         {"Use os pedais para acelerar", "e frear na hora certa.", "Não bata nas bolas.",
          "Quantas voltas você faz?"},
         {"Use the pedals to Accelerate", "& Brake at the right time.", "You cannot hit the balls.",
          "How many laps can you get?"},
         {"Acelera con los pedales", "y frena en el momento justo.", "No choques con las bolas.",
          "¿Cuántas vueltas darás?"},
         {"Accélérez avec les pédales", "et freinez au bon moment.", "Ne touchez pas les balles.",
          "Combien de tours ferez-vous?"},
         {"Gib mit den Pedalen Gas", "und bremse rechtzeitig.", "Triff die Bälle nicht.",
          "Wie viele Runden drehst du?"},
         {"Usa i pedali per accelerare", "e frenare al momento giusto.", "Non puoi colpire le palle.",
          "Quanti giri riesci a fare?"},
         {"Uzu la pedalojn por akceli", "kaj bremsi ĝustatempe.", "Ne trafu la pilkojn.",
          "Kiom da rondiroj vi faros?"},
     }}},
    {.number = 8,
     .name = "Vuzod Idarido",
     .background = 0xCC3300FF,
     .text = 0x602000FF,
     .bestLabel = 0x602000FF,
     .bestText = 0x000000FF,
     .maxScore = 1023,  // the 1023rd floor completes the tower
     .rulesVersion = 1,
     // at most 1 023 floors; the bot built 191 in 738 s before its off-centre drops used up the bar: half an
     // hour, 2.4 times its round
     .longestRoundSeconds = 1800,
     .help = {{
         {"Empilhe andares com", "precisão máxima.", "Construa a torre", "mais alta que puder!"},
         {"Stack floors with", "maximum precision.", "Build the biggest", "tower you can!"},
         {"Apila pisos con", "la máxima precisión.", "¡Construye la torre", "más alta que puedas!"},
         {"Empilez les étages avec", "une précision maximale.", "Construisez la tour",
          "la plus haute possible!"},
         {"Staple die Stockwerke", "mit höchster Präzision.", "Baue den höchsten Turm,", "den du kannst!"},
         {"Impila i piani con", "la massima precisione.", "Costruisci la torre", "più alta che puoi!"},
         {"Stakigu etaĝojn kun", "maksimuma precizeco.", "Konstruu la plej altan", "turon, kiun vi povas!"},
     }}},
    {.number = 9,
     .name = "Dizi Vedered",
     .background = 0xCCFFCCFF,
     .text = 0x000000FF,
     .bestLabel = 0x000000FF,
     .bestText = 0x006600FF,
     .maxScore = 3600,  // an hour of sets, each at least a second
     .rulesVersion = 1,
     // the first set is untimed, later ones at most 60 s, 12 s from score 63; the bot never failed in 90 min
     // (30 000 sets): half an hour, 150 sets at the shortest limit
     .longestRoundSeconds = 1800,
     .help = {{
         {"Ache o animal que", "não aparece duas vezes.", "Ideia enviada por:", "Olwen Brask"},
         {"Find the animal that", "does not appear twice.", "Idea submitted by:", "Olwen Brask"},
         {"Encuentra el animal que", "no aparece dos veces.", "Idea presentada por:", "Olwen Brask"},
         {"Trouvez l'animal qui", "n'apparaît pas deux fois.", "Idée soumise par:", "Olwen Brask"},
         {"Finde das Tier, das", "nicht doppelt vorkommt.", "Idee eingereicht von:", "Olwen Brask"},
         {"Trova l'animale che", "non compare due volte.", "Idea presentata da:", "Olwen Brask"},
         {"Trovu la beston, kiu", "ne aperas dufoje.", "Ideo sendita de:", "Olwen Brask"},
     }}},
    // No code yet: no help, and with no bound the record server takes none of its scores.
    {.number = 10,
     .name = "Diroza Zoviv",
     .background = kPlaceholder,
     .text = kPlaceholder,
     .bestLabel = kPlaceholder,
     .bestText = kPlaceholder},
};

constexpr Game kNone{};

}  // namespace

std::span<const Game> rows() {
    return kRows;
}

const Game& game(int number) {
    return number >= 0 && number < static_cast<int>(std::size(kRows)) ? kRows[number] : kNone;
}

int32_t max_score(int number) {
    return game(number).maxScore;
}

}  // namespace catalog
