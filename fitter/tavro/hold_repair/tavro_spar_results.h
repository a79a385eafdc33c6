#pragma once
// The results of one hold iteration, as the run acts on them.
inline constexpr int SPAR_HOLD_STOPPED = 0;     // too many arcs (nothing changed) or the change failed (undone)
inline constexpr int SPAR_HOLD_GO_ON = 1;       // connections re-routed, delays and history recorded
inline constexpr int SPAR_HOLD_DONE = 2;        // nothing left to do
inline constexpr int SPAR_HOLD_IMPOSSIBLE = 3;  // only unrepairable arcs left, or hold failing again after a clean state

// The results of one timing-tamer iteration.
inline constexpr int SPAR_TT_REVERTED = 0;  // the change failed and was taken back
inline constexpr int SPAR_TT_REROUTED = 1;  // connections re-routed, delays and history recorded
inline constexpr int SPAR_TT_DONE = 2;      // nothing (more) to re-route
