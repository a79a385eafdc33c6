#pragma once
// The project database: models (netlist, routing, port maps, ...) addressed by KDB_PATH, the
// states that hold models by name, and the committed store behind commit, load and delete.
//
// A model's name is the model component of its path, or its type string while the path has
// none. A state holds at most one model per name: adding a model replaces the one of the same
// name. A state initialised from another shares that state's models until it replaces them.
// Loading a committed model gives a new deep copy (for netlists: same atom and instance-name ids).
#include "kdb_model_header_sys.h"
#include "kdb_path_sys.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class KDB_MODEL {
public:
    KDB_MODEL() = default;
    KDB_MODEL(const KDB_MODEL&) = delete;
    KDB_MODEL& operator=(const KDB_MODEL&) = delete;
    virtual ~KDB_MODEL();

    virtual const std::string& get_type() const = 0;
    // A deep copy holding no storage of this model, with the same path.
    virtual std::unique_ptr<KDB_MODEL> clone() const = 0;

    const KDB_PATH& get_path() const { return m_path; }
    // The model must be writable (see KDB_MODEL_HEADER).
    void set_path(const KDB_PATH& path) {
        m_header.prepare_modification();
        m_path = path;
    }
    std::string get_name() const;
    KDB_MODEL_HEADER& get_header() { return m_header; }
    const KDB_MODEL_HEADER& get_header() const { return m_header; }

protected:
    // For clone(): the copy gets the path without the writable check of set_path.
    void copy_path_from(const KDB_MODEL& other) { m_path = other.m_path; }

private:
    KDB_PATH m_path;
    KDB_MODEL_HEADER m_header;
};

// The current-snapshot record of a state: the name of one snapshot ("final", ...).
struct KDB_SNAPSHOT_RECORD {
    std::string m_name;
};

class KDB_STATE {
public:
    KDB_STATE() = default;
    KDB_STATE(const KDB_STATE&) = delete;
    KDB_STATE& operator=(const KDB_STATE&) = delete;

    // The model of that name, null when absent. No load flag selects anything here; 0 is the
    // value callers pass.
    KDB_MODEL* get_model(const std::string& name, int load_flags = 0) const;
    // Takes ownership; replaces a model of the same name. A null model, or one the state already
    // holds, is ignored.
    void add_model(KDB_MODEL* model);
    // Drops the model of that name (deleting it unless another state shares it); false when absent.
    bool remove_model(const std::string& name);
    std::vector<KDB_MODEL*> models() const;  // in the order they were added

    // Shares the source's models and copies its snapshot record; the state stays writable.
    void init_from(const KDB_STATE& source);

    KDB_SNAPSHOT_RECORD& get_current_snapshot() { return m_snapshot; }
    const KDB_SNAPSHOT_RECORD& get_current_snapshot() const { return m_snapshot; }

    bool is_read_only() const { return m_read_only; }
    // Marks the state and the headers of the models it holds (shared ones included).
    void set_read_only(bool read_only);

private:
    std::vector<std::shared_ptr<KDB_MODEL>> m_models;
    KDB_SNAPSHOT_RECORD m_snapshot;
    bool m_read_only = false;
};

// The committed store: deep copies of models by path text.
class KDB_PROJECT_DB {
public:
    // Stores a deep copy under the model's path; ok is false (nothing stored) for a null model
    // or a model without a path.
    void commit_model(const KDB_MODEL* model, bool& ok);
    // A new deep copy of the model committed under the path, owned by the caller; null when none.
    KDB_MODEL* load_model(const KDB_PATH& path) const;
    // ok is false when nothing was committed under the path.
    void delete_model(const KDB_PATH& path, bool& ok);
    bool has_model(const KDB_PATH& path) const;

private:
    std::map<std::string, std::unique_ptr<KDB_MODEL>> m_committed;
};
