#pragma once
// The change manager's journal: every change is recorded with the action that takes it back.
// Checkpoints name positions in the journal by a 64-bit counter; restoring one takes back every
// change made after it. Clearing makes the recorded changes permanent and forgets every
// checkpoint, so undo_all returns to the state of the last clear.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class VCM_JOURNAL {
public:
    using UNDO = std::function<void()>;

    void record(UNDO undo) { m_undo.push_back(std::move(undo)); }
    size_t size() const { return m_undo.size(); }

    // The id of the present state: the same id until the next change is recorded.
    uint64_t checkpoint();
    // Takes back the changes made after the checkpoint; false, and nothing changed, for an id
    // this journal does not know (never issued, cleared, or taken back past).
    bool restore(uint64_t id);
    void undo_all() { undo_to(0); }
    void clear();

private:
    void undo_to(size_t position);

    std::vector<UNDO> m_undo;
    std::vector<std::pair<uint64_t, size_t>> m_checkpoints;  // (id, position), both increasing
    uint64_t m_next_id = 1;
};
