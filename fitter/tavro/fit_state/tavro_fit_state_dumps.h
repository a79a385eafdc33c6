#pragma once
// The test-option dumps of the state: single records in the archive format (each after its own
// signature) in gzip files, records and the netlist hierarchy as text files.
#include "fitter/fit/fit_state.h"
#include "ktl_tie_debug.h"

#include <iosfwd>
#include <string>

// True when the name is longer than 3 characters and ends in ".gz".
bool fit_has_gz_suffix(const std::string& name);

// Both write into the run's dump folder (frame/tavro_dump_files.h).
// The record's signature then the record, gzip-compressed into the name (".gz" appended when
// missing). For the six dumped records: symbol table, device, netlist, constraints, placement,
// routing.
template <typename RECORD>
void write_fit_gz(const std::string& name, const RECORD& record);

// The record printed with the layout, then a newline. For device, constraints, placement, routing.
template <typename RECORD>
void write_fit_txt(const char* name, const RECORD& record, KTL::TIE_DEBUG_LAYOUT layout);

// The listing of the hierarchy: counts, then each root's tree in preorder, a parent repeated
// (" [repeat]") before each of its children but the first.
void print_netlist_hierarchy(std::ostream& os, const FIT::HIERARCHY_FOREST& forest);

// Writes the six binary and seven text dumps of the state into the run's dump folder
// (frame/tavro_dump_files.h), then ends the run with the internal error "Dying...".
[[noreturn]] void tavro_write_fit_state_dumps(const FIT::STATE& state);
