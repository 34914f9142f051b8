// SPDX-License-Identifier: Apache-2.0
#include "core/io/HandOver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fx {

// Encodes absolute paths into one message, parses it back, and names the socket and its folder. A
// message is the head followed by the paths, each ended by a NUL. Both directions apply the same
// limits, and one bad path refuses the whole message.
const char kHandOverHead[] = "theFerrox hand-over 1\n";
const char kHandOverTaken[] = "taken\n";

HandOverMessage ParseHandOver(const std::string& bytes)
{
    HandOverMessage message;
    if (bytes.size() > kHandOverMaxBytes) {
        message.refusal = "longer than 1 MiB";
        return message;
    }
    const size_t headSize = std::strlen(kHandOverHead);
    if (bytes.compare(0, headSize, kHandOverHead) != 0 || bytes.size() < headSize) {
        message.refusal = "not a hand-over of this version";
        return message;
    }
    size_t at = headSize;
    while (at < bytes.size()) {
        // A message cut off inside a path has no final NUL, so it is refused instead of yielding a
        // shortened path.
        const size_t end = bytes.find('\0', at);
        if (end == std::string::npos) {
            message.refusal = "a path without its end";
            message.paths.clear();
            return message;
        }
        if (end == at || bytes[at] != '/') {
            message.refusal = "a path that is not absolute";
            message.paths.clear();
            return message;
        }
        // Tested before adding, so a message with exactly the limit passes.
        if (message.paths.size() == kHandOverMaxPaths) {
            message.refusal = "more than 4096 paths";
            message.paths.clear();
            return message;
        }
        // After the 22-byte head, "/a" ends at 24: two bytes are taken and the next path starts at
        // 25.
        message.paths.emplace_back(bytes, at, end - at);
        at = end + 1;
    }
    message.ok = true;
    return message;
}

std::string EncodeHandOver(const std::vector<std::string>& paths)
{
    std::string bytes = kHandOverHead;
    if (paths.size() > kHandOverMaxPaths)
        return std::string();
    for (const std::string& path : paths) {
        // A NUL inside a path would split it in two when parsed.
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
            return std::string();
        bytes += path;
        bytes += '\0';
        if (bytes.size() > kHandOverMaxBytes)
            return std::string();
    }
    // An empty list still yields the head, so an empty string always means refusal.
    return bytes;
}

std::string HandOverSocketName(unsigned uid, const std::string& display, const std::string& home)
{
    std::string shown;
    for (const char c : display) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_';
        // Display ":0" becomes "_0", and a slash cannot add a folder to the name.
        shown += kept ? c : '_';
    }
    // The socket's whole path must fit in a socket address (108 bytes).
    shown.resize(std::min<size_t>(shown.size(), 24));
    // FNV-1a, 64 bits: a short, stable name for the home folder.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : home) {
        // Without the cast, bytes above 127 would be sign-extended where char is signed, giving
        // another hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char tail[40];
    std::snprintf(tail, sizeof tail, "-%016llx.sock", static_cast<unsigned long long>(hash));
    return "theferrox-" + std::to_string(uid) + "-" + shown + tail;
}

std::string HandOverFolder(const std::string& runtimeDir, unsigned uid)
{
    // An empty or relative folder is passed over for one under /tmp, kept apart per user by the
    // uid.
    if (!runtimeDir.empty() && runtimeDir[0] == '/')
        return runtimeDir;
    return "/tmp/theferrox-" + std::to_string(uid);
}

} // namespace fx
