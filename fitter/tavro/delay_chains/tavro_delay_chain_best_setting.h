#pragma once
// Writing a chosen setting, shared by the timing-driven selection and the automatic optimiser:
// a chain paired with a partner of nonzero maximum pmax takes the setting divided by pmax + 1
// and the partner the remainder; the pad-to-core chains 12 and 13 go straight into the atom's
// configuration and succeed; every other chain goes through the caller's setter. False when a
// write was refused (the partner is then not written).
#include "atm/atm_cga.h"
#include "db/db_cut_delay_chain.h"
#include "fitter/fsac/fitter_fsac_utilities.h"

inline bool tavro_is_pad_to_core_chain(CGA_UINT_DATA_ENUM type) { return type == 12 || type == 13; }

template <typename SETTER>
bool tavro_write_best_delay_chain_setting(const CUT_DELAY_CHAIN_UTIL* util, CGA_INTERFACE* cga, CDB_ATOM_NODE* atom,
                                          CGA_UINT_DATA_ENUM type, unsigned setting, SETTER&& set_delay_chain) {
    const CGA_UINT_DATA_ENUM partner = util->is_paired_delay_chain(type) ? util->get_partner_delay_chain(type) : -1;
    const unsigned pmax = partner == -1 ? 0 : FSAC_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(partner);
    const bool split = partner != -1 && pmax != 0;
    const unsigned own = split ? setting / (pmax + 1) : setting;
    if (tavro_is_pad_to_core_chain(type)) {
        cga->set_uint_data(atom, type, own);
        return true;
    }
    if (!set_delay_chain(atom, type, int(own))) return false;
    return !split || set_delay_chain(atom, partner, int(setting % (pmax + 1)));
}
