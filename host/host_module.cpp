#include "host_module.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace {

template <typename FUNCTION>
struct RESULT_OF;
template <typename RESULT, typename... ARGS>
struct RESULT_OF<RESULT(ARGS...)> {
    using type = RESULT;
};

// The symbol of a function at global scope with this name and type: "_Z", the name with its
// length, then the parameter part of the function type's own mangled name ("F" result
// parameters "E"). Exports return bool or void, which the mangling never refers back to, so the
// parameters' back-references are the same in both.
// A static member of an exported class is named "N" class name "E" in the same way.
template <typename FUNCTION>
std::string export_symbol(const std::string& name, const std::string& class_name = {}) {
    using RESULT = typename RESULT_OF<FUNCTION>::type;
    static_assert(std::is_same_v<RESULT, bool> || std::is_same_v<RESULT, void>);
    const std::string type = typeid(FUNCTION).name();
    const std::string parameters = type.substr(2, type.size() - 3);
    const std::string function = std::to_string(name.size()) + name;
    if (class_name.empty()) return "_Z" + function + parameters;
    return "_ZN" + std::to_string(class_name.size()) + class_name + function + "E" + parameters;
}

// "bool (CMP_FACADE*)" for the messages.
template <typename FUNCTION>
std::string signature_text() {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(typeid(FUNCTION).name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && text ? text.get() : typeid(FUNCTION).name();
}

template <typename POINTER>
void bind_export(THR_DRL_HANDLE library, const char* name, POINTER& slot, std::vector<std::string>& errors,
                 const std::string& class_name = {}) {
    using FUNCTION = std::remove_pointer_t<POINTER>;
    slot = reinterpret_cast<POINTER>(thr_drl_find_function(library, export_symbol<FUNCTION>(name, class_name).c_str()));
    const std::string qualified = class_name.empty() ? name : class_name + "::" + name;
    if (!slot) errors.push_back("the module lacks the export " + qualified + " " + signature_text<FUNCTION>());
}

// The complete-object constructor and destructor of the exported reporting scope.
constexpr const char* RUDI_REPORT_CONSTRUCTOR = "_ZN17TAVRO_RUDI_REPORTC1ER10KHD_DESIGN";
constexpr const char* RUDI_REPORT_DESTRUCTOR = "_ZN17TAVRO_RUDI_REPORTD1Ev";
// The zipi placement along routed connections; its parameters refer back to one another, which
// a member's name shifts, so its symbol is spelled out.
constexpr const char* RUN_VCM_ZIPI_REPOP =
    "_ZN19TAVRO_POSTROUTE_OPS18run_vcm_zipi_repopERKN3KGL6FORESTIijEERKSt6vectorISt4pairIP14CDB_ATOM_ITERMiESaIS9_EE";

template <typename POINTER>
void bind_member(THR_DRL_HANDLE library, const char* symbol, const char* description, POINTER& slot,
                 std::vector<std::string>& errors) {
    slot = reinterpret_cast<POINTER>(thr_drl_find_function(library, symbol));
    if (!slot) errors.push_back(std::string("the module lacks the export ") + description);
}

}  // namespace

HOST_MODULE::~HOST_MODULE() {
    if (library) thr_drl_unload(library);
}

bool host_load_module(const std::string& library_name, HOST_MODULE& module, std::vector<std::string>& errors) {
    module.library = thr_drl_load(library_name.c_str());
    if (!module.library) {
        errors.push_back("cannot load the module: " + thr_drl_get_error());
        return false;
    }
#define HOST_BIND_EXPORT(name) bind_export(module.library, #name, module.name, errors);
    HOST_FOR_EACH_EXPORT(HOST_BIND_EXPORT)
#undef HOST_BIND_EXPORT
    bind_export(module.library, "run_route_stage_ops", module.run_route_stage_ops, errors, "TAVRO_POSTROUTE_OPS");
    bind_export(module.library, "is_vcm_zipi_repop_enabled", module.is_vcm_zipi_repop_enabled, errors, "TAVRO_POSTROUTE_OPS");
    bind_member(module.library, RUN_VCM_ZIPI_REPOP,
                "TAVRO_POSTROUTE_OPS::run_vcm_zipi_repop(const KGL::FOREST<int, unsigned int>&, "
                "const std::vector<std::pair<CDB_ATOM_ITERM*, int>>&)",
                module.run_vcm_zipi_repop, errors);
    bind_member(module.library, RUDI_REPORT_CONSTRUCTOR, "TAVRO_RUDI_REPORT::TAVRO_RUDI_REPORT(KHD_DESIGN&)",
                module.construct_rudi_report, errors);
    bind_member(module.library, RUDI_REPORT_DESTRUCTOR, "TAVRO_RUDI_REPORT::~TAVRO_RUDI_REPORT()",
                module.destroy_rudi_report, errors);
    return errors.empty();
}
