/*
 * Takes a read-only snapshot of a form as JSON text. The form's own properties are written first,
 * then one pass over its components fills an object keyed by component name, which is attached
 * last. Controls and menu items supply their fields through separate branches, and other
 * components are skipped.
 */
#include "platform/widgets/FormState.h"

#include <nlohmann/json.hpp>

#include "platform/widgets/Menus.h"

namespace quarnet {

std::string FormStateJson(const TForm& form) {
    using Json = nlohmann::ordered_json;
    Json state;
    state["class"] = form.ClassName();
    state["caption"] = form.Caption();
    state["left"] = form.Left();
    state["top"] = form.Top();
    state["width"] = form.Width();
    state["height"] = form.Height();
    state["visible"] = form.Visible();
    // Starting as an object makes a form with no named controls give {} instead of null.
    Json controls = Json::object();
    for (int i = 0; i < form.ComponentCount(); ++i) {
        const TComponent* component = form.Components(i);
        // Names are the keys, so unnamed components would overwrite one another under "".
        if (component->Name().empty()) continue;
        Json c;
        if (const auto* control = dynamic_cast<const TControl*>(component)) {
            c["enabled"] = control->Enabled();
            c["visible"] = control->Visible();
            c["text"] = control->Text();
            c["hint"] = control->Hint();
            // A missing "checked" key means the control has no check state, not that it is
            // unchecked.
            if (control->HasChecked()) c["checked"] = control->Checked();
            c["left"] = control->Left();
            c["top"] = control->Top();
            c["width"] = control->Width();
            c["height"] = control->Height();
        } else if (const auto* item = dynamic_cast<const TMenuItem*>(component)) {
            c["enabled"] = item->Enabled();
            c["visible"] = item->Visible();
            c["text"] = item->Caption();
            c["hint"] = item->Hint();
        } else {
            continue;
        }
        controls[component->Name()] = std::move(c);
    }
    state["controls"] = std::move(controls);
    // Texts are 8-bit; bytes that are not UTF-8 are replaced rather than
    // making the dump fail.
    return state.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quarnet
