// Form descriptions: the layout of a form kept as data (JSON) instead of in
// code. LoadFormDescription applies one description to a form: form
// properties first, then the components in order. An entry whose name the
// form already holds changes that component (so a derived window applies
// the frame's description first and then its own, which adds controls and
// changes inherited ones); any other entry creates a component of its kind,
// owned by the form, placed on the enclosing entry's control (or the form).
// References to other components (associate, images, dirList, fileList,
// popupMenu) are resolved after all entries exist.
//
// Format:
//   {
//     "class": "TfrmVexelTemplate",         // informative
//     "caption": "Thumbnails", "clientWidth": 292, "clientHeight": 426,
//     "borderStyle": "bsSingle", "color": "#FFFFFF", "pixelsPerInch": 96,
//     "keyPreview": true, "popupMenu": "PopupMenu1",
//     "font": { "name": "Tahoma", "height": 11, "bold": false, "color": "clWindowText" },
//     "components": [
//       { "kind": "TPanel", "name": "Panel2", "left": 16, "top": 120, "width": 257,
//         "height": 89, "anchors": ["akLeft", "akTop", "akRight", "akBottom"],
//         "bevelOuter": "bvNone",
//         "components": [ { "kind": "TDirectoryListBox", "name": "DirectoryListBox1",
//                           "align": "alClient", "fileList": "FileListBox1" } ] },
//       { "kind": "TPopupMenu", "name": "PopupMenu1", "images": "ImageList1",
//         "items": [ { "name": "Fensterwechseln1", "caption": "Fenster wechseln",
//                      "shortCut": "F12" } ] }
//     ]
//   }
//
// Kinds: TLabel, TStaticText, TEdit, TMemo, TCheckBox, TPanel, TSplitter,
// TUpDown, TImage, TSpeedButton, THotSpeedButton, TPopupMenu, TMenuItem,
// TImageList, TDriveComboBox, TDirectoryListBox, TFileListBox, and kinds
// added with RegisterComponentKind.
// Properties of every control: left, top, width, height, caption, text (same
// value), hint, showHint, parentShowHint, visible, enabled, tag, helpContext,
// cursor ("crHandPoint", ...), color, font, anchors, align, tabStop.
// By kind: alignment ("taCenter"/"taLeftJustify"/"taRightJustify", for check
// boxes "taLeftJustify" = text left of the box), autoSize, transparent,
// readOnly, scrollBars ("ssVertical", ...), wordWrap, lines (array of
// strings), checked, min, max, position, increment, wrap, associate (edit
// name), stretch, proportional, center, flat, default (Enter presses it), images, imageIndex,
// hotImageIndex, bevelOuter, bevelInner, minSize, mask, fileList, dirList,
// picture (an image resource, Resources.h, its kind by extension as
// TPicture picks it), and for image lists width, height, images (array of
// image resources; an image holding several side by side is cut into
// Width-wide pieces).
// Menu items: name, caption, shortCut ("F12"), enabled, visible, checked,
// imageIndex, hint, items (sub-items).
// Colours: "#RRGGBB", a number (0x00BBGGRR as the class library stores it),
// or a name (clWhite, clBlack, clBtnFace, clWindow, clWindowText).
//
// Design resolution: after applying, when the description's pixelsPerInch
// (96 when not given) differs from the screen's, the form is scaled by
// screen / design, as the class library enlarges a form it loads on a
// bigger screen; the form's PixelsPerInch becomes the screen's. Pass
// scaleToScreen = false to keep design pixels.
//
// Errors: EReadError naming the entry and the reason (unknown kind, unknown
// property, wrong value type, bad reference, a name used twice, a kind
// change of an existing component).
#pragma once

#include <functional>
#include <string>

#include "platform/widgets/Form.h"

namespace quarnet {

struct FormLoadOptions {
    bool ScaleToScreen = true;
};

void LoadFormDescription(TForm& form, const std::string& jsonText, const FormLoadOptions& options = {});
// Reads the file first; EReadError "Cannot open form description NAME".
void LoadFormDescriptionFile(TForm& form, const std::string& path, const FormLoadOptions& options = {});

// Applies a description built into the library ("forms/FormQuarnet.json",
// Resources.h); EReadError when there is none.
void LoadFormResource(TForm& form, const std::string& name, const FormLoadOptions& options = {});

// Adds a kind for descriptions: make(owner) returns a new component owned by
// owner.
void RegisterComponentKind(const std::string& kind, std::function<TComponent*(TComponent* owner)> make);

}  // namespace quarnet
