#pragma once
// The engineering-change settings of a compile. Both queries are recorded in the call journal,
// so that a test can tell which were asked.
class FITCC_ECO {
public:
    bool is_eco_compile() const;
    bool eco_skip_vpr() const;  // the change run skips the placer and router

    void set_eco_compile(bool eco_compile) { m_eco_compile = eco_compile; }
    void set_eco_skip_vpr(bool skip_vpr) { m_skip_vpr = skip_vpr; }
private:
    bool m_eco_compile = false;
    bool m_skip_vpr = false;
};
