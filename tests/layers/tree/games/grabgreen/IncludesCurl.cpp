// Must be refused: a game calls libcurl itself.
#include <curl/curl.h>
