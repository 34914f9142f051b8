// SPDX-License-Identifier: Apache-2.0
#include "support/MemoryScan.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Searches the process's own memory for given byte strings by reading /proc/self/maps and then
// dereferencing the listed address ranges directly. FindInMemory scans one snapshot taken by
// AnonymousRegions, so those regions must stay mapped until it returns. RunDeep comes before the
// scan, to keep stack frames from being overwritten, and Lines formats the findings.
struct Region {
    uintptr_t begin = 0, end = 0;
    std::string name;
};

// The readable and writable regions that belong to no file.
std::vector<Region> AnonymousRegions()
{
    std::vector<Region> regions;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, dev, inode, name;
        in >> range >> perms >> offset >> dev >> inode;
        std::getline(in >> std::ws, name);
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w')
            continue;
        if (!name.empty() && name != "[heap]" && name != "[stack]" && name.rfind("[anon", 0) != 0)
            continue;
        Region r;
        const size_t dash = range.find('-');
        // Hexadecimal bounds, end exclusive: "1000-3000" gives 0x1000 and 0x3000, a region of
        // 0x2000 bytes.
        r.begin = std::stoull(range.substr(0, dash), nullptr, 16);
        r.end = std::stoull(range.substr(dash + 1), nullptr, 16);
        r.name = name.empty() ? "anonymous" : name;
        regions.push_back(r);
    }
    return regions;
}

} // namespace

std::vector<std::string> FindInMemory(const std::vector<Needle>& needles, const void* keep, size_t keepSize)
{
    const unsigned char* keepBegin = static_cast<const unsigned char*>(keep);
    const unsigned char* keepEnd = keepBegin + keepSize;
    std::vector<std::string> found;
    for (const Region& r : AnonymousRegions()) {
        const unsigned char* begin = reinterpret_cast<const unsigned char*>(r.begin);
        const unsigned char* end = reinterpret_cast<const unsigned char*>(r.end);
        for (const Needle& n : needles) {
            for (const unsigned char* p = begin; p + n.size <= end; ++p) {
                // Jumps to the next possible first byte, so a needle must have at least one byte;
                // going on from p + 1 also finds overlapping copies.
                p = static_cast<const unsigned char*>(std::memchr(p, n.bytes[0], static_cast<size_t>(end - p)));
                if (!p || p + n.size > end)
                    break;
                // Only the start of a match is tested against the kept block: one that begins
                // before it and runs into it is still reported.
                if ((p < keepBegin || p >= keepEnd) && std::memcmp(p, n.bytes, n.size) == 0) {
                    std::ostringstream text;
                    text << n.what << " in " << r.name << " at +0x" << std::hex << (p - begin);
                    found.push_back(text.str());
                }
            }
        }
    }
    return found;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += "\n  " + l;
    return text;
}

__attribute__((noinline)) void RunDeep(const std::function<void()>& work)
{
    // The stack grows downwards, so later calls from the caller use up this released space before
    // they reach the frames of `work`; inlining would lose that gap.
    volatile unsigned char pad[256 * 1024];
    pad[0] = 1;
    work();
    pad[sizeof pad - 1] = pad[0];   // keeps the frame alive across the call
}
