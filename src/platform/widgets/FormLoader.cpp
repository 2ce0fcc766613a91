/*
 * Builds or updates a form's components from a JSON description. LoadFormDescription parses the
 * text and runs a Loader in two passes: the first walks the entries, finds or creates each
 * component by name and applies its properties, the second connects components that refer to each
 * other by name. Both run inside a loading scope; Loaded and the scaling to the screen come after
 * it has ended. Pixel values are converted from the description's resolution to the form's on the
 * way in. Errors leave as EReadError, and what was applied before an error stays applied.
 */
#include "platform/widgets/FormLoader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/widgets/FileCtrl.h"
#include "platform/widgets/ImgList.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Resources.h"
#include "platform/widgets/StdCtrls.h"

// Properties apply in the order the description gives them.
using Json = nlohmann::ordered_json;

namespace {

using Factory = std::function<TComponent*(TComponent*)>;

// Kind name to constructor function. The table is built on first use and stays changeable, because
// RegisterComponentKind adds to it or replaces entries. The argument given to a factory is the
// owner; the parent control is set later by ApplyEntry.
std::map<std::string, Factory>& Kinds() {
    static std::map<std::string, Factory> kinds = {
        {"TLabel", [](TComponent* o) { return new TLabel(o); }},
        {"TStaticText", [](TComponent* o) { return new TStaticText(o); }},
        {"TEdit", [](TComponent* o) { return new TEdit(o); }},
        {"TMemo", [](TComponent* o) { return new TMemo(o); }},
        {"TCheckBox", [](TComponent* o) { return new TCheckBox(o); }},
        {"TPanel", [](TComponent* o) { return new TPanel(o); }},
        {"TSplitter", [](TComponent* o) { return new TSplitter(o); }},
        {"TUpDown", [](TComponent* o) { return new TUpDown(o); }},
        {"TImage", [](TComponent* o) { return new TImage(o); }},
        {"TSpeedButton", [](TComponent* o) { return new TSpeedButton(o); }},
        {"THotSpeedButton", [](TComponent* o) { return new THotSpeedButton(o); }},
        {"TPopupMenu", [](TComponent* o) { return new TPopupMenu(o); }},
        {"TMenuItem", [](TComponent* o) { return new TMenuItem(o); }},
        {"TImageList", [](TComponent* o) { return new TImageList(o); }},
        {"TDriveComboBox", [](TComponent* o) { return new TDriveComboBox(o); }},
        {"TDirectoryListBox", [](TComponent* o) { return new TDirectoryListBox(o); }},
        {"TFileListBox", [](TComponent* o) { return new TFileListBox(o); }},
    };
    return kinds;
}

// Exact, case-sensitive search from the front; null when the name is absent. The result points
// into the table, so a table has to outlive the use of the pointer; the callers keep theirs
// static.
template <typename T>
const T* FindName(const std::pair<const char*, T>* table, size_t count, const std::string& name) {
    for (size_t i = 0; i < count; ++i)
        if (name == table[i].first) return &table[i].second;
    return nullptr;
}

// A reference to another component, set once every entry exists.
struct PendingReference {
    // Target and Property belong together: Property was accepted only for a Target of the matching
    // kind, and ResolveReferences relies on that when it casts Target back. Name is the component
    // looked for, Entry the one blamed in an error message.
    TComponent* Target;
    std::string Property;
    std::string Name;
    std::string Entry;
};

// State of one load: the form, the two resolutions and the references still to be connected.
// ApplyForm has to finish before ResolveReferences runs, since a name may point to an entry
// further down.
class Loader {
public:
    Loader(TForm& form, int fromPpi, int toPpi) : form_(form), fromPpi_(fromPpi), toPpi_(toPpi) {}

    void ApplyForm(const Json& root);
    void ApplyEntry(const Json& entry, TControl* parent, bool nested);
    void ResolveReferences();

private:
    // Never returns, and callers count on it: they use a looked-up pointer right after the null
    // check that calls Fail.
    [[noreturn]] void Fail(const std::string& entry, const std::string& reason) const {
        throw EReadError("Error reading form description, " + entry + ": " + reason);
    }
    // Design pixels of the description to the form's pixels.
    int Pixels(const Json& value, const std::string& entry, const std::string& key) const {
        // At a description of 96 and a form of 144 pixels per inch, 100 becomes 100 * 144 / 96 =
        // 150. The range check in Int applies to the value before conversion.
        return MulDiv(Int(value, entry, key), toPpi_, fromPpi_);
    }
    int Int(const Json& value, const std::string& entry, const std::string& key) const {
        // A number written with a fraction or exponent, such as 3.0, is a floating-point value to
        // the JSON library and is refused here too.
        if (!value.is_number_integer()) Fail(entry, "property " + key + " needs a whole number");
        const auto v = value.get<long long>();
        // The value is read as 64 bits and limited first, so the cast to int below cannot cut
        // anything off.
        if (v < -1000000000LL || v > 1000000000LL) Fail(entry, "property " + key + " is out of range");
        return static_cast<int>(v);
    }
    bool Bool(const Json& value, const std::string& entry, const std::string& key) const {
        // Only JSON true and false pass; 0, 1 and the text "true" are errors.
        if (!value.is_boolean()) Fail(entry, "property " + key + " needs true or false");
        return value.get<bool>();
    }
    std::string Str(const Json& value, const std::string& entry, const std::string& key) const {
        if (!value.is_string()) Fail(entry, "property " + key + " needs a text");
        return value.get<std::string>();
    }
    TColor Color(const Json& value, const std::string& entry, const std::string& key) const;
    void ApplyFont(TFont& font, const Json& value, const std::string& entry) const;
    bool ApplyControlProperty(TControl& control, const std::string& key, const Json& value, const std::string& entry);
    bool ApplyKindProperty(TComponent& component, const std::string& key, const Json& value, const std::string& entry);
    void ApplyMenuItems(TMenuItem& parent, const Json& items, const std::string& entry);
    void LoadImages(TImageList& list, const Json& files, const std::string& entry) const;
    void Refer(TComponent* target, const std::string& property, const Json& value, const std::string& entry) {
        // Checks at once that the value is a text, but not whether such a component exists; that
        // has to wait until all entries have been applied.
        references_.push_back({target, property, Str(value, entry, property), entry});
    }

    TForm& form_;
    int fromPpi_;
    int toPpi_;
    std::vector<PendingReference> references_;
};

TColor Loader::Color(const Json& value, const std::string& entry, const std::string& key) const {
    // A whole number is taken as a ready TColor, without the range check that Int makes.
    if (value.is_number_integer()) return static_cast<TColor>(value.get<long long>());
    const std::string text = Str(value, entry, key);
    // "#FF8000" is read as 0xFF8000 and split from the top byte down into red 255, green 128 and
    // blue 0. The '#' matters as well as the length, since "clBlack" also has seven characters.
    if (text.size() == 7 && text[0] == '#') {
        char* end = nullptr;
        const unsigned long rgb = std::strtoul(text.c_str() + 1, &end, 16);
        // A character that is no hex digit stops the conversion before the end of the text; the
        // text then falls through to the names and ends as an unknown colour.
        if (end != nullptr && *end == '\0')
            return RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb));
    }
    static const std::pair<const char*, TColor> names[] = {
        {"clBlack", clBlack},          {"clWhite", clWhite},     {"clNone", clNone},
        {"clDefault", clDefault},      {"clBtnFace", clBtnFace}, {"clWindow", clWindow},
        {"clWindowText", clWindowText}};
    if (const TColor* c = FindName(names, std::size(names), text)) return *c;
    Fail(entry, "unknown colour " + text);
}

void Loader::ApplyFont(TFont& font, const Json& value, const std::string& entry) const {
    if (!value.is_object()) Fail(entry, "font needs an object");
    // Properties not mentioned keep their values. "size" is in points, 72 to the inch, so it is
    // converted with the form's resolution alone: 12 at 96 pixels per inch gives a Height of 16.
    // Where both "height" and "size" are given, the later one wins.
    for (const auto& [key, v] : value.items()) {
        if (key == "name")
            font.Name = Str(v, entry, "font.name");
        else if (key == "height")
            font.Height = Pixels(v, entry, "font.height");
        else if (key == "size")
            font.Height = MulDiv(Int(v, entry, "font.size"), toPpi_, 72);
        else if (key == "bold")
            font.Bold = Bool(v, entry, "font.bold");
        else if (key == "italic")
            font.Italic = Bool(v, entry, "font.italic");
        else if (key == "underline")
            font.Underline = Bool(v, entry, "font.underline");
        else if (key == "color")
            font.Color = Color(v, entry, "font.color");
        else if (key == "charset")
            font.Charset = Int(v, entry, "font.charset");
        else
            Fail(entry, "unknown font property " + key);
    }
}

void Loader::ApplyForm(const Json& root) {
    // Collected in the loop and applied after it, so the result does not depend on whether
    // borderStyle, which changes the frame, comes before or after. A negative value means not
    // given: with clientWidth alone the form keeps its present client height.
    int clientWidth = -1, clientHeight = -1;
    for (const auto& [key, value] : root.items()) {
        const std::string entry = "form";
        // pixelsPerInch was read before the Loader was made, components follow below, and class is
        // accepted without being checked.
        if (key == "class" || key == "pixelsPerInch" || key == "components") continue;
        if (key == "name") {
            form_.SetName(Str(value, entry, key));
        } else if (key == "clientWidth") {
            clientWidth = Pixels(value, entry, key);
        } else if (key == "clientHeight") {
            clientHeight = Pixels(value, entry, key);
        } else if (key == "borderStyle") {
            static const std::pair<const char*, TFormBorderStyle> styles[] = {
                {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
                {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
            const auto* style = FindName(styles, std::size(styles), Str(value, entry, key));
            if (style == nullptr) Fail(entry, "unknown border style");
            form_.SetBorderStyle(*style);
        } else if (key == "keyPreview") {
            form_.SetKeyPreview(Bool(value, entry, key));
        } else if (key == "popupMenu") {
            // The menu is usually one of the components, which do not exist yet at this point.
            Refer(&form_, key, value, entry);
        } else if (key == "visible") {
            // A form shows when asked to; a description cannot show it early.
            if (Bool(value, entry, key)) Fail(entry, "a form description cannot make the form visible");
        } else if (!ApplyControlProperty(form_, key, value, entry)) {
            Fail(entry, "unknown property " + key);
        }
    }
    if (clientWidth >= 0 || clientHeight >= 0)
        form_.SetClientSize(clientWidth >= 0 ? clientWidth : form_.ClientWidth(),
                            clientHeight >= 0 ? clientHeight : form_.ClientHeight());
    if (root.contains("components")) {
        if (!root["components"].is_array()) Fail("form", "components needs a list");
        // Applied last, so children meet a form that already has its client size. Passing false
        // for nested leaves controls the form already owns under the parent they have.
        for (const auto& entry : root["components"]) ApplyEntry(entry, &form_, false);
    }
}

// Handles what all controls have in common, for the form itself as well as for its components. An
// unknown key gives false and the caller decides what to do; a known key with an unusable value
// throws.
bool Loader::ApplyControlProperty(TControl& control, const std::string& key, const Json& value,
                                  const std::string& entry) {
    if (key == "left") {
        control.SetLeft(Pixels(value, entry, key));
    } else if (key == "top") {
        control.SetTop(Pixels(value, entry, key));
    } else if (key == "width") {
        control.SetWidth(Pixels(value, entry, key));
    } else if (key == "height") {
        control.SetHeight(Pixels(value, entry, key));
    } else if (key == "caption" || key == "text") {
        control.SetText(Str(value, entry, key));
    } else if (key == "hint") {
        control.SetHint(Str(value, entry, key));
    } else if (key == "showHint") {
        control.SetShowHint(Bool(value, entry, key));
    } else if (key == "parentShowHint") {
        control.SetParentShowHint(Bool(value, entry, key));
    } else if (key == "visible") {
        control.SetVisible(Bool(value, entry, key));
    } else if (key == "enabled") {
        control.SetEnabled(Bool(value, entry, key));
    } else if (key == "tag") {
        // Tags and help contexts are plain numbers and are not scaled like the positions above.
        control.SetTag(Int(value, entry, key));
    } else if (key == "helpContext") {
        control.SetHelpContext(Int(value, entry, key));
    } else if (key == "tabStop") {
        control.SetTabStop(Bool(value, entry, key));
    } else if (key == "color") {
        control.SetColor(Color(value, entry, key));
    } else if (key == "font") {
        ApplyFont(control.Font(), value, entry);
    } else if (key == "cursor") {
        static const std::pair<const char*, TCursor> cursors[] = {
            {"crDefault", crDefault},     {"crArrow", crArrow},         {"crIBeam", crIBeam},
            {"crHourGlass", crHourGlass}, {"crHandPoint", crHandPoint}, {"crHSplit", crHSplit},
            {"crVSplit", crVSplit},       {"crCross", crCross},         {"crNo", crNo},
            {"crHelp", crHelp},           {"crSizeAll", crSizeAll}};
        const auto* cursor = FindName(cursors, std::size(cursors), Str(value, entry, key));
        if (cursor == nullptr) Fail(entry, "unknown cursor");
        control.SetCursor(*cursor);
    } else if (key == "anchors") {
        if (!value.is_array()) Fail(entry, "anchors needs a list");
        // The list replaces the whole set: ["akLeft", "akRight"] drops akTop and akBottom, and an
        // empty list leaves no anchors.
        TAnchors anchors = 0;
        for (const auto& a : value) {
            const std::string name = Str(a, entry, key);
            if (name == "akLeft")
                anchors |= akLeft;
            else if (name == "akTop")
                anchors |= akTop;
            else if (name == "akRight")
                anchors |= akRight;
            else if (name == "akBottom")
                anchors |= akBottom;
            else
                Fail(entry, "unknown anchor " + name);
        }
        control.SetAnchors(anchors);
    } else if (key == "align") {
        static const std::pair<const char*, TAlign> aligns[] = {{"alNone", alNone},     {"alTop", alTop},
                                                                {"alBottom", alBottom}, {"alLeft", alLeft},
                                                                {"alRight", alRight},   {"alClient", alClient}};
        const auto* align = FindName(aligns, std::size(aligns), Str(value, entry, key));
        if (align == nullptr) Fail(entry, "unknown align");
        control.SetAlign(*align);
    } else {
        return false;
    }
    return true;
}

// The return value counts only when ok comes back true; otherwise it is just a filler.
TAlignment AlignmentOf(const std::string& name, bool& ok) {
    ok = true;
    if (name == "taLeftJustify") return taLeftJustify;
    if (name == "taRightJustify") return taRightJustify;
    if (name == "taCenter") return taCenter;
    ok = false;
    return taLeftJustify;
}

bool Loader::ApplyKindProperty(TComponent& component, const std::string& key, const Json& value,
                               const std::string& entry) {
    // Each cast that fails leaves a null pointer, and the tests below combine these pointers with
    // the key. A key that belongs to no matching kind runs through to the false at the end, after
    // which ApplyEntry tries the common control properties.
    auto* label = dynamic_cast<TLabel*>(&component);
    auto* staticText = dynamic_cast<TStaticText*>(&component);
    auto* edit = dynamic_cast<TEdit*>(&component);
    auto* memo = dynamic_cast<TMemo*>(&component);
    auto* check = dynamic_cast<TCheckBox*>(&component);
    auto* panel = dynamic_cast<TPanel*>(&component);
    auto* splitter = dynamic_cast<TSplitter*>(&component);
    auto* upDown = dynamic_cast<TUpDown*>(&component);
    auto* image = dynamic_cast<TImage*>(&component);
    auto* speed = dynamic_cast<TSpeedButton*>(&component);
    auto* hot = dynamic_cast<THotSpeedButton*>(&component);
    auto* popup = dynamic_cast<TPopupMenu*>(&component);
    auto* imageList = dynamic_cast<TImageList*>(&component);
    auto* drive = dynamic_cast<TDriveComboBox*>(&component);
    auto* dirs = dynamic_cast<TDirectoryListBox*>(&component);
    auto* files = dynamic_cast<TFileListBox*>(&component);

    if (key == "alignment" && (label || staticText || check)) {
        const std::string name = Str(value, entry, key);
        // A check box knows only two sides, so taCenter is an error here although labels accept
        // it.
        if (check) {
            // The text's side of the box: left-justified text sits left of it.
            if (name != "taLeftJustify" && name != "taRightJustify") Fail(entry, "unknown alignment " + name);
            check->SetAlignment(name == "taLeftJustify" ? lrLeft : lrRight);
            return true;
        }
        bool ok = false;
        const TAlignment a = AlignmentOf(name, ok);
        if (!ok) Fail(entry, "unknown alignment " + name);
        if (label) label->SetAlignment(a);
        if (staticText) staticText->SetAlignment(a);
        return true;
    }
    if (key == "autoSize" && (label || staticText)) {
        if (label) label->SetAutoSize(Bool(value, entry, key));
        if (staticText) staticText->SetAutoSize(Bool(value, entry, key));
        return true;
    }
    if (key == "transparent" && (label || image)) {
        if (label) label->SetTransparent(Bool(value, entry, key));
        if (image) image->SetTransparent(Bool(value, entry, key));
        return true;
    }
    if (key == "readOnly" && (edit || memo)) {
        if (edit) edit->SetReadOnly(Bool(value, entry, key));
        if (memo) memo->SetReadOnly(Bool(value, entry, key));
        return true;
    }
    if (key == "maxLength" && edit) {
        edit->SetMaxLength(Int(value, entry, key));
        return true;
    }
    if (memo && key == "scrollBars") {
        static const std::pair<const char*, TScrollStyle> styles[] = {
            {"ssNone", ssNone}, {"ssHorizontal", ssHorizontal}, {"ssVertical", ssVertical}, {"ssBoth", ssBoth}};
        const auto* style = FindName(styles, std::size(styles), Str(value, entry, key));
        if (style == nullptr) Fail(entry, "unknown scroll bars");
        memo->SetScrollBars(*style);
        return true;
    }
    if (memo && key == "wordWrap") {
        memo->SetWordWrap(Bool(value, entry, key));
        return true;
    }
    if (memo && key == "lines") {
        if (!value.is_array()) Fail(entry, "lines needs a list");
        // The description replaces the text, it does not add to it. An empty list therefore clears
        // the memo.
        memo->Lines().Clear();
        for (const auto& line : value) memo->Lines().Add(Str(line, entry, key));
        return true;
    }
    if (check && key == "checked") {
        check->SetChecked(Bool(value, entry, key));
        return true;
    }
    if ((panel) && (key == "bevelOuter" || key == "bevelInner")) {
        static const std::pair<const char*, TBevelCut> cuts[] = {
            {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
        const auto* cut = FindName(cuts, std::size(cuts), Str(value, entry, key));
        if (cut == nullptr) Fail(entry, "unknown bevel");
        if (key == "bevelOuter")
            panel->SetBevelOuter(*cut);
        else
            panel->SetBevelInner(*cut);
        return true;
    }
    if (splitter && key == "minSize") {
        // A distance on screen, so it is scaled, unlike the counts of an up-down below.
        splitter->SetMinSize(Pixels(value, entry, key));
        return true;
    }
    // These are values, not pixels, and are taken unscaled. They are set one by one in the order
    // of the description, so position may be applied before or after min and max.
    if (upDown) {
        if (key == "min") {
            upDown->SetMin(Int(value, entry, key));
            return true;
        }
        if (key == "max") {
            upDown->SetMax(Int(value, entry, key));
            return true;
        }
        if (key == "position") {
            upDown->SetPosition(Int(value, entry, key));
            return true;
        }
        if (key == "increment") {
            upDown->SetIncrement(Int(value, entry, key));
            return true;
        }
        if (key == "wrap") {
            upDown->SetWrap(Bool(value, entry, key));
            return true;
        }
        if (key == "associate") {
            Refer(upDown, key, value, entry);
            return true;
        }
    }
    if (image) {
        if (key == "stretch") {
            image->SetStretch(Bool(value, entry, key));
            return true;
        }
        if (key == "proportional") {
            image->SetProportional(Bool(value, entry, key));
            return true;
        }
        if (key == "center") {
            image->SetCenter(Bool(value, entry, key));
            return true;
        }
    }
    if (key == "picture" && (image || speed)) {
        const std::string name = Str(value, entry, key);
        // Whatever the resource loading throws is turned into an EReadError that names the entry
        // and the picture.
        try {
            quarnet::LoadResourcePicture(image ? image->Picture() : speed->Glyph(), name);
        } catch (const std::exception& error) {
            Fail(entry, "picture " + name + ": " + error.what());
        }
        return true;
    }
    if (speed && key == "flat") {
        speed->SetFlat(Bool(value, entry, key));
        return true;
    }
    if (speed && key == "default") {
        speed->SetDefault(Bool(value, entry, key));
        return true;
    }
    if (hot) {
        if (key == "imageIndex") {
            hot->SetImageIndex(Int(value, entry, key));
            return true;
        }
        if (key == "hotImageIndex") {
            hot->SetHotImageIndex(Int(value, entry, key));
            return true;
        }
        if (key == "images") {
            Refer(hot, key, value, entry);
            return true;
        }
    }
    if (popup) {
        if (key == "images") {
            Refer(popup, key, value, entry);
            return true;
        }
        if (key == "items") {
            if (!value.is_array()) Fail(entry, "items needs a list");
            ApplyMenuItems(popup->Items(), value, entry);
            return true;
        }
    }
    if (imageList) {
        // The size first: changing it empties the list.
        if (key == "width") {
            // SetSize takes both sides, so the one not mentioned is passed back unchanged.
            imageList->SetSize(Pixels(value, entry, key), imageList->Height());
            return true;
        }
        if (key == "height") {
            imageList->SetSize(imageList->Width(), Pixels(value, entry, key));
            return true;
        }
        if (key == "images") {
            LoadImages(*imageList, value, entry);
            return true;
        }
    }
    if (drive && key == "dirList") {
        Refer(drive, key, value, entry);
        return true;
    }
    if (dirs && key == "fileList") {
        Refer(dirs, key, value, entry);
        return true;
    }
    if (files && key == "mask") {
        files->SetMask(Str(value, entry, key));
        return true;
    }
    // Not an error yet: the key may still be a common one such as left or caption.
    return false;
}

// Creates or updates the items under parent, going down into sub-menus. Items are looked up by
// name in the whole form, so a later description can change an item made by an earlier one without
// repeating its other properties.
void Loader::ApplyMenuItems(TMenuItem& parent, const Json& items, const std::string& entry) {
    for (const auto& itemEntry : items) {
        if (!itemEntry.is_object() || !itemEntry.contains("name")) Fail(entry, "a menu item needs a name");
        const std::string name = Str(itemEntry["name"], entry, "name");
        TMenuItem* item = nullptr;
        if (TComponent* existing = form_.FindComponent(name)) {
            item = dynamic_cast<TMenuItem*>(existing);
            if (item == nullptr) Fail(name, "is not a menu item");
        } else {
            // The form owns the item, which is what lets FindComponent find it by name on a later
            // load; its place in the menu comes from parent.Add below.
            item = new TMenuItem(&form_);
            item->SetName(name);
        }
        // An item already in this menu is not added a second time and keeps its position. One that
        // sits in another menu is handed to this one.
        if (item->Parent() != &parent) parent.Add(item);
        for (const auto& [key, value] : itemEntry.items()) {
            // A "kind" is tolerated but not looked at, since everything in this list is a menu
            // item.
            if (key == "name" || key == "kind") continue;
            if (key == "caption")
                item->SetCaption(Str(value, name, key));
            else if (key == "shortCut") {
                const std::string text = Str(value, name, key);
                const TShortCut shortCut = TextToShortCut(text);
                // TextToShortCut gives 0 for a text it cannot read. An empty text is let through,
                // so "" can take away a shortcut set earlier.
                if (shortCut == 0 && !text.empty()) Fail(name, "unknown shortcut " + text);
                item->SetShortCut(shortCut);
            } else if (key == "enabled")
                item->SetEnabled(Bool(value, name, key));
            else if (key == "visible")
                item->SetVisible(Bool(value, name, key));
            else if (key == "checked")
                item->SetChecked(Bool(value, name, key));
            else if (key == "imageIndex")
                item->SetImageIndex(Int(value, name, key));
            else if (key == "hint")
                item->SetHint(Str(value, name, key));
            else if (key == "items") {
                if (!value.is_array()) Fail(name, "items needs a list");
                // The item's own name goes along as the entry, so an error in a sub-menu names the
                // closest item above it.
                ApplyMenuItems(*item, value, name);
            } else
                Fail(name, "unknown property " + key);
        }
    }
}

// Appends the images of each file to the list in the order given. The list has to have its final
// size before this, both because the width decides where a strip is cut and because a later size
// change would empty the list.
void Loader::LoadImages(TImageList& list, const Json& files, const std::string& entry) const {
    if (!files.is_array()) Fail(entry, "images needs a list of files");
    for (const auto& file : files) {
        const std::string name = Str(file, entry, "images");
        TPicture picture;
        try {
            quarnet::LoadResourcePicture(picture, name);
        } catch (const std::exception& error) {
            Fail(entry, "images " + name + ": " + error.what());
        }
        const TGraphic* graphic = picture.Graphic();
        if (graphic == nullptr || graphic->GetEmpty()) Fail(entry, "images " + name + " is empty");
        // Drawing into a 24-bit bitmap brings any source format to three bytes per pixel, which
        // the row copy below counts on.
        TBitmap strip(graphic->GetWidth(), graphic->GetHeight(), pf24bit);
        strip.Canvas().Draw(0, 0, *graphic);
        // A strip of images side by side, each Width wide.
        const int count = std::max(1, strip.GetWidth() / list.Width());
        // With a list width of 16, a strip 64 wide gives four pieces of 16, and one 70 wide also
        // gives four, its last 6 columns being left out. A picture holding fewer than two widths,
        // say 10 or 20 wide, is added whole at its own width.
        const int pieceWidth = count == 1 ? strip.GetWidth() : list.Width();
        for (int k = 0; k < count; ++k) {
            TBitmap piece(pieceWidth, strip.GetHeight(), pf24bit);
            // Piece k starts k * pieceWidth pixels into each row: for k = 2 and a width of 16 that
            // is byte 96. Rows are copied one at a time through ScanLine, so nothing depends on
            // how they lie in memory.
            for (int y = 0; y < strip.GetHeight(); ++y)
                std::memcpy(piece.ScanLine(y), strip.ScanLine(y) + static_cast<size_t>(k) * pieceWidth * 3,
                            static_cast<size_t>(pieceWidth) * 3);
            list.Add(piece);
        }
    }
}

// Applies one entry and then, recursively, those inside it. An entry either updates the component
// of that name or creates it, in which case a known kind is required. nested tells whether the
// entry was written inside another component's entry, which moves an existing control to that
// parent.
void Loader::ApplyEntry(const Json& entry, TControl* parent, bool nested) {
    if (!entry.is_object()) Fail("form", "a component entry needs an object");
    if (!entry.contains("name")) Fail("form", "a component entry needs a name");
    const std::string name = Str(entry["name"], "form", "name");
    const std::string kind = entry.contains("kind") ? Str(entry["kind"], name, "kind") : std::string();
    TComponent* component = form_.FindComponent(name);
    if (component != nullptr) {
        // For an existing component the kind may be left out; when given, it has to equal the
        // class name exactly, so a base class name is refused as well.
        if (!kind.empty() && component->ClassName() != kind)
            Fail(name, "exists as " + component->ClassName() + ", not " + kind);
    } else {
        auto it = Kinds().find(kind);
        if (kind.empty() || it == Kinds().end()) Fail(name, "unknown kind " + kind);
        component = it->second(&form_);
        // When the name is refused, the component is deleted before the error goes on, so no
        // unnamed leftover stays with the form.
        try {
            component->SetName(name);
        } catch (const std::exception& error) {
            delete component;
            Fail(name, error.what());
        }
        nested = true;  // a new control lies on its enclosing entry's control
    }
    auto* control = dynamic_cast<TControl*>(component);
    // Components that are not controls, such as menus and image lists, have no parent and skip
    // this. A control already in the right place is left alone.
    if (control != nullptr && nested && control->Parent() != parent) control->SetParent(parent);
    // An image list's size empties it, so the size goes before its images.
    const bool sizeFirst = dynamic_cast<TImageList*>(component) != nullptr;
    if (sizeFirst)
        for (const char* key : {"width", "height"})
            if (entry.contains(key)) ApplyKindProperty(*component, key, entry[key], name);
    for (const auto& [key, value] : entry.items()) {
        if (key == "name" || key == "kind" || key == "components") continue;
        // Already set above; setting the size again here would throw away images loaded earlier in
        // this loop.
        if (sizeFirst && (key == "width" || key == "height")) continue;
        // Kind-specific first: an image list's width is not a control's.
        if (ApplyKindProperty(*component, key, value, name)) continue;
        if (control != nullptr && ApplyControlProperty(*control, key, value, name)) continue;
        Fail(name, "unknown property " + key);
    }
    if (entry.contains("components")) {
        if (control == nullptr) Fail(name, "only controls hold components");
        if (!entry["components"].is_array()) Fail(name, "components needs a list");
        // Children follow once the control's own properties are set, whatever place "components"
        // has in the entry.
        for (const auto& child : entry["components"]) ApplyEntry(child, control, true);
    }
}

// Second pass: connects the components by name, in the order the references were met. By now each
// entry has been applied, so a name that is still not found is an error.
void Loader::ResolveReferences() {
    for (const auto& ref : references_) {
        TComponent* target = form_.FindComponent(ref.Name);
        // One check covers two cases: a name that was not found and a component of the wrong kind
        // both arrive here as null.
        auto need = [&](auto* p) {
            if (p == nullptr) Fail(ref.Entry, ref.Property + " names no fitting component " + ref.Name);
            return p;
        };
        if (ref.Property == "popupMenu") {
            form_.SetPopupMenu(need(dynamic_cast<TPopupMenu*>(target)));
        } else if (ref.Property == "associate") {
            // The plain cast holds because ApplyKindProperty records "associate" only for a
            // TUpDown; "dirList" and "fileList" below rest on the same rule.
            static_cast<TUpDown*>(ref.Target)->SetAssociate(need(dynamic_cast<TEdit*>(target)));
        } else if (ref.Property == "images") {
            auto* list = need(dynamic_cast<TImageList*>(target));
            // "images" is recorded for two kinds of component, so the target's real type has to be
            // asked for here.
            if (auto* hot = dynamic_cast<THotSpeedButton*>(ref.Target)) hot->SetImages(list);
            if (auto* popup = dynamic_cast<TPopupMenu*>(ref.Target)) popup->SetImages(list);
        } else if (ref.Property == "dirList") {
            static_cast<TDriveComboBox*>(ref.Target)->SetDirList(need(dynamic_cast<TDirectoryListBox*>(target)));
        } else if (ref.Property == "fileList") {
            static_cast<TDirectoryListBox*>(ref.Target)->SetFileList(need(dynamic_cast<TFileListBox*>(target)));
        }
    }
}

// Ends the loading state also when a description fails halfway.
class LoadingScope {
public:
    LoadingScope() { TControl::BeginLoading(); }
    ~LoadingScope() { TControl::EndLoading(); }
    // A copy would call EndLoading a second time for a single BeginLoading.
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;
};

}  // namespace

namespace quarnet {

void LoadFormDescription(TForm& form, const std::string& jsonText, const FormLoadOptions& options) {
    // With exceptions switched off, a syntax error gives a discarded value instead of a parse
    // error, and is reported below in the same way as a text whose top level is not an object.
    const Json root = Json::parse(jsonText, nullptr, false);
    if (root.is_discarded() || !root.is_object()) throw EReadError("Form description is not valid JSON");
    int designPpi = 96;
    if (root.contains("pixelsPerInch")) {
        const Json& ppi = root["pixelsPerInch"];
        // The lower limit also keeps zero out of the divisor in Pixels.
        if (!ppi.is_number_integer() || ppi.get<long long>() < 1 || ppi.get<long long>() > 10000)
            throw EReadError("Error reading form description, form: pixelsPerInch needs a positive number");
        designPpi = ppi.get<int>();
    }
    // A form already scaled by an earlier description takes this one's
    // pixels at its own resolution, so a layered window is scaled once.
    Loader loader(form, designPpi, form.PixelsPerInch());
    {
        // The inner block ends the loading state before Loaded and ScaleBy run. When an entry
        // fails, the state ends as well, but Loaded is not called.
        LoadingScope loading;
        loader.ApplyForm(root);
        loader.ResolveReferences();
    }
    form.Loaded();
    const int screenPpi = Screen->PixelsPerInch();
    // A form at 96 on a screen of 144 grows by half, and 144 is then recorded as its resolution. A
    // second description written for 96 is converted while it is read, 100 to 150, and this
    // condition no longer holds, so nothing is scaled twice.
    if (options.ScaleToScreen && form.PixelsPerInch() != screenPpi) {
        form.ScaleBy(screenPpi, form.PixelsPerInch());
        form.SetPixelsPerInch(screenPpi);
    }
}

void LoadFormDescriptionFile(TForm& form, const std::string& path, const FormLoadOptions& options) {
    // Binary mode hands the bytes to the parser unchanged on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EReadError("Cannot open form description " + path);
    std::stringstream text;
    // An empty file gives an empty text, which then fails as invalid JSON.
    text << in.rdbuf();
    LoadFormDescription(form, text.str(), options);
}

void LoadFormResource(TForm& form, const std::string& name, const FormLoadOptions& options) {
    LoadFormDescription(form, ReadResource(name), options);
}

void RegisterComponentKind(const std::string& kind, std::function<TComponent*(TComponent* owner)> make) {
    // An empty function is ignored, because ApplyEntry calls what it finds without a check. A kind
    // that is already known, built-in ones included, is replaced for the loads that follow.
    if (make) Kinds()[kind] = std::move(make);
}

}  // namespace quarnet
