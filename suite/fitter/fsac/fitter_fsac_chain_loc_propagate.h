#pragma once
// The family-support propagation of location assignments along chains of logic cells. The family
// answers where a chain starts and which atom follows another; work follows every chain from its
// start and gives each following atom the start's location constraint moved one site along the
// chain (the sub-location advances by the atom's place in the chain; a box without a
// sub-location is copied as it is). A start without a constraint propagates nothing. Each chain
// is recorded in the call journal with its start and length; work answers from the script.
class CDB_ATOM_NODE;
class FITCC_ENV;

class FSAC_CHAIN_LOC_PROPAGATE_OP {
public:
    explicit FSAC_CHAIN_LOC_PROPAGATE_OP(FITCC_ENV* env) : m_env(env) {}
    bool work();

    virtual bool is_chain_start(CDB_ATOM_NODE* atom) = 0;
    virtual CDB_ATOM_NODE* get_next_atom_in_chain(CDB_ATOM_NODE* atom) = 0;

protected:
    ~FSAC_CHAIN_LOC_PROPAGATE_OP() = default;
    FITCC_ENV* get_env() const { return m_env; }

private:
    FITCC_ENV* m_env;
};
