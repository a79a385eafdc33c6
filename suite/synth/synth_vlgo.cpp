/*
 * Writes an outline of an atom netlist as a text module, one line per atom, once the journal has
 * let the call through.
 */
#include "synth/synth_vlgo.h"

#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_types.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

#include <filesystem>
#include <fstream>

namespace {

std::filesystem::path output_folder() {
    const FITCC_ENV* env = FITCC_ENV::get_env();
    const CMP_FACADE* cmp = env ? env->get_cmp() : nullptr;
    // An empty path leaves the joined file name relative, which puts the file in the working
    // folder.
    return cmp ? std::filesystem::path(cmp->get_dump_path_base()).parent_path() : std::filesystem::path();
}

}  // namespace

bool VLGO_NETLIST_WRITER::write(const CDB_ATOM_NETLIST* netlist, const std::string& flavour, const std::string& name) {
    if (!journal_record("VLGO_NETLIST_WRITER::write", flavour + ", " + name).as_bool()) return false;
    std::ofstream out(output_folder() / (name + ".vo"), std::ios::out | std::ios::trunc);
    out << "// " << flavour << "\nmodule " << name << ";\n";
    // A null netlist still yields a file, with an empty module.
    if (netlist)
        for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_HIERARCHY))
            out << "  " << cdb_atom_type_name(atom->get_atom_type()) << " " << atom->get_instance_name() << ";\n";
    out << "endmodule\n";
    // Flushing first brings buffered write errors into the stream state that is returned; a failed
    // open gives false too.
    return static_cast<bool>(out.flush());
}
