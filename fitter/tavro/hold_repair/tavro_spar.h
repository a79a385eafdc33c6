#pragma once
// IRSPAR hold repair, as the route and finalize stages drive it: mode 0 after routing, 1 after
// post-route physical synthesis. Until it lands its body is a placeholder (frame/tavro_placeholder.h):
// it prints "not built yet: <operation>", records the call and answers true unless scripted.
#include <memory>

class TAVRO_SPAR {
public:
    static std::shared_ptr<TAVRO_SPAR> create(int mode);
    virtual ~TAVRO_SPAR() = default;
    virtual bool run();
};
