#pragma once
// The state file: the 8-byte schema signature of FIT::STATE (least significant byte first, left out
// when with_signature is false), then the ten members of the state, nothing else.
#include "fitter/fit/fit_state.h"
#include "ktl_tie_reader.h"

#include <optional>
#include <string>

// Writes the state file; a file that cannot be written is reported by a debug line.
void save_fit_state(const char* path, const FIT::STATE& state, bool with_signature);

// Writes the state as text beside its state file: the path followed by ".txt", the printed state
// and one newline; a file that cannot be written is reported by a debug line.
void write_fit_state_text(const std::string& state_path, const FIT::STATE& state);

// Reads a state file. Empty when the file is missing, foreign (another signature), short, damaged
// or longer than the state, or when the state it holds is not consistent; never throws for any
// file content.
std::optional<FIT::STATE> load_fit_state(const char* path, bool check_signature);

// The same from any input: the state the source holds up to its end, or empty.
std::optional<FIT::STATE> read_fit_state(KTL::TIE_SOURCE& source, bool check_signature);
