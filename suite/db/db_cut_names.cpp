/*
 * Counts repeated atom and output terminal names over the whole hierarchy by putting each name
 * into a set, then records the count in the journal.
 */
#include "db/db_cut_checks.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

#include <string>
#include <unordered_set>

namespace {

// Names seen more than once, counted once per repeat.
class DUPLICATE_COUNTER {
public:
    void add(std::string name) {
        // insert() reports false for a name already present, so three atoms of one name add 2.
        if (!m_seen.insert(std::move(name)).second) ++m_duplicates;
    }
    std::string count_text() const { return std::to_string(m_duplicates); }

private:
    std::unordered_set<std::string> m_seen;
    unsigned m_duplicates = 0;
};

}  // namespace

void CUT_UTIL::check_duplicate_atom_names(const CDB_ATOM_NETLIST* netlist) {
    DUPLICATE_COUNTER counter;
    // A null netlist still records an entry, with count 0.
    if (netlist)
        for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) counter.add(atom->get_string_hpath());
    journal_record("CUT_UTIL::check_duplicate_atom_names", counter.count_text());
}

void CUT_UTIL::check_duplicate_oterm_names(const CDB_ATOM_NETLIST* netlist) {
    DUPLICATE_COUNTER counter;
    if (netlist)
        for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) {
            const std::string atom_name = atom->get_string_hpath();
            // The separators keep port type and index apart: type 1 index 23 gives "~1~23", type
            // 12 index 3 gives "~12~3".
            for (const CDB_ATOM_OTERM* oterm : atom->oterms())
                counter.add(atom_name + "~" + std::to_string(int(oterm->get_port_type())) + "~" +
                            std::to_string(oterm->get_index()));
        }
    journal_record("CUT_UTIL::check_duplicate_oterm_names", counter.count_text());
}
