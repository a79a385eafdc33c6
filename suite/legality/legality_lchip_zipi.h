#pragma once
// The chip packer's manager of zipi registers (legality_lchip): made on the chip database entry of
// a fitter run, it commits the clock routing of the zipi registers placed on routing elements.
// Its initialisation and the commit are recorded in the call journal.
class CDB_CHIP_DB_ENTRY;

class LCHIP_ZIPI_MANAGER {
public:
    explicit LCHIP_ZIPI_MANAGER(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    // Records "LCHIP_ZIPI_MANAGER::initialize" with the five flags.
    void initialize(bool a, bool b, bool c, bool d, bool e);
    void commit_clock_routing();

private:
    CDB_CHIP_DB_ENTRY* m_chip;
};
