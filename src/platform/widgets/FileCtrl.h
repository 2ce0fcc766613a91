// Drive box, folder list and file list over the real file system.
//
// Linked as the class library links them:
//   drive->SetDirList(dirs);    // choosing a drive moves the folder list there
//   dirs->SetFileList(files);   // every folder change refreshes the file list
//
// TDriveComboBox lists the roots that make sense here: "/", the home folder
// and the mount points of real file systems (from /proc/self/mounts, pseudo
// file systems such as proc, sysfs, cgroup, tmpfs under /run left out), each
// once, "/" first, then home, then the mounts in name order.
//
// TDirectoryListBox starts at the process's current directory. Every change
// of its folder (SetDirectory, OpenItem, a drive change) makes the new folder
// the process's current directory (chdir), refreshes the linked file list
// and then raises OnChange. Directory() is the full path without a trailing
// '/' (except "/"). A folder that cannot be entered raises EInOutError
// carrying errno; the list stays where it was. Items: the path from "/" down
// to the current folder, one entry per level, then the current folder's
// sub-folders (hidden ones, names starting with '.', left out), sorted
// without regard to case; ItemIndex is the current folder's entry.
//
// TFileListBox lists the ordinary files of its folder that match Mask
// ("*.*" = every file, also names without a dot; several patterns separated
// by ';', ASCII case ignored). Folders, hidden files (names starting with '.')
// and special files are left out; a symbolic link to an ordinary file
// counts as the file. Items are bare names sorted without regard to case
// (byte order breaks ties). Update() reads the folder again.
#pragma once

#include <string>

#include "platform/widgets/StdCtrls.h"

// A control with a list of text items and a selected index (-1: none).
class TCustomListBox : public TControl {
public:
    explicit TCustomListBox(TComponent* owner);
    std::string ClassName() const override { return "TCustomListBox"; }
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    int Count() const { return items_.Count(); }
    int ItemIndex() const { return itemIndex_; }
    // -1 or an index into Items; others are ignored.
    virtual void SetItemIndex(int index);
    // The selected item's text, "" when none is selected.
    std::string Text() const override;

protected:
    TStrings items_;
    int itemIndex_ = -1;
};

class TFileListBox;
class TDirectoryListBox;

class TDriveComboBox : public TCustomListBox {
public:
    explicit TDriveComboBox(TComponent* owner);
    ~TDriveComboBox() override;
    std::string ClassName() const override { return "TDriveComboBox"; }
    // The selected root (full path).
    std::string Drive() const { return Text(); }
    // Selects the root and moves the folder list there; a root not in the
    // list is added (so a folder list's own move can show its root).
    void SetDrive(const std::string& root);
    // The listed root that holds path (the longest matching one).
    std::string RootOf(const std::string& path) const;
    void SetItemIndex(int index) override;
    TDirectoryListBox* DirList() const { return dirList_; }
    void SetDirList(TDirectoryListBox* list);
    // Reads the roots again.
    void Update();
    TNotifyEvent OnChange;

private:
    friend class TDirectoryListBox;
    void FollowDirectory(const std::string& directory);
    TDirectoryListBox* dirList_ = nullptr;
    bool following_ = false;
};

class TDirectoryListBox : public TCustomListBox {
public:
    explicit TDirectoryListBox(TComponent* owner);
    ~TDirectoryListBox() override;
    std::string ClassName() const override { return "TDirectoryListBox"; }
    const std::string& Directory() const { return directory_; }
    // Relative paths are taken from the current folder; "." and ".." and
    // symbolic links are resolved.
    void SetDirectory(const std::string& path);
    // The full path of item index (an ancestor, the folder itself or a
    // sub-folder); "" out of range.
    std::string GetItemPath(int index) const;
    // Moves to item index (a user's double click).
    void OpenItem(int index);
    void SetItemIndex(int index) override;
    TFileListBox* FileList() const { return fileList_; }
    void SetFileList(TFileListBox* list);
    TDriveComboBox* DriveCombo() const { return drive_; }
    // Reads the folder's sub-folders again.
    void Update();
    TNotifyEvent OnChange;

private:
    friend class TDriveComboBox;
    friend class TFileListBox;
    void Rebuild();
    std::string directory_;
    size_t ancestorCount_ = 0;  // items 0..ancestorCount_-1 are the path
    TFileListBox* fileList_ = nullptr;
    TDriveComboBox* drive_ = nullptr;
};

class TFileListBox : public TCustomListBox {
public:
    explicit TFileListBox(TComponent* owner);
    ~TFileListBox() override;
    std::string ClassName() const override { return "TFileListBox"; }
    const std::string& Directory() const { return directory_; }
    // Starts at the current folder; no chdir here (the folder list does it).
    void SetDirectory(const std::string& path);
    const std::string& Mask() const { return mask_; }
    void SetMask(const std::string& mask);
    // Reads the folder again.
    void Update();
    // The full path of the selected file, "" when none is selected.
    std::string FileName() const;
    TDirectoryListBox* DirList() const { return dirList_; }
    TNotifyEvent OnChange;

private:
    friend class TDirectoryListBox;
    std::string directory_;
    std::string mask_ = "*.*";
    TDirectoryListBox* dirList_ = nullptr;
};

namespace quarnet {
// True when the name matches one of the ';'-separated patterns of mask
// ('*', '?', ASCII case ignored; "*.*" and "*" match every name).
bool MatchesFileMask(const std::string& name, const std::string& mask);
}  // namespace quarnet
