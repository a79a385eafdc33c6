#include "legality/legality_lab.h"

#include "ddb/ddb_dmgr.h"
#include "stand_in/stand_in_journal.h"

bool LBLK_LAB::is_supported() { return DMGR_UTILITY::get_current_device() != nullptr; }

void LBLK_LAB::initialize(bool flag) { journal_record("LBLK_LAB::initialize", flag ? "true" : "false"); }

void lab_dummy() { journal_record("lab_dummy"); }
