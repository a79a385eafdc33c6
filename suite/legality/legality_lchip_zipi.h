#pragma once
// The chip packer's manager of zipi registers (legality_lchip): made on the chip database entry of
// a fitter run, it commits the clock routing of the zipi registers placed on routing elements.
// The commit is recorded in the call journal.
class CDB_CHIP_DB_ENTRY;

class LCHIP_ZIPI_MANAGER {
public:
    explicit LCHIP_ZIPI_MANAGER(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    void commit_clock_routing();

private:
    CDB_CHIP_DB_ENTRY* m_chip;
};
