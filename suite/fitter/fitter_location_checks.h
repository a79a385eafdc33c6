#pragma once
// The legality checks of the user's MAC and RAM location constraints: recorded in the call journal
// with their arguments and answered from its script.
class FITCC_ENV;

class FITCC_MAC_LOCATION_CHECK {
public:
    // The stage names the point of the compile ("first" before placement).
    static bool check_legality(FITCC_ENV* env, const char* stage, bool post_fit);
};

class FSAC_RAM_LOCATION_CHECK {
public:
    static bool check_legality(FITCC_ENV* env, bool post_fit);
};
