#include "legality/legality_lchip_zipi.h"

#include "stand_in/stand_in_journal.h"

void LCHIP_ZIPI_MANAGER::commit_clock_routing() {
    journal_record("LCHIP_ZIPI_MANAGER::commit_clock_routing", m_chip ? "chip" : "no chip");
}
