#pragma once
// The records the delay-chain operation owns for the timing-driven selection and the automatic
// optimiser: a slack record per (atom, chain type) and an info record per automatically settable
// chain type. The passes that fill them give them their contents.
struct TAVRO_SLACK_INFO {};
struct TAVRO_AUTO_DELAY_CHAIN_INFO {};
