// Settings of the deployment that the app reads: record server, access codes, ads, contact address.
// Filled from the config file and the command line before start-up.
#pragma once

#include <array>
#include <string>

struct AppSettings {
    std::string recordsUrl = "http://127.0.0.1:8787/";      // base URL, ends with '/'
    std::string recordsCaFile;                              // extra CA for a self-signed server
    std::array<std::string, 12> readCodes{}, writeCodes{};  // per game number, as stored
    std::string ads = "house";                              // house | none | fail
    std::string adUnitId = "house-interstitial";
    std::string contact = "ideas@vomble.example";
    long long seed = -1;  // >= 0: fixed seed of the random generator

    static AppSettings& get();
};

// Parses an access-codes file: lines "<game> <read code> <write code>", '#' comments. On failure returns
// false and sets error to a message naming the line.
bool parseCodesFile(const std::string& text, AppSettings& into, std::string& error);
