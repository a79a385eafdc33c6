/*
 * Journals the manager's two steps: initialisation with its five flags joined in argument order,
 * as in "true, false, true, true, false", and the commit with whether a chip is held.
 */
#include "legality/legality_lchip_zipi.h"

#include "stand_in/stand_in_journal.h"

#include <string>

void LCHIP_ZIPI_MANAGER::commit_clock_routing() {
    journal_record("LCHIP_ZIPI_MANAGER::commit_clock_routing", m_chip ? "chip" : "no chip");
}

void LCHIP_ZIPI_MANAGER::initialize(bool a, bool b, bool c, bool d, bool e) {
    std::string flags;
    for (bool flag : {a, b, c, d, e}) flags += std::string(flags.empty() ? "" : ", ") + (flag ? "true" : "false");
    journal_record("LCHIP_ZIPI_MANAGER::initialize", std::move(flags));
}
