#include "fitter/fmain/fitter_placer_anneal.h"

#include "fitter/fmain/fitter_placer_random_ahead.h"
#include "prefetch_line.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int TEMPERATURE_STEPS = 40;
constexpr double COOLING = 0.85;
constexpr int TRIAL_MOVES = 100;  // moves that measure the starting temperature
// The greedy placement is good already: annealing starts cool and close by.
constexpr double START_TEMPERATURE_SHARE = 0.1;
constexpr int START_WINDOW_SHARE = 4;  // of the die's larger side
constexpr int SMALLEST_START_WINDOW = 3;
// Timing-driven annealing weighs the nets anew after this many temperature steps.
constexpr int TIMING_REFRESH_STEPS = 10;

class ANNEALER {
public:
    ANNEALER(PLACER_STATE& state, const PLACER_SITES& sites, const PLACER_SOFT_REGIONS& soft, uint64_t seed)
        : m_state(state), m_sites(sites), m_soft(soft), m_random(seed) {
        m_movable_of.assign(state.macros().size(), -1);
        for (size_t m = 0; m < state.macros().size(); ++m)
            if (!state.macros()[m].fixed) {
                const PLACER_STATE::MACRO& macro = state.macros()[m];
                const int anchor = macro.atoms.front();
                const bool single = macro.on_routing || macro.shape.kind == PLACEMENT_MACRO::SINGLE;
                m_movable_of[m] = int(m_movable.size());
                m_movable.push_back({int(m), anchor, state.tile(anchor), sites.of_kind(state.anchor_kind(int(m))), single});
            }
        m_window = std::max(SMALLEST_START_WINDOW, std::max(sites.cols(), sites.rows()) / START_WINDOW_SHARE);
    }
    bool has_moves() const { return !m_movable.empty(); }
    size_t movable_atoms() const {
        size_t count = 0;
        for (const MOVABLE& m : m_movable) count += m_state.macros()[size_t(m.macro)].atoms.size();
        return count;
    }

    // Tries one move; the cost change when it was made (and kept when `keep` says so).
    template <class KEEP>
    std::optional<double> move(const KEEP& keep) {
        // The next move starts with the fourth, fifth or sixth number from here: after a try that
        // ends on a tile without a site, one that picks an anchor, or one that also draws whether
        // to keep the move. The record each would pick is asked for now.
        for (const size_t skipped : {3, 4, 5}) prefetch_line(&m_movable[likely_pick(m_random.peek(skipped), m_movable.size())]);
        const MOVABLE& movable = m_movable[pick(m_movable.size())];
        // The macro's record is read only after the target site is known: asked for now, it
        // arrives while the site is looked up.
        prefetch_line(&m_state.macros()[size_t(movable.macro)]);
        const DYGR_XY here = movable.tile;
        const int x = here.x + int(pick(size_t(2 * m_window + 1))) - m_window;
        const int y = here.y + int(pick(size_t(2 * m_window + 1))) - m_window;
        // Most tries end here, in a tile without a site of the kind: they read no more than this.
        if (!movable.sites || x < 0 || y < 0 || x >= m_sites.cols() || y >= m_sites.rows()) return std::nullopt;
        const size_t tile = size_t(y) * size_t(m_sites.cols()) + size_t(x);
        if (movable.sites->empty_at(tile)) return std::nullopt;
        const int macro = movable.macro;
        const std::span<const int32_t> anchors = movable.sites->at(tile);
        std::vector<int32_t>& target = m_target;
        const int32_t anchor = anchors[pick(anchors.size())];
        if (movable.single) target.assign(1, anchor);
        else if (!m_state.locations_at(macro, anchor, target)) return std::nullopt;
        int partner = -1;
        for (int32_t location : target) {
            const int occupant = m_state.occupant(location);
            if (occupant < 0 || m_state.macro_of(occupant) == macro) continue;
            if (partner >= 0 && m_state.macro_of(occupant) != partner) return std::nullopt;
            partner = m_state.macro_of(occupant);
        }
        if (partner >= 0 && !swappable(macro, partner)) return std::nullopt;
        std::vector<int>& moved = m_moved;
        moved.assign({macro});
        if (partner >= 0) moved.push_back(partner);
        const std::vector<int32_t>& old_macro = locations(macro, m_old_macro);
        const std::vector<int32_t>& old_partner = locations(partner, m_old_partner);
        if (target == old_macro) return std::nullopt;
        // Most moves that fail, fail on the target: that is found before anything is taken.
        if (!m_state.fits(macro, target, moved)) return std::nullopt;
        const std::vector<int>& nets = m_state.nets_of_macros(moved, m_nets);
        const double before = m_state.cost_of_nets(nets) + m_soft.cost(m_state, moved);
        for (int mm : moved) m_state.take(mm);
        m_state.put(macro, target);
        if (partner >= 0) {
            if (!m_state.fits(partner, old_macro)) {
                m_state.take(macro);
                restore(macro, old_macro, partner, old_partner);
                return std::nullopt;
            }
            m_state.put(partner, old_macro);
        }
        const double delta = m_state.cost_of_nets(nets) + m_soft.cost(m_state, moved) - before;
        if (keep(delta)) {
            for (int mm : moved) follow(mm);
        } else {
            for (int mm : moved) m_state.take(mm);
            restore(macro, old_macro, partner, old_partner);
        }
        return delta;
    }

    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random); }
    void shrink_window() { m_window = std::max(1, int(m_window * COOLING)); }

private:
    size_t pick(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(m_random); }
    // What pick(bound) makes of the number unless it draws another (scaling by the bound, which
    // the library's distribution does for a 64-bit engine); only a guess to prefetch by.
    static size_t likely_pick(uint64_t number, size_t bound) { return size_t((unsigned __int128)number * bound >> 64); }
    // The macro's locations in `out` (none for no macro).
    const std::vector<int32_t>& locations(int macro, std::vector<int32_t>& out) const {
        out.clear();
        if (macro >= 0)
            for (int atom : m_state.macros()[size_t(macro)].atoms) out.push_back(m_state.location(atom));
        return out;
    }
    // Two single atoms of the same kind that may both move.
    bool swappable(int a, int b) const {
        const PLACER_STATE::MACRO& ma = m_state.macros()[size_t(a)];
        const PLACER_STATE::MACRO& mb = m_state.macros()[size_t(b)];
        return !mb.fixed && ma.atoms.size() == 1 && mb.atoms.size() == 1 && m_state.anchor_kind(a) == m_state.anchor_kind(b);
    }
    // The macro moved: its movable takes its anchor's new tile.
    void follow(int macro) {
        MOVABLE& movable = m_movable[size_t(m_movable_of[size_t(macro)])];
        movable.tile = m_state.tile(movable.anchor);
    }
    void restore(int macro, const std::vector<int32_t>& old_macro, int partner, const std::vector<int32_t>& old_partner) {
        m_state.put(macro, old_macro);
        if (partner >= 0) m_state.put(partner, old_partner);
    }

    PLACER_STATE& m_state;
    const PLACER_SITES& m_sites;
    const PLACER_SOFT_REGIONS& m_soft;
    PLACER_RANDOM_AHEAD m_random;
    // A macro that may move, its anchor atom with the anchor's tile (kept here as the macro moves,
    // so that a move reads one record before it knows whether it lands on a site), the sites of
    // its anchor's kind, and whether it is a single atom, whose location is the listed site itself.
    struct MOVABLE {
        int macro;
        int anchor;
        DYGR_XY tile;
        const PLACER_KIND_SITES* sites;
        bool single;
    };
    std::vector<MOVABLE> m_movable;
    std::vector<int> m_movable_of;  // per macro: its index in m_movable, -1 for a fixed one
    int m_window;
    // Working lists of move(), kept so that a move allocates nothing once warm.
    std::vector<int32_t> m_target, m_old_macro, m_old_partner;
    std::vector<int> m_moved, m_nets;
};

}  // namespace

void placer_anneal(PLACER_STATE& state, const PLACER_SITES& sites, const PLACER_OPTIONS& options,
                   const PLACER_SOFT_REGIONS& soft, const std::function<void()>& refresh_timing) {
    ANNEALER annealer(state, sites, soft, options.seed);
    if (!annealer.has_moves() || options.moves_per_atom <= 0) return;
    // The starting temperature: the mean cost change of trial moves, all of them undone.
    double sum = 0;
    int measured = 0;
    for (int i = 0; i < TRIAL_MOVES; ++i)
        if (auto delta = annealer.move([](double) { return false; })) {
            sum += std::abs(*delta);
            ++measured;
        }
    double temperature = START_TEMPERATURE_SHARE * (measured > 0 && sum > 0 ? sum / measured : 1.0);
    const size_t total = size_t(options.moves_per_atom) * annealer.movable_atoms();
    const size_t per_step = std::max<size_t>(1, total / TEMPERATURE_STEPS);
    for (int step = 0; step < TEMPERATURE_STEPS; ++step) {
        const auto keep = [&](double delta) { return delta <= 0 || annealer.uniform() < std::exp(-delta / temperature); };
        for (size_t i = 0; i < per_step; ++i) annealer.move(keep);
        temperature *= COOLING;
        annealer.shrink_window();
        if (refresh_timing && (step + 1) % TIMING_REFRESH_STEPS == 0 && step + 1 < TEMPERATURE_STEPS) refresh_timing();
    }
}
