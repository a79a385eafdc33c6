/*
 * Runs two steps over the delay-annotation bundle: directive generation works on the bundle its
 * caller hands in, while the post-fit checks fetch the loaded one themselves.
 */
#include "postroute/tavro_u2b2_post_fit.h"

#include "db/db_a2c.h"
#include "db/db_u2b2_check.h"
#include "ddb/ddb_dbcm.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"

#include <memory>

DBCM_BUNDLE* tavro_required_bundle() {
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (!bundle) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "bundle != NULL");
    return bundle;
}

void tavro_generate_a2c_directives(FITCC_ENV* env, DBCM_BUNDLE* bundle) {
    const std::unique_ptr<A2C_DIRECTIVE_GENERATOR> generator(
        A2C_DIRECTIVE_GENERATOR::create(FITCC_ENV::get_env()->get_base_family_code(), env->get_chip_db_entry(), bundle));
    // The factory can return null; then no directives are made and the caller is not told.
    if (generator) generator->generate();
}

void tavro_run_u2b2_post_fit_checks(FITCC_ENV* env) {
    U2B2_CHECK_OP(tavro_required_bundle()).work(env->get_chip_db_entry());
}
