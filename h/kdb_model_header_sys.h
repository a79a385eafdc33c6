#pragma once
// The header of a project-database model: its read-only flag and its model trait. A model that
// is about to change must be writable (the INI option eco_khd_hack lets a read-only one pass) and
// takes the trait MODIFIED; a model that carries another trait cannot be changed.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_internal_error.h"

enum KDB_MODEL_TRAIT : int {
    KDB_MODEL_TRAIT_UNSET = 0,
    KDB_MODEL_TRAIT_MODIFIED = 3,
};

class KDB_MODEL_HEADER {
public:
    bool is_read_only() const { return m_read_only; }
    void set_read_only(bool read_only) { m_read_only = read_only; }
    KDB_MODEL_TRAIT get_trait() const { return m_trait; }
    void set_trait(KDB_MODEL_TRAIT trait) { m_trait = trait; }

    void prepare_modification() {
        if (m_read_only && !cfg_is_on("eco_khd_hack", false)) TAVRO_INTERNAL_ERROR("KDB_MODEL is read-only.");
        if (m_trait == KDB_MODEL_TRAIT_UNSET) m_trait = KDB_MODEL_TRAIT_MODIFIED;
        else if (m_trait != KDB_MODEL_TRAIT_MODIFIED) TAVRO_INTERNAL_ERROR("Cannot modify previously KDB_MODEL_TRAIT set!");
    }

private:
    bool m_read_only = false;
    KDB_MODEL_TRAIT m_trait = KDB_MODEL_TRAIT_UNSET;
};
