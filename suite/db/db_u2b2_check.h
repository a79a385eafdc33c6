#pragma once
// The U2B2 post-fit checks of a chip, made over the delay-annotation bundle. The check's findings
// are the suite's own: the run is recorded in the call journal and answers from its script.
class CDB_CHIP_DB_ENTRY;
class DBCM_BUNDLE;

class U2B2_CHECK_OP {
public:
    explicit U2B2_CHECK_OP(DBCM_BUNDLE* bundle) : m_bundle(bundle) {}
    bool work(CDB_CHIP_DB_ENTRY* chip);

private:
    DBCM_BUNDLE* m_bundle;
};
