#pragma once
// Register duplication before retiming: registers whose fanout reaches destinations of different
// kinds (behind different partition boundaries or inside the partition; asynchronous clears and
// other inputs; registers of the register's own clock and of others) are split into copies that
// each drive one kind. The caller builds the object on the stack and runs it once; the effect is
// the changed atom netlist of the environment, reported only in debug output.
class FITCC_ENV;

class dup_regs_for_retiming {
public:
    explicit dup_regs_for_retiming(FITCC_ENV* env) : m_env(env) {}
    void run();

private:
    FITCC_ENV* m_env;
};
