// A small synthesiser: oscillators, envelopes, noise, filters and formant voices, all deterministic.
#pragma once
#include <vector>
