#pragma once
// prefetch_line: asks for the cache line of an address that will be read soon.
// GCC's analysis gives __builtin_prefetch no effect, so a helper that does nothing but prefetch is
// taken for a pure function and its calls are dropped. The empty volatile asm gives this one an
// effect, so helpers built on it keep their calls; it emits no instruction.
inline void prefetch_line(const void* address) {
    __builtin_prefetch(address);
    asm volatile("");
}
