#pragma once
// CDB_ATOM_PARAMETERS: an atom's numbered parameters (number to 64-bit value) in one heap block,
// numbers sorted and kept apart from the values, so that a look-up reads one short run of
// numbers; none allocates nothing. Copies allocate one exact block.
#include <cstddef>
#include <cstdint>

class CDB_ATOM_PARAMETERS {
public:
    CDB_ATOM_PARAMETERS() = default;
    CDB_ATOM_PARAMETERS(const CDB_ATOM_PARAMETERS& other);
    CDB_ATOM_PARAMETERS& operator=(const CDB_ATOM_PARAMETERS& other);
    ~CDB_ATOM_PARAMETERS();

    // Sets the parameter, adding it when absent.
    void set(uint32_t number, uint64_t value);
    // Whether the parameter is present; its value goes to `value`.
    bool get(uint32_t number, uint64_t* value) const;
    size_t size() const;

private:
    struct BLOCK;
    BLOCK* m_block = nullptr;
};
