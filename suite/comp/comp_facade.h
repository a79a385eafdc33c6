#pragma once
// The compiler facade: the host's view of the compile that it hands to the fitter module. The
// host implements it; the module borrows it for the whole fitter run.
class CMP_FACADE {
public:
    virtual ~CMP_FACADE() = default;
    CMP_FACADE(const CMP_FACADE&) = delete;
    CMP_FACADE& operator=(const CMP_FACADE&) = delete;
protected:
    CMP_FACADE() = default;
};
