/*
 * Keeps models by name in states and committed copies by path text in a store. States share models
 * through shared pointers, so a change to a shared model shows in each state holding it. The store
 * clones on commit and again on load, which keeps later edits on either side apart.
 */
#include "db/db_kdb.h"

#include <algorithm>

KDB_MODEL::~KDB_MODEL() = default;

std::string KDB_MODEL::get_name() const {
    std::string name = m_path.get_component(KDB_PATH::MODEL);
    return name.empty() ? get_type() : name;
}

KDB_MODEL* KDB_STATE::get_model(const std::string& name, int) const {
    for (const std::shared_ptr<KDB_MODEL>& model : m_models)
        if (model->get_name() == name) return model.get();
    return nullptr;
}

void KDB_STATE::add_model(KDB_MODEL* model) {
    // Compares pointers, not names: wrapping a held model in a second shared pointer would delete
    // it twice.
    const bool held = std::any_of(m_models.begin(), m_models.end(),
                                  [&](const std::shared_ptr<KDB_MODEL>& present) { return present.get() == model; });
    if (!model || held) return;
    std::shared_ptr<KDB_MODEL> owned(model);
    // The replaced model leaves its place, and the new one goes to the end of the order.
    remove_model(owned->get_name());
    m_models.push_back(std::move(owned));
}

bool KDB_STATE::remove_model(const std::string& name) {
    const auto it = std::find_if(m_models.begin(), m_models.end(),
                                 [&](const std::shared_ptr<KDB_MODEL>& model) { return model->get_name() == name; });
    if (it == m_models.end()) return false;
    m_models.erase(it);
    return true;
}

std::vector<KDB_MODEL*> KDB_STATE::models() const {
    std::vector<KDB_MODEL*> result;
    for (const std::shared_ptr<KDB_MODEL>& model : m_models) result.push_back(model.get());
    return result;
}

void KDB_STATE::init_from(const KDB_STATE& source) {
    // Copies pointers, not models, and drops the models held before.
    m_models = source.m_models;
    m_snapshot = source.m_snapshot;
}

void KDB_STATE::set_read_only(bool read_only) {
    m_read_only = read_only;
    for (const std::shared_ptr<KDB_MODEL>& model : m_models) model->get_header().set_read_only(read_only);
}

void KDB_PROJECT_DB::commit_model(const KDB_MODEL* model, bool& ok) {
    ok = model && !model->get_path().components().empty();
    // Committing again under the same path replaces the earlier copy.
    if (ok) m_committed[model->get_path().to_string()] = model->clone();
}

KDB_MODEL* KDB_PROJECT_DB::load_model(const KDB_PATH& path) const {
    const auto it = m_committed.find(path.to_string());
    // The caller must delete the released copy or pass it to add_model.
    return it == m_committed.end() ? nullptr : it->second->clone().release();
}

void KDB_PROJECT_DB::delete_model(const KDB_PATH& path, bool& ok) {
    ok = m_committed.erase(path.to_string()) != 0;
}

bool KDB_PROJECT_DB::has_model(const KDB_PATH& path) const { return m_committed.count(path.to_string()) != 0; }
