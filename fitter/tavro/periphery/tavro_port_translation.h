#pragma once
// Translation of atom ports to routing-graph ports (not built yet: its run is a placeholder).
class FITCC_ENV;

class TAVRO_PORT_TRANSLATION {
public:
    explicit TAVRO_PORT_TRANSLATION(FITCC_ENV*) {}
    void run();
};
