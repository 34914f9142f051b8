// SPDX-License-Identifier: Apache-2.0
// What a configuration file holds, as the toolkit reads it and as the core's
// reader reads it, in one comparable form: group path -> entry -> value.
// Header-only: the fuzz harnesses, built outside CMake, use it too.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <wx/fileconf.h>
#include <wx/mstream.h>

#include "core/config/ConfigDocument.h"

namespace configview {

using View = std::map<std::string, std::map<std::string, std::string>>;

inline std::string U8(const wxString& s)
{
    return std::string(s.utf8_str());
}

inline void Collect(wxFileConfig& cfg, const wxString& path, View* view)
{
    cfg.SetPath(path.empty() ? wxString("/") : path);
    auto& entries = (*view)[U8(path)];
    wxString name;
    long cookie = 0;
    for (bool more = cfg.GetFirstEntry(name, cookie); more; more = cfg.GetNextEntry(name, cookie)) {
        wxString value;
        cfg.Read(name, &value);
        entries[U8(name)] = U8(value);
    }
    std::vector<wxString> groups;
    for (bool more = cfg.GetFirstGroup(name, cookie); more; more = cfg.GetNextGroup(name, cookie))
        groups.push_back(name);
    for (const wxString& g : groups)
        Collect(cfg, path + "/" + g, view);
}

inline void Collect(const fx::ConfigDocument& doc, const wxString& path, View* view)
{
    auto& entries = (*view)[U8(path)];
    for (const auto& item : doc.Items(path))
        entries[U8(item.first)] = U8(item.second);
    for (const wxString& g : doc.Subgroups(path))
        Collect(doc, path + "/" + g, view);
}

// The toolkit's reading of `bytes`; what it logs or asserts on the way is the
// caller's to catch.
inline View ToolkitReading(const std::string& bytes)
{
    // The program hands the toolkit no byte-order mark.
    const size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    wxMemoryInputStream in(bytes.data() + skip, bytes.size() - skip);
    wxFileConfig cfg(in, wxConvUTF8);
    cfg.SetExpandEnvVars(false);
    View view;
    Collect(cfg, wxString(), &view);
    return view;
}

inline View ReaderView(const fx::ConfigDocument& doc)
{
    View view;
    Collect(doc, wxString(), &view);
    return view;
}

} // namespace configview
