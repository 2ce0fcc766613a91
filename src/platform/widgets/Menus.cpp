#include "platform/widgets/Menus.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cctype>

namespace {

struct KeyName {
    WORD Key;
    const char* Name;
};

constexpr KeyName KeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},   {VK_END, "End"},      {VK_HOME, "Home"},  {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},    {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

using quarnet::SameTextAscii;

}  // namespace

TShortCut ShortCut(WORD key, TShiftState shift) {
    // A larger key would spill into the modifier bits; 0 means no shortcut, and FindShortCut never
    // matches it.
    if (key > 0xFF) return 0;
    TShortCut result = key;
    if (shift & ssShift) result |= scShift;
    if (shift & ssCtrl) result |= scCtrl;
    if (shift & ssAlt) result |= scAlt;
    return result;
}

TShortCut TextToShortCut(const std::string& text) {
    TShortCut modifiers = 0;
    std::string rest = text;
    for (;;) {
        const auto plus = rest.find('+');
        if (plus == std::string::npos || plus + 1 == rest.size()) break;
        const std::string part = rest.substr(0, plus);
        if (SameTextAscii(part, "Shift"))
            modifiers |= scShift;
        else if (SameTextAscii(part, "Ctrl"))
            modifiers |= scCtrl;
        else if (SameTextAscii(part, "Alt"))
            modifiers |= scAlt;
        else
            return 0;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0])))
        return modifiers | static_cast<TShortCut>(static_cast<unsigned char>(quarnet::UpperAscii(rest[0])));
    if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f')) {
        const int n = std::atoi(rest.c_str() + 1);
        if (n >= 1 && n <= 24 && std::to_string(n) == rest.substr(1))
            return modifiers | static_cast<TShortCut>(VK_F1 + n - 1);
    }
    for (const auto& k : KeyNames)
        if (SameTextAscii(rest, k.Name)) return modifiers | k.Key;
    return 0;
}

std::string ShortCutToText(TShortCut shortCut) {
    const WORD key = shortCut & 0xFF;
    std::string name;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        name = std::string(1, static_cast<char>(key));
    } else if (key >= VK_F1 && key <= VK_F1 + 23) {
        // Appended: GCC 12 warns falsely (-Wrestrict) on "F" + a temporary.
        name = "F";
        name += std::to_string(key - VK_F1 + 1);
    } else {
        for (const auto& k : KeyNames)
            if (k.Key == key) name = k.Name;
    }
    // A key without a name gives empty text even with modifiers set, so a bare "Ctrl+" is never
    // returned.
    if (name.empty()) return "";
    std::string text;
    // The order is fixed here, while TextToShortCut takes the modifiers in any order:
    // "Ctrl+Shift+F1" comes back as "Shift+Ctrl+F1".
    if (shortCut & scShift) text += "Shift+";
    if (shortCut & scCtrl) text += "Ctrl+";
    if (shortCut & scAlt) text += "Alt+";
    return text + name;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    // Sub-items outlive this item, so their back pointers are cleared rather than left dangling.
    for (TMenuItem* item : items_) item->parent_ = nullptr;
    if (parent_ != nullptr) std::erase(parent_->items_, this);
}

void TMenuItem::Add(TMenuItem* item) {
    if (item == nullptr || item == this) return;
    // An item has one parent at a time. Adding it again to the same parent moves it to the end.
    if (item->parent_ != nullptr) item->parent_->Remove(item);
    item->parent_ = this;
    items_.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
    if (item == nullptr || item->parent_ != this) return;
    std::erase(items_, item);
    item->parent_ = nullptr;
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)];
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
    // A disabled or hidden item ends the search for its whole branch, so its sub-items cannot be
    // reached by shortcut either.
    if (shortCut == 0 || !enabled_ || !visible_) return nullptr;
    if (shortCut_ == shortCut) return this;
    // Depth first in the order of adding: with duplicate shortcuts the first one found wins.
    for (TMenuItem* item : items_)
        if (TMenuItem* found = item->FindShortCut(shortCut); found != nullptr) return found;
    return nullptr;
}

bool TMenuItem::Click() {
    if (!enabled_) return false;
    if (OnClick) OnClick(this);
    return true;
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), root_(new TMenuItem(nullptr)) {}

TPopupMenu::~TPopupMenu() { delete root_; }

bool TPopupMenu::IsShortCut(WORD key, TShiftState shift) {
    TMenuItem* item = root_->FindShortCut(ShortCut(key, shift));
    // The root is only a container, so a shortcut set on it counts as not found.
    if (item == nullptr || item == root_) return false;
    item->Click();
    return true;
}

void TPopupMenu::Popup(int /*x*/, int /*y*/) {
    ++popupCount_;
    if (OnPopup) OnPopup(this);
}
