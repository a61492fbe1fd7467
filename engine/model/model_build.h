// The model-building group: MODEL names a model's equations and stores them as a MODEL
// object; COMPILE compiles the current model. The state kept between the commands of a run
// (which model was used last, with which versions, whether its MODEL object must be
// rewritten) lives here; the stored formats are model/model_objects'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/engine_types.h"
#include "model/compiled_model.h"
#include "model/model_compile.h"
#include "model/model_objects.h"
#include "model/model_settings.h"

namespace quorin {

struct model_build_state_type {
    object_name_type model;  // the current model as last used
    Name16 solution = MakeName16("");
    Name16 addfactor = MakeName16("");
    Name16 baseline = MakeName16("");
    Name16 default_version = MakeName16("");  // of MODEL objects, as last used
    std::string caption;
    model_body_type body;
    // 0 none, 1 equations read, 2 ordered: the MODEL object is to be rewritten.
    std::uint8_t model_state = 0;
    // 0 none, 2 compiled.
    std::uint8_t compiled_state = 0;
    filename compiled_file;        // NAME.MDL in the working folder
    compiled_model_type compiled;  // while compiled_state is 2
};
extern model_build_state_type ModelBuildState;

// The start of a run of the group: nothing known of any model.
void ResetModelBuildState();

// Runs one MODEL or COMPILE command of the group.
void RunModelBuildCommand();
// A pending MODEL object written, as at the end of a run.
void WritePendingModelObject();

// MODEL and COMPILE: each reads its options under a scoped restore, takes its settings from
// them once and hands them down.
void ModelCommand();
void CompileCommand();

// What MODEL goes by once it has read its options.
struct model_build_settings {
    Name16 default_version = MakeName16("");  // of a model named without one
    bool auto_compile = true;                 // the new model compiled at once
    compile_settings compile;                 // how, when it is
};

model_build_settings ModelBuildSettingsOf(const model_options_type& model,
                                          const Name16& default_version,
                                          const compile_options_type& compile,
                                          const solve_options_type& solve);

// MODEL's work once its items are read: the compiled model file that no longer fits dropped,
// the ACTIVE count shown, the MODEL object written, the model made the current one and, with
// auto_compile, compiled. The current model stays what it was when any of it fails.
void BuildModel(const model_build_settings& settings, object_name_type name,
                const std::string& caption, model_body_type body);

// After a command's options: what a changed model name or version setting makes stale is
// let go, and the compiled model's file name follows the model name.
void SyncModelBuildState();

// The members of a MODEL object by equation number (members[k - 1] carries number k): a
// member naming the same equation as an earlier one collapses into it, a number out of
// 1..n or given before is dropped. Returns the numbers 1..n that no member carries, whose
// places stay blank.
std::vector<std::int32_t> NumberModelMembers(const model_body_type& body,
                                             std::vector<model_member_type>& members);

// The compiled model file of a model: the first 8 characters of its name, extension MDL.
filename CompiledModelFile(const Name16& model);

}  // namespace quorin
