#include "platform/AsciiCase.h"
#include "platform/system/RegistryStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;
constexpr const char* CurrentUser = "HKEY_CURRENT_USER";

std::string& FileOverride() {
    static std::string path;
    return path;
}

std::function<void()>& MidWriteHook() {
    static std::function<void()> hook;
    return hook;
}

void ReportOnStandardError(const std::string& message) { std::cerr << "quarnet: " << message << "\n"; }

std::function<void(const std::string&)>& Reporter() {
    static std::function<void(const std::string&)> reporter = ReportOnStandardError;
    return reporter;
}

// One report per file state: a file that stays unreadable would otherwise
// be reported at every access.
void ReportOnce(const std::string& path, const struct stat& st, const std::string& message) {
    static std::string last;
    const std::string state = path + '\n' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
                              std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
    if (state == last) return;
    last = state;
    if (Reporter()) Reporter()(message);
}

using quarnet::SameTextAscii;
using quarnet::StartsWithTextAscii;

using Members = std::vector<std::pair<const std::string, Json>>;

// Where names stand in a list of (name, value) pairs: a flat table (open
// addressing) of the place and length of each name, with its hash, so that
// a registry of many keys costs no allocation per key. A name is the first
// Length characters of the name at Place, compared exactly or, with
// IgnoreCase, without regard to ASCII case.
template <bool IgnoreCase>
class NameIndex {
public:
    struct Entry {
        std::uint32_t Place = 0;  // place + 1; 0 for a free slot
        std::uint32_t Length = 0;
        std::uint32_t Hash = 0;
    };

    bool Empty() const { return count_ == 0; }
    void Clear() {
        slots_.clear();
        count_ = 0;
    }
    void Reserve(std::size_t names) {
        std::size_t size = 64;
        while (size < 2 * names) size *= 2;
        if (size > slots_.size()) Grow(size);
    }

    // The entry of name, or null.
    template <class List>
    const Entry* Find(const List& list, std::string_view name) const {
        if (slots_.empty()) return nullptr;
        const std::uint32_t hash = Hash(name);
        for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Entry& entry = slots_[i];
            if (entry.Place == 0) return nullptr;
            if (Matches(list, entry, hash, name)) return &entry;
        }
    }

    // Adds the first length characters of the name at place unless that
    // name is there already; returns the entry that was there, or null.
    template <class List>
    const Entry* Insert(const List& list, std::size_t place, std::size_t length) {
        if (2 * (count_ + 1) > slots_.size()) Grow(slots_.size() < 64 ? 64 : 2 * slots_.size());
        const std::string_view name = std::string_view(list[place].first).substr(0, length);
        const std::uint32_t hash = Hash(name);
        std::size_t i = hash & (slots_.size() - 1);
        for (; slots_[i].Place != 0; i = (i + 1) & (slots_.size() - 1))
            if (Matches(list, slots_[i], hash, name)) return &slots_[i];
        slots_[i] = Entry{static_cast<std::uint32_t>(place + 1), static_cast<std::uint32_t>(length), hash};
        ++count_;
        return nullptr;
    }

private:
    static char Fold(char c) { return IgnoreCase ? quarnet::LowerAscii(c) : c; }
    static std::uint32_t Hash(std::string_view text) {
        std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
        for (char c : text) hash = (hash ^ static_cast<unsigned char>(Fold(c))) * 1099511628211ull;
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }
    template <class List>
    static bool Matches(const List& list, const Entry& entry, std::uint32_t hash, std::string_view name) {
        if (entry.Hash != hash || entry.Length != name.size()) return false;
        const std::string_view stored = std::string_view(list[entry.Place - 1].first).substr(0, entry.Length);
        for (std::size_t i = 0; i < name.size(); ++i)
            if (Fold(stored[i]) != Fold(name[i])) return false;
        return true;
    }
    void Grow(std::size_t size) {
        std::vector<Entry> old = std::move(slots_);
        slots_.assign(size, Entry{});
        for (const Entry& entry : old) {
            if (entry.Place == 0) continue;
            std::size_t i = entry.Hash & (size - 1);
            while (slots_[i].Place != 0) i = (i + 1) & (size - 1);
            slots_[i] = entry;
        }
    }

    std::vector<Entry> slots_;
    std::size_t count_ = 0;
};

// Builds the JSON a text holds, as Json::parse does (a repeated name keeps
// its first place and its last value), but without the ordered object's
// linear search for every new name, which made reading a registry of many
// keys quadratic. An object's members gather in a list of their own (whose
// names move when it grows, where the object's own would be copied) and
// go into the object when it closes; large objects find repeated names
// through a NameIndex.
// The check sees a throw in the JSON library's noexcept default constructor (any class holding a Json).
// NOLINTNEXTLINE(bugprone-exception-escape)
class Builder : public nlohmann::json_sax<Json> {
public:
    Json Root;

    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool value) override { return Put(Json(value)); }
    bool number_integer(number_integer_t value) override { return Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Put(Json(value)); }
    bool string(string_t& value) override { return Put(Json(std::move(value))); }
    bool binary(binary_t& value) override { return Put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override {
        Json* node = Place(Json::object());
        frames_.emplace_back();
        frames_.back().Node = node;
        return true;
    }
    bool key(string_t& name) override {
        Frame& frame = frames_.back();
        auto& members = frame.Members;
        constexpr std::size_t Hashed = 16;
        if (members.size() >= Hashed && frame.Names.Empty())
            for (std::size_t i = 0; i < members.size(); ++i) frame.Names.Insert(members, i, members[i].first.size());
        std::size_t found = members.size();
        if (!frame.Names.Empty()) {
            members.emplace_back(std::move(name), nullptr);
            if (const auto* entry = frame.Names.Insert(members, found, members[found].first.size())) {
                members.pop_back();
                found = entry->Place - 1;
            }
        } else {
            for (std::size_t i = 0; i < members.size() && found == members.size(); ++i)
                if (members[i].first == name) found = i;
            if (found == members.size()) members.emplace_back(std::move(name), nullptr);
        }
        slot_ = &members[found].second;
        return true;
    }
    bool end_object() override {
        Frame& frame = frames_.back();
        auto& object = static_cast<ObjectMembers&>(frame.Node->get_ref<Json::object_t&>());
        object.reserve(frame.Members.size());
        for (auto& [name, value] : frame.Members) object.emplace_back(std::move(name), std::move(value));
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        Json* node = Place(Json::array());
        frames_.emplace_back();
        frames_.back().Node = node;
        return true;
    }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    using ObjectMembers = std::vector<std::pair<const std::string, Json>>;
    struct Frame {
        Json* Node = nullptr;
        std::vector<std::pair<std::string, Json>> Members;  // of an object
        NameIndex<false> Names;
    };
    // Where a value goes: the root, the end of the open array, or the slot
    // of the last name read. An open container's place never moves: its
    // parent takes nothing new until it is closed.
    Json* Place(Json value) {
        if (frames_.empty()) {
            Root = std::move(value);
            return &Root;
        }
        Json& node = *frames_.back().Node;
        if (node.is_array()) {
            node.push_back(std::move(value));
            return &node.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    bool Put(Json value) {
        Place(std::move(value));
        return true;
    }
    std::vector<Frame> frames_;
    Json* slot_ = nullptr;
};

// Why the text is no registry, or "" when it is one: a JSON object whose
// HKEY_CURRENT_USER, when there, maps key paths to objects of values.
std::string ShapeFault(const std::string& text, Json& root) {
    if (text.empty()) return "the file is empty";
    Builder builder;
    if (!Json::sax_parse(text, &builder)) return "the file is not complete JSON";
    root = std::move(builder.Root);
    if (!root.is_object()) return "the file is not a JSON object";
    if (!root.contains(CurrentUser)) return "";
    if (!root[CurrentUser].is_object()) return std::string(CurrentUser) + " is not a JSON object";
    for (const auto& [name, value] : root[CurrentUser].items())
        if (!value.is_object()) return "the key \"" + name + "\" is not a JSON object";
    return "";
}

// The file as last read or written by this process, with an index of its
// key paths (keys compare without regard to case), so that an access costs
// a look at the file's identity and times, not a parse. The identity, size
// and times tell a file another process replaced or changed; a file changed
// so shortly before it was read that its times cannot tell a later change
// is compared byte for byte with what was read, as long as that holds.
struct Cache {
    bool Valid = false;
    std::string Path;
    dev_t Device = 0;
    ino_t Node = 0;
    off_t Size = 0;
    timespec Modified{}, Changed{};
    timespec Read{};  // when the bytes were last seen to be the file's
    std::string Text;
    Json Root = Json::object();
    // The key paths of HKEY_CURRENT_USER, and their parent paths (each
    // as spelled in the first key below it).
    NameIndex<true> Keys;
    NameIndex<true> Parents;
};

// Never destroyed: freeing a large registry piece by piece would only make
// the process's exit slower.
Cache& TheCache() {
    static Cache& cache = *new Cache;
    return cache;
}

std::recursive_mutex& CacheLock() {
    static std::recursive_mutex lock;
    return lock;
}

timespec Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// A file changed this close to its read may change again unseen: file
// systems keep times in coarse steps. The change time is the one no
// program can set (it is never before the modification time).
bool Settled(const timespec& changed, const timespec& read) {
    constexpr long Margin = 2;
    return changed.tv_sec + Margin < read.tv_sec;
}

Members& KeyMembers(Cache& cache);

// Adds the key at place to the index; the first spelling of a path or a
// parent stays.
void IndexKey(Cache& cache, std::size_t place) {
    const Members& members = KeyMembers(cache);
    const std::string& name = members[place].first;
    for (std::size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', slash + 1))
        if (slash > 0) cache.Parents.Insert(members, place, slash);
    cache.Keys.Insert(members, place, name.size());
}

void IndexKeys(Cache& cache) {
    cache.Keys.Clear();
    cache.Parents.Clear();
    if (!cache.Root.contains(CurrentUser)) return;
    const std::size_t count = cache.Root[CurrentUser].size();
    cache.Keys.Reserve(count);
    for (std::size_t place = 0; place < count; ++place) IndexKey(cache, place);
}

void Forget(Cache& cache) {
    cache.Valid = false;
    cache.Text.clear();
    cache.Root = Json::object();
    cache.Keys.Clear();
    cache.Parents.Clear();
}

void Remember(Cache& cache, const std::string& path, const struct stat& st, std::string text, const timespec& read) {
    cache.Valid = true;
    cache.Path = path;
    cache.Device = st.st_dev;
    cache.Node = st.st_ino;
    cache.Size = st.st_size;
    cache.Modified = st.st_mtim;
    cache.Changed = st.st_ctim;
    cache.Read = read;
    cache.Text = std::move(text);
}

bool SameState(const Cache& cache, const std::string& path, const struct stat& st) {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return cache.Valid && cache.Path == path && cache.Device == st.st_dev && cache.Node == st.st_ino &&
           cache.Size == st.st_size && same(cache.Modified, st.st_mtim) && same(cache.Changed, st.st_ctim);
}

// Larger files are no registry this layer wrote: damaged, set aside.
constexpr std::size_t MaxFileBytes = std::size_t{64} << 20;

// The name the registry's bytes are kept under: path, or where the
// symbolic links at path lead (the link stays; its target is rewritten).
std::string TargetOf(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t length = ::readlink(target.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return target;
        const std::string next(buffer.data(), static_cast<std::size_t>(length));
        const auto slash = target.find_last_of('/');
        target = next.front() == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    return target;
}

// The registry as the file holds it now (the cache, brought up to date);
// an empty registry when there is no file yet.
//
// A damaged file (empty, cut short, not JSON, of the wrong shape, too
// large) reads as an empty registry: it is reported once and renamed to
// PATH.broken, so its values are kept for a person and the next write
// starts a new file. A file that cannot be read, or a damaged one that
// cannot be moved aside, reads as empty too, but must never be replaced:
// *replaceable is false then.
Cache& LoadFile(const std::string& path, bool* replaceable = nullptr) {
    Cache& cache = TheCache();
    if (replaceable != nullptr) *replaceable = true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        Forget(cache);
        return cache;
    }
    struct stat st {};
    std::string text;
    bool readable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int error = fd < 0 ? errno : readable ? 0 : EISDIR;
    const timespec read = Now();
    if (readable && SameState(cache, path, st) && Settled(cache.Changed, cache.Read)) {
        ::close(fd);
        return cache;
    }
    if (readable) text.reserve(std::min(static_cast<std::size_t>(st.st_size), MaxFileBytes) + 1);
    for (char buffer[65536]; readable && text.size() <= MaxFileBytes;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno, readable = false;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) ::close(fd);
    if (!readable) {
        Forget(cache);
        const std::string reason = std::strerror(error);
        ReportOnce(path, st, "cannot read the registry file " + path + " (" + reason + "); its values are not used");
        if (replaceable != nullptr) *replaceable = false;
        return cache;
    }
    if (cache.Valid && cache.Path == path && text == cache.Text) {
        Remember(cache, path, st, std::move(text), read);
        return cache;
    }
    Forget(cache);
    Json root;
    const std::string fault = text.size() > MaxFileBytes
                                  ? "the file is larger than " + std::to_string(MaxFileBytes >> 20) + " MB"
                                  : ShapeFault(text, root);
    if (fault.empty()) {
        cache.Root = std::move(root);
        IndexKeys(cache);
        Remember(cache, path, st, std::move(text), read);
        return cache;
    }
    // Moved aside only while the name still holds the file that was read;
    // another process may have put a sound one there meanwhile.
    const std::string broken = path + ".broken";
    struct stat now {};
    const bool same = ::stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
    if (!same) return LoadFile(path, replaceable);
    if (::rename(path.c_str(), broken.c_str()) == 0) {
        if (Reporter())
            Reporter()("the registry file " + path + " is damaged (" + fault + "); it is kept as " + broken +
                       " and the registry starts empty");
        return cache;
    }
    const std::string reason = std::strerror(errno);
    ReportOnce(path, st,
               "the registry file " + path + " is damaged (" + fault + ") and cannot be kept aside as " + broken +
                   " (" + reason + "); its values are not used");
    if (replaceable != nullptr) *replaceable = false;
    return cache;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// New content goes to a temporary file beside the old one, reaches the disk,
// and only then replaces the old file in one rename: a crash at any moment
// leaves either the old or the new registry whole.
// Temporary files of writers that were killed before their rename: the
// process named in the name is gone.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& base) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const std::string stem = base + ".tmp-";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string digits = name.substr(stem.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid == ::getpid() || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink((folder / name).c_str());
    }
    ::closedir(dir);
}

// Writes the cache's registry to path; the cache then knows the new file.
// The file keeps its permission bits (and, where allowed, its owner); a new
// one gets those the umask leaves.
bool SaveFile(const std::string& path, Cache& cache) {
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    RemoveStaleTemporaries(folder, std::filesystem::path(path).filename().string());
    std::string text = cache.Root.dump(2) + "\n";
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Forget(cache);
        return false;
    }
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)!::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    bool ok = true;
    try {
        const size_t half = text.size() / 2;
        ok = WriteAll(fd, text.data(), half);
        if (ok && MidWriteHook()) MidWriteHook()();
        ok = ok && WriteAll(fd, text.data() + half, text.size() - half);
        ok = ok && ::fsync(fd) == 0;
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        Forget(cache);
        throw;
    }
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    struct stat now {};
    const bool known = ok && ::fstat(fd, &now) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        Forget(cache);
        return false;
    }
    // The rename itself is made durable by syncing the folder.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (known)
        Remember(cache, path, now, std::move(text), Now());
    else
        Forget(cache);
    return true;
}

Json& Keys(Json& root) {
    if (!root.contains(CurrentUser)) root[CurrentUser] = Json::object();
    return root[CurrentUser];
}

Members& KeyMembers(Cache& cache) { return static_cast<Members&>(Keys(cache.Root).get_ref<Json::object_t&>()); }

// The stored spelling of a key path, or "" when there is no such key.
// Sub-keys imply their parents, as in the system's registry.
std::string FindKey(Cache& cache, const std::string& path) {
    if (path.empty() || !cache.Root.contains(CurrentUser)) return "";
    const Members& members = KeyMembers(cache);
    if (const auto* key = cache.Keys.Find(members, path)) return members[key->Place - 1].first;
    if (const auto* parent = cache.Parents.Find(members, path))
        return members[parent->Place - 1].first.substr(0, parent->Length);
    return "";
}

// The values of a stored key, or null when it exists only through its
// sub-keys (or not at all).
Json* KeyValues(Cache& cache, const std::string& path) {
    if (path.empty() || !cache.Root.contains(CurrentUser)) return nullptr;
    Members& members = KeyMembers(cache);
    const auto* key = cache.Keys.Find(members, path);
    return key == nullptr ? nullptr : &members[key->Place - 1].second;
}

// A new key, at the end (path is none of the stored ones).
Json& AddKey(Cache& cache, const std::string& path) {
    Members& members = KeyMembers(cache);
    members.emplace_back(path, Json::object());
    IndexKey(cache, members.size() - 1);
    return members.back().second;
}

// The stored spelling of a value name in a key, or "".
std::string FindValue(const Json& key, const std::string& name) {
    for (const auto& [stored, value] : key.items())
        if (SameTextAscii(stored, name)) return stored;
    return "";
}

TRegDataType TypeOf(const Json& value) {
    if (value.is_string()) return rdString;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 0xFFFFFFFFull ? rdInteger : rdUnknown;
        const auto number = value.get<std::int64_t>();
        return number >= std::numeric_limits<std::int32_t>::min() && number <= 0xFFFFFFFFll ? rdInteger : rdUnknown;
    }
    return rdUnknown;
}

}  // namespace

namespace quarnet {

std::string RegistryFilePath() {
    if (!FileOverride().empty()) return FileOverride();
    if (const char* env = std::getenv("QUARNET_REGISTRY"); env != nullptr && *env != '\0') return env;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = std::string(home) + "/.config";
    } else {
        config = ".config";
    }
    return config + "/quarnet/registry.json";
}

void SetRegistryFileOverride(const std::string& path) { FileOverride() = path; }

void SetRegistryReporter(std::function<void(const std::string&)> reporter) { Reporter() = std::move(reporter); }

namespace registry_testing {
void SetMidWriteHook(std::function<void()> hook) { MidWriteHook() = std::move(hook); }
}  // namespace registry_testing

}  // namespace quarnet

namespace quarnet::registrystore {
namespace {

// One access: the registry file's target, the cache brought up to date,
// all under the process's lock.
struct Access {
    std::lock_guard<std::recursive_mutex> Guard{CacheLock()};
    std::string File = TargetOf(quarnet::RegistryFilePath());
    bool Replaceable = true;
    Cache& Data = LoadFile(File, &Replaceable);
    bool Save() { return SaveFile(File, Data); }
};

// Only the current user's keys are kept in the file.
bool Kept(HKEY root) { return root == HKEY_CURRENT_USER; }

bool WriteValue(HKEY root, const std::string& path, const std::string& name, Json value) {
    if (!Kept(root)) return false;
    Access access;
    if (!access.Replaceable) return false;
    Json* key = KeyValues(access.Data, path);
    // Deleted meanwhile, or a parent only through its sub-keys: written again.
    if (key == nullptr) key = &AddKey(access.Data, path);
    if (!key->is_object()) *key = Json::object();
    std::string valueName = FindValue(*key, name);
    if (valueName.empty()) valueName = name;
    (*key)[valueName] = std::move(value);
    return access.Save();
}

}  // namespace

std::optional<std::string> OpenKey(HKEY root, const std::string& path, bool create) {
    if (!Kept(root)) return std::nullopt;
    Access access;
    std::string stored = FindKey(access.Data, path);
    if (stored.empty() && !path.empty()) {
        if (!create || !access.Replaceable) return std::nullopt;
        AddKey(access.Data, path);
        if (!access.Save()) return std::nullopt;
        stored = path;
    }
    return stored;
}

bool KeyExists(HKEY root, const std::string& path) {
    if (!Kept(root)) return false;
    Access access;
    return path.empty() || !FindKey(access.Data, path).empty();
}

bool DeleteKey(HKEY root, const std::string& path) {
    if (!Kept(root) || path.empty()) return false;
    Access access;
    if (!access.Replaceable || !access.Data.Root.contains(CurrentUser)) return false;
    Members& members = KeyMembers(access.Data);
    const auto gone = [&path](const Members::value_type& member) {
        return SameTextAscii(member.first, path) || StartsWithTextAscii(member.first, path + "\\");
    };
    // Kept in order without copying them into a new object one by one.
    Members kept;
    kept.reserve(members.size());
    for (auto& member : members)
        if (!gone(member)) kept.emplace_back(member.first, std::move(member.second));
    if (kept.size() == members.size()) return false;
    members.clear();
    for (auto& member : kept) members.emplace_back(member.first, std::move(member.second));
    IndexKeys(access.Data);
    return access.Save();
}

Value Read(HKEY root, const std::string& path, const std::string& name) {
    Value out;
    if (!Kept(root)) return out;
    Access access;
    // Deleted meanwhile, or a parent that exists only through its sub-keys.
    const Json* values = KeyValues(access.Data, path);
    if (values == nullptr || !values->is_object()) return out;
    const std::string stored = FindValue(*values, name);
    if (stored.empty()) return out;
    const Json& value = (*values)[stored];
    switch (TypeOf(value)) {
        case rdString:
            out.Kind = ValueKind::String;
            out.Text = value.get<std::string>();
            break;
        case rdInteger:
            out.Kind = ValueKind::Integer;
            out.Number = static_cast<std::uint32_t>(value.get<std::int64_t>());
            break;
        default: out.Kind = ValueKind::Other;
    }
    return out;
}

// Stored as the signed number it is, as the file has always held it.
bool WriteInteger(HKEY root, const std::string& path, const std::string& name, std::uint32_t value) {
    return WriteValue(root, path, name, Json(static_cast<std::int32_t>(value)));
}

bool WriteString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
    return WriteValue(root, path, name, Json(value));
}

bool DeleteValue(HKEY root, const std::string& path, const std::string& name) {
    if (!Kept(root)) return false;
    Access access;
    Json* key = access.Replaceable ? KeyValues(access.Data, path) : nullptr;
    if (key == nullptr || !key->is_object()) return false;
    const std::string valueName = FindValue(*key, name);
    if (valueName.empty()) return false;
    key->erase(valueName);
    return access.Save();
}

std::vector<std::string> ValueNames(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    if (!Kept(root)) return names;
    Access access;
    const Json* values = KeyValues(access.Data, path);
    if (values == nullptr || !values->is_object()) return names;
    for (const auto& [name, value] : values->items()) names.push_back(name);
    return names;
}

std::vector<std::string> KeyNames(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    if (!Kept(root)) return names;
    Access access;
    const Json& data = access.Data.Root;
    if (!data.contains(CurrentUser)) return names;
    const std::string prefix = path.empty() ? std::string() : path + "\\";
    for (const auto& [name, value] : data[CurrentUser].items()) {
        if (!StartsWithTextAscii(name, prefix) || name.size() == prefix.size()) continue;
        std::string rest = name.substr(prefix.size());
        rest = rest.substr(0, rest.find('\\'));
        bool seen = false;
        for (const auto& n : names) seen = seen || SameTextAscii(n, rest);
        if (!seen) names.push_back(rest);
    }
    return names;
}

}  // namespace quarnet::registrystore
