// Project database: model names, states and the committed store.
#include "db/db_kdb.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Follows named models as a KDB_STATE holds, shares and locks them, and as KDB_PROJECT_DB commits,
// loads and deletes them by path. TEST_MODEL is a minimal concrete model whose payload number
// tells copies and replacements apart. Models given to a state are created with new and not
// deleted by the tests, whereas the store works on copies: a committed model stays with its caller
// and each loaded one belongs to whoever loaded it.
class TEST_MODEL : public KDB_MODEL {
public:
    explicit TEST_MODEL(int payload) : m_payload(payload) {}
    const std::string& get_type() const override { return s_type; }
    // The constructor carries only the payload. The path is held by the base class and has to be
    // copied separately, or the copy would lose its name.
    std::unique_ptr<KDB_MODEL> clone() const override {
        auto copy = std::make_unique<TEST_MODEL>(m_payload);
        copy->copy_path_from(*this);
        return copy;
    }
    int m_payload;
    static inline const std::string s_type = "TEST_MODEL";
};

// Only the last component varies, so two paths from here differ exactly when their model names do.
KDB_PATH model_path(const std::string& model) { return KDB_PATH({"db", "top", "root", "final", "DEFAULT", "0", model}); }

// The caller receives a raw pointer and must hand it to a state.
TEST_MODEL* named_model(const std::string& name, int payload) {
    auto* model = new TEST_MODEL(payload);
    model->set_path(model_path(name));
    return model;
}

TEST(DbKdb, ModelsAreHeldByNameAndReplaced) {
    KDB_STATE state;
    auto* unnamed = new TEST_MODEL(1);
    state.add_model(unnamed);
    EXPECT_EQ(state.get_model("TEST_MODEL"), unnamed);  // no model component: the type string
    state.add_model(named_model("netlist", 2));
    state.add_model(named_model("netlist", 3));  // replaces the first "netlist"
    ASSERT_NE(state.get_model("netlist", 0), nullptr);
    EXPECT_EQ(static_cast<TEST_MODEL*>(state.get_model("netlist"))->m_payload, 3);
    // One entry is the unnamed model under its type string, the other is "netlist", counted once
    // although it was added twice.
    EXPECT_EQ(state.models().size(), 2u);
    EXPECT_TRUE(state.remove_model("netlist"));
    EXPECT_FALSE(state.remove_model("netlist"));
    EXPECT_EQ(state.get_model("netlist"), nullptr);
    state.add_model(nullptr);
    // Adding the held pointer again must not be treated as a replacement, since the old and the
    // new model are the same object.
    state.add_model(unnamed);  // already held: nothing changes
    EXPECT_EQ(state.models().size(), 1u);
    EXPECT_EQ(state.get_model("TEST_MODEL"), unnamed);
}

TEST(DbKdb, AStateInitialisedFromAnotherSharesItsModelsUntilReplaced) {
    KDB_STATE source;
    source.add_model(named_model("netlist", 1));
    source.add_model(named_model("routing", 2));
    source.get_current_snapshot().m_name = "final";
    // Set before the copy, so the check below shows that the read-only mark is not taken over with
    // the models and the snapshot.
    source.set_read_only(true);

    KDB_STATE state;
    state.init_from(source);
    EXPECT_EQ(state.get_model("routing"), source.get_model("routing"));
    EXPECT_EQ(state.get_current_snapshot().m_name, "final");
    EXPECT_FALSE(state.is_read_only());
    state.remove_model("netlist");
    // Replacing the name in one state changes that state's entry only: source still finds payload
    // 1, state finds 5.
    state.add_model(named_model("netlist", 5));
    EXPECT_EQ(static_cast<TEST_MODEL*>(source.get_model("netlist"))->m_payload, 1);
    EXPECT_EQ(static_cast<TEST_MODEL*>(state.get_model("netlist"))->m_payload, 5);
}

TEST(DbKdb, OnlyWritableModelsChange) {
    KDB_STATE state;
    TEST_MODEL* model = named_model("netlist", 1);
    state.add_model(model);
    EXPECT_EQ(model->get_header().get_trait(), KDB_MODEL_TRAIT_MODIFIED);
    // The mark is set on the state but takes effect on the model it holds, whose set_path is then
    // refused.
    state.set_read_only(true);
    EXPECT_INTERNAL_ERROR(model->set_path(model_path("other")), "KDB_MODEL is read-only.");
    // This setting lets the same call through despite the read-only state; it is cleared right
    // after so that it does not affect the check on archived.
    cfg_set_on("eco_khd_hack");
    model->set_path(model_path("other"));
    cfg_clear_values();
    EXPECT_EQ(model->get_name(), "other");

    // This model belongs to no state, so its refusal comes from its trait alone.
    TEST_MODEL archived(2);
    archived.get_header().set_trait(KDB_MODEL_TRAIT(1));
    EXPECT_INTERNAL_ERROR(archived.set_path(model_path("x")), "Cannot modify previously KDB_MODEL_TRAIT set!");
}

TEST(DbKdb, CommitLoadAndDelete) {
    KDB_PROJECT_DB db;
    TEST_MODEL model(7);
    // Starts as true so that the false expected below must have been written by commit_model.
    bool ok = true;
    db.commit_model(&model, ok);  // no path
    EXPECT_FALSE(ok);
    db.commit_model(nullptr, ok);
    EXPECT_FALSE(ok);

    model.set_path(model_path("rudi_netlist"));
    db.commit_model(&model, ok);
    EXPECT_TRUE(ok);
    model.m_payload = 8;  // the store keeps what was committed
    // The caller owns what load_model returns. Two loads give two objects, both with payload 7 as
    // it was at the commit, not the later 8.
    std::unique_ptr<KDB_MODEL> first(db.load_model(model_path("rudi_netlist")));
    std::unique_ptr<KDB_MODEL> second(db.load_model(model_path("rudi_netlist")));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(static_cast<TEST_MODEL*>(first.get())->m_payload, 7);
    EXPECT_EQ(first->get_path(), model_path("rudi_netlist"));
    // The name must match in full: "netlist" is not found although "rudi_netlist" ends with it.
    EXPECT_EQ(db.load_model(model_path("netlist")), nullptr);

    db.delete_model(model_path("rudi_netlist"), ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(db.has_model(model_path("rudi_netlist")));
    db.delete_model(model_path("rudi_netlist"), ok);
    EXPECT_FALSE(ok);
}

}  // namespace
