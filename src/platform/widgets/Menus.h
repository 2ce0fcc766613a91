// Popup menus with items and shortcut keys.
//
//   auto* menu = new TPopupMenu(form);
//   auto* item = new TMenuItem(form);      // owned by the form, so FindComponent finds it
//   item->SetName("Fensterwechseln1");
//   item->SetCaption("Fenster wechseln");
//   item->SetShortCut(TextToShortCut("F12"));
//   menu->Items().Add(item);
//   form->SetPopupMenu(menu);              // F12 on the form now clicks the item
//
// Menus and items are components, not controls: disabling a form's controls
// leaves them alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/widgets/Controls.h"

class TImageList;

// Virtual key in the low byte, scShift/scCtrl/scAlt above (the class
// library's TShortCut); 0 is none.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

TShortCut ShortCut(WORD key, TShiftState shift);
// "F12", "Ctrl+S", "Shift+Ctrl+F1", "Del", "Enter", letters and digits;
// 0 for text it does not know.
TShortCut TextToShortCut(const std::string& text);
std::string ShortCutToText(TShortCut shortCut);

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;  // leaves its parent item
    std::string ClassName() const override { return "TMenuItem"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c) { caption_ = c; }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut s) { shortCut_ = s; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) { imageIndex_ = v; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& h) { hint_ = h; }

    // Sub-items (not owned: their owner deletes them).
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return parent_; }
    // This item or a sub-item, enabled and visible, with the shortcut.
    TMenuItem* FindShortCut(TShortCut shortCut);

    // Raises OnClick when enabled; returns whether it did.
    bool Click();
    TNotifyEvent OnClick;

private:
    std::string caption_;
    TShortCut shortCut_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    int imageIndex_ = -1;
    std::string hint_;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    std::string ClassName() const override { return "TPopupMenu"; }
    // The root item; its sub-items are the menu's entries.
    TMenuItem& Items() { return *root_; }
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images) { images_ = images; }
    // Clicks the enabled item with that shortcut; returns whether one was found.
    bool IsShortCut(WORD key, TShiftState shift);
    // Headless: records where it would pop up and raises OnPopup.
    void Popup(int x, int y);
    int PopupCount() const { return popupCount_; }
    TNotifyEvent OnPopup;

private:
    TMenuItem* root_;
    TImageList* images_ = nullptr;
    int popupCount_ = 0;
};
