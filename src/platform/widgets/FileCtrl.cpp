/*
 * Browses drives, folders and files through three list controls that can be linked. A chosen drive
 * hands its root to the folder list, which resolves the path, makes it the process's current
 * folder, rebuilds its rows, moves the file list along and then tells the drive box which root it
 * now stands on. The links are raw pointers held at both ends, so relinking or destroying a
 * control clears the other end too. A folder that cannot be entered raises EInOutError before the
 * folder list has changed its own state.
 */
#include "platform/widgets/FileCtrl.h"

#include "platform/AsciiCase.h"
#include "platform/files/FileIO.h"
#include "platform/widgets/FileCtrlPlatform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// '*' and '?' only; brackets are ordinary characters in a file mask.
bool MatchPattern(const std::string& name, const std::string& pattern) {
    // star is the position of the last '*' seen and mark the place in name where the text it
    // covers ends. On a mismatch the '*' swallows one more character and matching resumes behind
    // it. "aab" against "*ab": the first 'a' matches, the second fails against 'b', so n goes back
    // to 1 and "ab" then fits. Only the latest '*' needs retrying.
    size_t n = 0, p = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || quarnet::LowerAscii(pattern[p]) == quarnet::LowerAscii(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

[[noreturn]] void ThrowFolderError(const std::string& path, int error) {
    // code starts as the raw error, and the text is fetched in its own statement so that the
    // exception is built with the final code.
    int code = error;
    const std::string why = quarnet::detail::FolderError(path, error, code);
    throw EInOutError("Cannot open folder " + path + ": " + why, code);
}

// A full, resolved folder path; relative paths start at base.
std::string ResolveFolder(const std::string& path, const std::string& base) {
    // Never a look-alike: a name the system's code page cannot hold and
    // that has no short form is refused.
    if (quarnet::detail::MarkedName(path))
        throw EInOutError("Cannot open folder " + path +
                              ": its name has characters this system's code page cannot show, and the drive "
                              "has no short name for it",
                          EINVAL);
    // An empty path means base itself. canonical needs an existing path and follows links, so the
    // result is absolute and two spellings of one folder compare equal in SetDirectory.
    fs::path p = quarnet::detail::TextPath(path.empty() ? base : path);
    if (p.is_relative()) p = quarnet::detail::TextPath(base) / p;
    std::error_code ec;
    fs::path resolved = fs::canonical(p, ec);
    if (ec) ThrowFolderError(path, ec.value());
    if (!fs::is_directory(resolved, ec)) ThrowFolderError(path, ENOTDIR);
    return quarnet::detail::PathText(resolved);
}

// The process's current folder. When it is gone (removed under the
// process), the user's home folder: the root of the file system would take
// a host's apply call straight into "/".
std::string CurrentFolder() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec) return quarnet::detail::PathText(cwd);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0' && fs::is_directory(home, ec))
        return home;
    return "/";
}

bool IsUnder(const std::string& path, const std::string& root) {
    // The general test below looks for a '/' after the root, which "/" already contains, so this
    // root has its own case.
    if (root == "/") return !path.empty() && path[0] == '/';
    // A drive root ("C:\\") ends with its separator.
    if (!root.empty() && (root.back() == '/' || root.back() == '\\')) return path.compare(0, root.size(), root) == 0;
    // The character after the root must be a separator: "/home/al" is not under "/home/a", though
    // the text begins the same.
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

}  // namespace

namespace quarnet {
bool MatchesFileMask(const std::string& name, const std::string& mask) {
    // Patterns are separated by ';' and any one match is enough. With "*.txt; *.md" the second
    // piece is trimmed to "*.md" before matching. An empty mask accepts every name, but a mask of
    // only blanks or semicolons accepts none, as blank pieces are skipped.
    std::stringstream patterns(mask.empty() ? std::string("*") : mask);
    std::string pattern;
    while (std::getline(patterns, pattern, ';')) {
        const size_t first = pattern.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        pattern = pattern.substr(first, pattern.find_last_not_of(' ') - first + 1);
        // "*.*" is taken as every file, including names without a dot, which MatchPattern would
        // refuse.
        if (pattern == "*.*" || pattern == "*" || MatchPattern(name, pattern)) return true;
    }
    return false;
}
}  // namespace quarnet

// --- TCustomListBox ---

TCustomListBox::TCustomListBox(TComponent* owner) : TControl(owner) {
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 145, 97);
}

void TCustomListBox::SetItemIndex(int index) {
    // -1 clears the selection; other values outside the list leave it as it was. The peer is told
    // either way, so it can show the index that was kept.
    if (index >= -1 && index < items_.Count()) itemIndex_ = index;
    NotifyPeer(quarnet::ControlPeer::Change::State);
}

std::string TCustomListBox::Text() const {
    return itemIndex_ >= 0 && itemIndex_ < items_.Count() ? items_[itemIndex_] : std::string();
}

// --- TDriveComboBox ---

TDriveComboBox::TDriveComboBox(TComponent* owner) : TCustomListBox(owner) {
    SetBounds(0, 0, 145, 19);
    Update();
}

TDriveComboBox::~TDriveComboBox() {
    if (dirList_ != nullptr) dirList_->drive_ = nullptr;
}

void TDriveComboBox::Update() {
    // The selection is carried over by name, because its index may differ in the new list. A
    // selected root that is gone leaves -1, and OnChange is not raised.
    const std::string selected = Drive();
    const std::vector<std::string> roots = quarnet::detail::DriveRoots();
    items_.Clear();
    for (const auto& root : roots)
        if (std::find(items_.Lines().begin(), items_.Lines().end(), root) == items_.Lines().end()) items_.Add(root);
    // RootOf searches items_, so the list must be filled before this call.
    const std::string want = selected.empty() ? RootOf(CurrentFolder()) : selected;
    itemIndex_ = -1;
    for (int i = 0; i < items_.Count(); ++i)
        if (items_[i] == want) itemIndex_ = i;
    NotifyPeer(quarnet::ControlPeer::Change::State);
}

std::string TDriveComboBox::RootOf(const std::string& path) const {
    // The longest root containing the path wins: with "/" and "/home/a" listed, "/home/a/x" gives
    // "/home/a". "/" is the answer when no listed root fits.
    std::string best = "/";
    for (const auto& root : items_.Lines())
        if (IsUnder(path, root) && root.size() > best.size()) best = root;
    return best;
}

void TDriveComboBox::SetDrive(const std::string& root) {
    int index = -1;
    for (int i = 0; i < items_.Count(); ++i)
        if (items_[i] == root) index = i;
    // A root missing from the list is appended, so a folder on a drive that was not offered can
    // still be shown.
    const bool added = index < 0;
    if (added) {
        items_.Add(root);
        index = items_.Count() - 1;
    }
    const bool changed = index != itemIndex_;
    const int previous = itemIndex_;
    // The index is set before the folder list is called, because that list calls back through
    // FollowDirectory. The nested SetDrive then finds the same root already selected and raises no
    // second OnChange.
    itemIndex_ = index;
    NotifyPeer(quarnet::ControlPeer::Change::State);
    // This runs even when the drive is unchanged, so choosing the current drive again returns to
    // its root.
    if (dirList_ != nullptr && !following_) {
        try {
            dirList_->SetDirectory(root);
        } catch (...) {
            // A drive that cannot be entered (not ready): the box goes back
            // to the drive the lists show.
            if (added) items_.Delete(index);
            itemIndex_ = previous;
            NotifyPeer(quarnet::ControlPeer::Change::State);
            throw;
        }
    }
    if (changed && OnChange) OnChange(this);
}

void TDriveComboBox::SetItemIndex(int index) {
    // Selecting a row enters the drive. Indexes outside the list, -1 included, are ignored.
    if (index >= 0 && index < items_.Count()) SetDrive(items_[index]);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
    // Each list has at most one drive box and each box one list, so both former partners are
    // released before the new link is made.
    if (dirList_ != nullptr) dirList_->drive_ = nullptr;
    dirList_ = list;
    if (list == nullptr) return;
    if (list->drive_ != nullptr && list->drive_ != this) list->drive_->dirList_ = nullptr;
    list->drive_ = this;
    FollowDirectory(list->Directory());
}

void TDriveComboBox::FollowDirectory(const std::string& directory) {
    // While the flag is set, SetDrive only moves the selection. Without it the folder list would
    // be sent from the folder just opened back to the drive's root.
    following_ = true;
    try {
        SetDrive(RootOf(directory));
    } catch (...) {
        // An OnChange handler may throw; a flag left set would cut later drive choices off from
        // the folder list.
        following_ = false;
        throw;
    }
    following_ = false;
}

// --- TDirectoryListBox ---

TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TCustomListBox(owner) {
    directory_ = CurrentFolder();
    Rebuild();
}

TDirectoryListBox::~TDirectoryListBox() {
    if (drive_ != nullptr) drive_->dirList_ = nullptr;
    if (fileList_ != nullptr) fileList_->dirList_ = nullptr;
}

void TDirectoryListBox::SetDirectory(const std::string& path) {
    // Relative paths start at the folder shown. Resolving and changing the current folder both
    // come before directory_ is assigned, so a failure in either leaves the list as it was.
    const std::string resolved = ResolveFolder(path, directory_);
    // The folder list keeps the process's current directory on the chosen
    // folder: the page's opener names the page relative to it.
    if (const int error = quarnet::files::ChangeCurrentFolder(resolved); error != 0) ThrowFolderError(resolved, error);
    const bool changed = resolved != directory_;
    directory_ = resolved;
    Rebuild();
    if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
    if (drive_ != nullptr) drive_->FollowDirectory(directory_);
    // Raised last, so a handler finds the linked file list and drive box already on the new
    // folder.
    if (changed && OnChange) OnChange(this);
}

void TDirectoryListBox::Rebuild() {
    items_.Clear();
    const fs::path dir = quarnet::detail::TextPath(directory_);
    // "/", or the drive's root ("C:\").
    items_.Add(quarnet::detail::PathText(dir.root_path()));
    for (const auto& part : dir.relative_path()) items_.Add(quarnet::detail::PathText(part));
    // The rows are the path from the root down, then the subfolders. For "/home/a" holding "b"
    // they are "/", "home", "a", "b": ancestorCount_ is 3 and row 2, the open folder, is selected.
    ancestorCount_ = static_cast<size_t>(items_.Count());
    std::vector<std::string> folders;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = quarnet::detail::EntryName(it->path());
        if (name.empty() || name[0] == '.') continue;
        // A separate error code, since the loop stops on ec: one entry whose type cannot be read
        // must not end the listing.
        std::error_code typeError;
        if (it->is_directory(typeError)) folders.push_back(name);
    }
    std::sort(folders.begin(), folders.end(), quarnet::CaselessNameLess);
    for (const auto& f : folders) items_.Add(f);
    itemIndex_ = static_cast<int>(ancestorCount_) - 1;
    NotifyPeer(quarnet::ControlPeer::Change::State);
}

std::string TDirectoryListBox::GetItemPath(int index) const {
    if (index < 0 || index >= items_.Count()) return "";
    const auto i = static_cast<size_t>(index);
    // Ancestor rows are joined from the root down, later rows are appended to directory_. In
    // "/home/a" with subfolder "b", row 1 gives "/home" and row 3 "/home/a/b".
    if (i < ancestorCount_) {
        fs::path p = quarnet::detail::TextPath(items_[0]);
        for (size_t k = 1; k <= i; ++k) p /= quarnet::detail::TextPath(items_[static_cast<int>(k)]);
        return quarnet::detail::PathText(p);
    }
    return quarnet::detail::PathText(quarnet::detail::TextPath(directory_) / quarnet::detail::TextPath(items_[index]));
}

void TDirectoryListBox::OpenItem(int index) {
    const std::string path = GetItemPath(index);
    // SetDirectory would take an empty path as the current folder and reload it, so a bad index
    // stops here.
    if (!path.empty()) SetDirectory(path);
}

void TDirectoryListBox::SetItemIndex(int index) {
    // Only moves the highlight; OpenItem enters the folder. Unlike the base class, -1 is refused.
    if (index >= 0 && index < items_.Count()) itemIndex_ = index;
    NotifyPeer(quarnet::ControlPeer::Change::State);
}

void TDirectoryListBox::SetFileList(TFileListBox* list) {
    if (fileList_ != nullptr) fileList_->dirList_ = nullptr;
    fileList_ = list;
    if (list == nullptr) return;
    if (list->dirList_ != nullptr && list->dirList_ != this) list->dirList_->fileList_ = nullptr;
    list->dirList_ = this;
    list->SetDirectory(directory_);
}

void TDirectoryListBox::Update() { Rebuild(); }

// --- TFileListBox ---

TFileListBox::TFileListBox(TComponent* owner) : TCustomListBox(owner) {
    directory_ = CurrentFolder();
    Update();
}

TFileListBox::~TFileListBox() {
    if (dirList_ != nullptr) dirList_->fileList_ = nullptr;
}

void TFileListBox::SetDirectory(const std::string& path) {
    // Relative paths start at the process's current folder, which this list reads but does not
    // change. If resolving throws, the old folder and rows stay.
    directory_ = ResolveFolder(path, CurrentFolder());
    Update();
}

void TFileListBox::SetMask(const std::string& mask) {
    mask_ = mask;
    Update();
}

void TFileListBox::Update() {
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path folder = quarnet::detail::TextPath(directory_);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = quarnet::detail::EntryName(it->path());
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;  // follows links to files
        if (quarnet::MatchesFileMask(name, mask_)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), quarnet::CaselessNameLess);
    items_.Clear();
    for (const auto& n : names) items_.Add(n);
    // The old index could now point at another file, so each refresh, a new mask included, drops
    // the selection.
    itemIndex_ = -1;
    NotifyPeer(quarnet::ControlPeer::Change::State);
}

std::string TFileListBox::FileName() const {
    const std::string name = Text();
    if (name.empty()) return "";
    return quarnet::detail::PathText(quarnet::detail::TextPath(directory_) / quarnet::detail::TextPath(name));
}
