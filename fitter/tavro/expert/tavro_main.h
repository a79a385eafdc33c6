#pragma once
// The module's objects of one fitter run, and the steps that open and close the run. The objects
// are null outside a run.
class FITCC_ENV;
class CMP_FACADE;
class TAVRO_PERIPHERY_PLACEMENT_UTIL;
class TAVRO_REGISTER_PACKER_OP_INTERFACE;

extern FITCC_ENV* s_env;  // made by tavro_initialize_fitter, deleted by tavro_shutdown_fitter
extern TAVRO_PERIPHERY_PLACEMENT_UTIL* s_periphery_placement_util;
extern TAVRO_REGISTER_PACKER_OP_INTERFACE* s_register_packer_op_interface;

// Creates the family's fitter utilities and registers them with FITCC_ENV and FMAIN_ENV, in
// their fixed order; needs the current environment and its compiler facade.
void tavro_create_fitter_utilities(CMP_FACADE* cmp);
// Deletes every registered utility in the fixed release order and clears its slot; works from
// any state of a run (each step tests what it releases). Internal error when the registry still
// reports a utility afterwards.
void tavro_release_fitter_lifetime_objects();
// On a zipi family, puts the registers that feed carry chains into zipi mode.
void tavro_force_carry_chain_registers_to_zipi();
// The number of error messages in the suite's default message report.
int tavro_query_default_report();
// The process's peak and current memory, as a debug line under INI debug_msg.
void tavro_debug_memory_usage_after_initialize();
