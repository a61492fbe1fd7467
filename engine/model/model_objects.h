// The MODEL object's body and the model's LIST objects: the one reader and the one writer of
// the body, which DISPLAY, DUMP, the member request and the model commands share, and the
// text of a model list. Nothing here prints; refusals are reported by key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct target_node;

// The most equations a model holds, generated ones included.
inline constexpr std::int32_t ModelEquationLimit = 25000;

// One equation of a model as the MODEL object lists it.
struct model_member_type {
    Name16 name = MakeName16("");
    Name16 version = MakeName16("");
    bool active = true;       // an excluded equation leaves its variable exogenous
    std::int16_t number = 0;  // 1..n; after an ordering compile, the place in solution order
};

struct model_body_type {
    bool ordered = false;  // written by an ordering compile
    std::vector<model_member_type> members;
};

// The current model: the MODNAME setting of the MODEL class, named by a blank name wherever a
// model may be left unnamed.
struct model_objects_type {
    object_name_type current;
};
extern model_objects_type ModelObjects;

// Start-up: no current model.
void InitModelObjects();

// Opens the MODEL record of target (its label is the caption) and reads the body. Records of
// format 0 and 1 carry one more name in front of every member, which is skipped. A count
// above ModelEquationLimit or past the end of the record is bank damage and fills nothing.
void ReadModelBody(const target_node& target, std::string& caption, std::int32_t& date,
                   model_body_type& body);

// Writes the MODEL object of target with caption as its label; refused with EXTMODEL in a
// database bank.
void WriteModelBody(target_node& target, std::string_view caption, const model_body_type& body);

// The MODEL object model (a blank version is the session's default MODEL version). A blank
// name fails with NOMODEL, a missing object with CANTFIND and its entry. Fills the caption
// and the body; object is the located target (nullptr when none).
void ReadModelObject(const object_name_type& model, std::string& caption, model_body_type& body,
                     target_node*& object);

// Writes the MODEL object model: into its bank when one is named, else into the primary bank.
void WriteModelObject(const object_name_type& model, std::string_view caption,
                      const model_body_type& body);

// The text of a model list: each name without trailing blanks (15 characters at most) joined
// by ",", or "null" when there is none.
std::string ModelListText(std::span<const Name16> names);

// Writes one model list: the LIST object model.keyword of the primary bank. Refused with
// EXTLIST in a database bank. Returns the plain line of a refusal on the bank slot (the caller
// shows it), empty when there was none.
std::string_view WriteModelList(const Name16& model, const Name16& keyword,
                                std::span<const Name16> names);

}  // namespace quorin
