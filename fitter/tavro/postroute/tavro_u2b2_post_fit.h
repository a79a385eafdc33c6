#pragma once
// The U2B2 post-fit steps that the post-route and the post-finalize operations share.
class DBCM_BUNDLE;
class FITCC_ENV;

// The delay-annotation bundle; an internal error ("bundle != NULL") when none is loaded.
DBCM_BUNDLE* tavro_required_bundle();
// The atom-to-cell directives of the run's chip over the bundle, for the run's base family.
void tavro_generate_a2c_directives(FITCC_ENV* env, DBCM_BUNDLE* bundle);
// The U2B2 post-fit checks of the run's chip over the loaded bundle; their result is not read.
void tavro_run_u2b2_post_fit_checks(FITCC_ENV* env);
