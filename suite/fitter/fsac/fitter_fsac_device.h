#pragma once
// The fitter's device as the placement checks ask it: which element kinds the current die has.
#include "ddb/ddb_dev_element.h"

class FITCC_DEVICE;

class FSAC_DEVICE {
public:
    explicit FSAC_DEVICE(const FITCC_DEVICE* device) : m_device(device) {}
    // Some site of the die is of the kind; false without a die.
    bool has_at_least_one_element_of_type(DEV_ELEMENT_ENUM kind) const;

private:
    const FITCC_DEVICE* m_device;
};
