#pragma once
// The prefit consistency checks of the netlist operations: true when the netlist passed. They come
// with the netlist operations; until then work is a placeholder (tavro_placeholder.h).
class FITCC_ENV;

class TAVRO_PREFIT_NETLIST_CHECK_OP {
public:
    explicit TAVRO_PREFIT_NETLIST_CHECK_OP(FITCC_ENV* env) : m_env(env) {}
    bool work();

private:
    FITCC_ENV* m_env;
};
