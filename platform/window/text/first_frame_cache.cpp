#include "platform/window/text/first_frame_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/file_descriptor.h"

extern char** environ;

namespace tixing::platform::window {
namespace {

constexpr std::string_view magic = "tixing glyphs 1\n";
// A panel's glyphs take a few kilobytes; anything much larger is no file of ours, and is never read
// into memory.
constexpr off_t maxFileSize = 1 << 20;
constexpr std::size_t checksumSize = 8;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string absoluteOr(const char* name, const std::string& fallback) {
    std::string value = environment(name);
    return value.starts_with('/') ? value : fallback;
}

std::optional<std::filesystem::path> cacheDirectory() {
    const std::string home = absoluteOr("HOME", "");
    const std::string cache = absoluteOr("XDG_CACHE_HOME", home.empty() ? "" : home + "/.cache");
    if (cache.empty()) return std::nullopt;
    return std::filesystem::path(cache) / "tixing";
}

// What a stat tells of a change: a file replaced, resized or touched, or a directory that gained or
// lost an entry.
void addStat(std::string& key, const std::string& path) {
    struct stat status {};
    key += path;
    if (stat(path.c_str(), &status) == 0) {
        key += ' ' + std::to_string(status.st_dev) + ' ' + std::to_string(status.st_ino) + ' ' +
               std::to_string(status.st_size) + ' ' + std::to_string(status.st_mtim.tv_sec) + '.' +
               std::to_string(status.st_mtim.tv_nsec);
    } else {
        key += " -";
    }
    key += '\n';
}

// A font directory and those right inside it, where font packages put their files.
void addFontDirectory(std::string& key, const std::string& path) {
    addStat(key, path);
    DIR* directory = opendir(path.c_str());
    if (!directory) return;
    std::vector<std::string> children;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            children.push_back(path + '/' + name);
        }
    }
    closedir(directory);
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) addStat(key, child);
}

// Everything outside the window that changes how its glyphs look.
std::string environmentKey() {
    std::string key;
    addStat(key, "/proc/self/exe");  // this build of the program
    std::vector<std::string> locale;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry = *variable;
        if (entry.starts_with("LC_")) locale.emplace_back(entry);
    }
    std::sort(locale.begin(), locale.end());
    for (const std::string& entry : locale) key += entry + '\n';
    for (const char* name : {"LANG", "LANGUAGE", "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        key += std::string(name) + '=' + environment(name) + '\n';
    }
    const std::string home = absoluteOr("HOME", "");
    const std::string config = absoluteOr("XDG_CONFIG_HOME", home + "/.config");
    const std::string data = absoluteOr("XDG_DATA_HOME", home + "/.local/share");
    for (const std::string& path :
         {std::string("/etc/fonts"), std::string("/etc/fonts/fonts.conf"), std::string("/etc/fonts/conf.d"),
          config + "/fontconfig", config + "/fontconfig/fonts.conf", config + "/fontconfig/conf.d",
          home + "/.fonts.conf", home + "/.fonts.conf.d", environment("FONTCONFIG_FILE")}) {
        if (!path.empty()) addStat(key, path);
    }
    for (const std::string& path :
         {std::string("/usr/share/fonts"), std::string("/usr/local/share/fonts"), data + "/fonts", home + "/.fonts"}) {
        addFontDirectory(key, path);
    }
    return key;
}

// FNV-1a: enough to tell a file cut short or scribbled over from a whole one.
std::string checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3u;
    }
    std::string out;
    for (std::size_t i = 0; i < checksumSize; ++i) out.push_back(static_cast<char>((hash >> (8 * i)) & 0xff));
    return out;
}

std::optional<std::string> readBounded(const std::filesystem::path& file) {
    FileDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return std::nullopt;
    struct stat status {};
    if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxFileSize) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;  // shorter than it was a moment ago: being rewritten
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Whole or not at all: a reader sees the old file or the new one, never a part.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path directory = file.parent_path();
    // The cache directory itself too, as the XDG base directory rules want it when it is missing.
    mkdir(directory.parent_path().c_str(), 0700);
    mkdir(directory.c_str(), 0700);
    std::string temporary = directory.string();
    temporary.append("/.").append(file.filename().string()).append(".XXXXXX");
    FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) return;
    if (!writeAll(fd.get(), bytes) || fd.close() != 0 || rename(temporary.c_str(), file.c_str()) != 0) {
        unlink(temporary.c_str());
    }
}

std::filesystem::path fileNamed(const std::filesystem::path& directory, std::string_view name) {
    return directory / (std::string(name) + ".glyphs");
}

}  // namespace

bool FirstFrameCache::kept(std::string_view name) {
    const std::optional<std::filesystem::path> directory = cacheDirectory();
    struct stat status {};
    return directory && stat(fileNamed(*directory, name).c_str(), &status) == 0;
}

FirstFrameCache::FirstFrameCache(std::string_view name, std::string windowKey, std::vector<MoreGlyphs> more)
    : file_(cacheDirectory()), key_(std::move(windowKey) + '\n' + environmentKey()), more_(std::move(more)) {
    if (file_) file_ = fileNamed(*file_, name);
}

const GlyphCache* FirstFrameCache::load() {
    loaded_.reset();
    if (!file_) return nullptr;
    const std::optional<std::string> bytes = readBounded(*file_);
    if (!bytes || bytes->size() < magic.size() + key_.size() + 1 + checksumSize) return nullptr;
    const std::string_view content = std::string_view(*bytes).substr(0, bytes->size() - checksumSize);
    if (!content.starts_with(magic) || content.substr(magic.size(), key_.size()) != key_ ||
        content[magic.size() + key_.size()] != '\0' ||
        std::string_view(*bytes).substr(content.size()) != checksum(content)) {
        return nullptr;
    }
    loaded_ = GlyphCache::parse(content.substr(magic.size() + key_.size() + 1));
    return loaded_ ? &*loaded_ : nullptr;
}

void FirstFrameCache::drawn(const Font& font, std::string_view utf8) { drawn_.emplace_back(font, utf8); }

void FirstFrameCache::learn(PangoContext* context) {
    GlyphCache learnt;
    bool whole = true;
    for (const auto& [font, utf8] : drawn_) whole &= learnt.learn(context, font, utf8);
    for (const MoreGlyphs& more : more_) whole &= learnt.learn(context, more.font, more.characters);
    drawn_.clear();
    if (!file_) return;
    if (!whole) {
        // Fonts whose characters Pango does not simply set side by side: no frame can be drawn
        // ahead of them, and a file that is there would only make the next start wait for one.
        unlink(file_->c_str());
        loaded_.reset();
        return;
    }
    if (loaded_ && *loaded_ == learnt) return;
    std::string content = std::string(magic) + key_ + '\0' + learnt.serialise();
    content += checksum(content);
    writeAtomically(*file_, content);
    loaded_ = std::move(learnt);
}

}  // namespace tixing::platform::window
